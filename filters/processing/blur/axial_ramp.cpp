/*
 * Measures the axis between two points and blends a blur stage over the accumulated image with a
 * weight that rises linearly along it. accumulate calls axis itself and returns an empty image
 * when there is none. What is constant over a pass is computed once here and handed to the kernel
 * in the ramp vector.
 */
#include "filters/processing/blur/axial_ramp.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"

using filter_support::S;

namespace {

// t = ((p − p0) · axis) / |axis|², the stage's weight clamp(t·ramp.x +
// ramp.y, 0, 1).
const char kAxialAccum[] =
    "kernel vec4 axialAccum(sampler a, sampler b, vec2 p0, vec2 axis, vec3 ramp) {\n"
    "  vec2 d = destCoord() - p0;\n"
    "  float t = (d.x * axis.x + d.y * axis.y) * ramp.z;\n"
    "  float w = clamp(t * ramp.x + ramp.y, 0.0, 1.0);\n"
    "  return sample(a, samplerCoord(a)) * (1.0 - w) + sample(b, samplerCoord(b)) * w;\n"
    "}\n";

std::atomic<JXKernel*> axialAccumSlot{nullptr};

}  // namespace

namespace axial_ramp {

bool axis(const JXVector* point0, const JXVector* point1, float* dx, float* dy) {
  if (point0 == nullptr || point1 == nullptr) return false;
  *dx = static_cast<float>(point1->X() - point0->X());
  *dy = static_cast<float>(point1->Y() - point0->Y());
  // Tests the reciprocal, not the length, because accumulate divides by the same sum. Points 1e-20
  // apart give a square near 1e-40, whose reciprocal overflows single precision, so they count as
  // coinciding.
  return std::isfinite(1.0f / (*dx * *dx + *dy * *dy));
}

Ref<JXImage> accumulate(JXFilter* filter, JXSampler* accumulated, JXSampler* stage, JXVector* point0,
                        const JXVector* point1, float radius, float minRadius, float factor) {
  float dx = 0, dy = 0;
  if (accumulated == nullptr || stage == nullptr || !axis(point0, point1, &dx, &dy)) return Ref<JXImage>();
  Ref<JXVector> axisVector = JXVector::vectorWithX(dx, dy);
  // Expands the weight into a slope and an offset in t, with the projection's divisor as third
  // component. Radius 10, minRadius 2 and factor 0.5 give a slope of 5 and an offset of -1: the
  // weight is 0 up to t = 0.2 and 1 from t = 0.4.
  Ref<JXVector> ramp = JXVector::vectorWithX(radius * factor, -minRadius * factor, 1.0f / (dx * dx + dy * dy));
  Ref<JXFilterShape> da = accumulated->definition(), db = stage->definition();
  Ref<JXFilterShape> definition = da && db ? da->unionWith(db.get()) : Ref<JXFilterShape>();
  return filter->apply(JXFilterKernelFromSource(kAxialAccum, &axialAccumSlot),
                       {accumulated, stage, point0, axisVector.get(), ramp.get(), S(kJXApplyOptionDefinition).get(),
                        static_cast<MRObject*>(definition.get()), nullptr});
}

}  // namespace axial_ramp
