/*
 * Shows an image as if seen through a glass ring or capsule, each drawn by one kernel that shifts
 * the sampling point along the line across the solid. Both outputImage methods take the same path:
 * they reduce the inputs to a few single-precision constants, join the image's domain with the
 * solid's box and apply the kernel. The capsule also hands its end points and radius to lozengeROI
 * as user info, from which that method finds the source area a destination rectangle needs. Its
 * bound and the kernel's limit on the move, both 2r, must stay in step.
 */
#include "filters/effects/jx_refracting_lenses.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using effects::component;
using effects::floatNumber;
using filter_support::floatOf;
using filter_support::numberAttributes;
using filter_support::S;

MR_DEFINE_CLASS(JXTorusLensDistortion, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXTorusLensDistortion::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXTorusLensDistortion::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXTorusLensDistortion::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  MRAddIvar<&JXTorusLensDistortion::inputWidth>(cls, "inputWidth", "@\"MRNumber\"");
  MRAddIvar<&JXTorusLensDistortion::inputRefraction>(cls, "inputRefraction", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXTorusLensDistortion::outputImage>());
})
MR_DEFINE_CLASS(JXGlassLozenge, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXGlassLozenge::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXGlassLozenge::inputPoint0>(cls, "inputPoint0", "@\"JXVector\"");
  MRAddIvar<&JXGlassLozenge::inputPoint1>(cls, "inputPoint1", "@\"JXVector\"");
  MRAddIvar<&JXGlassLozenge::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  MRAddIvar<&JXGlassLozenge::inputRefraction>(cls, "inputRefraction", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXGlassLozenge::outputImage>());
  // The selector has to be spelled as in outputImage's apply call, which names the region method
  // by it.
  cls->addMethod(MR_SELECTOR("lozengeROI:forRect:userInfo:"), MRImplementation<&JXGlassLozenge::lozengeROI>());
})

namespace {

// Both solids have a round cross-section: at a relative position x across
// it (-1 to 1, 0 on its middle line) the surface stands sqrt(1 - x²) of the
// cross-section's radius h high and leans by x. A point under the solid
// reads the point m = x·sqrt(1 - x²)·h·n/2 towards the middle line, n the
// refraction index: at most n·h/4 away, nothing at the middle and at the
// rims, and no move outside the solid.

// The torus: p = |d - c|·a + b runs from -1 on the inner radius to 1 on
// the outer one; h = half the ring's width.
const char kTorus[] =
    "kernel vec4 torusRefraction(sampler src, vec2 c, float a, float b, float h, float n, float w) {\n"
    "  vec2 d = destCoord() - c;\n"
    "  float l = length(d);\n"
    "  float p = l * a + b;\n"
    "  float x = clamp(p, -1.0, 1.0);\n"
    "  float m = x * sqrt(1.0 - x * x) * h * n * 0.5 * step(abs(p), 1.0);\n"
    "  return sample(src, samplerTransform(src, destCoord() - d * (m / max(l, 1e-30))));\n"
    "}\n";
// The lozenge: the capsule of radius r around the segment from p1 to p0
// (u the unit axis from p1 towards p0); x = the distance from the segment
// over r. The move is held within r2 = 2r, the reach its region allows.
const char kLozenge[] =
    "kernel vec4 lozengeRefraction(sampler src, vec2 p0, vec2 p1, float r, vec2 u, vec2 v, float n, float r2) {\n"
    "  vec2 p = destCoord();\n"
    "  vec2 q = p - p1;\n"
    "  vec2 e = q - u * clamp(dot(q, u), 0.0, dot(p0 - p1, u));\n"
    "  float l = length(e);\n"
    "  float y = l / max(abs(r), 1e-30);\n"
    "  float x = min(y, 1.0);\n"
    "  float m = clamp(x * sqrt(1.0 - x * x) * abs(r) * n * 0.5 * step(y, 1.0), -abs(r2), abs(r2));\n"
    "  return sample(src, samplerTransform(src, p - e * (m / max(l, 1e-30))));\n"
    "}\n";

// Each slot belongs to one kernel source. They are file-wide, so all instances of a filter pass
// the same one.
std::atomic<JXKernel*> torusSlot{nullptr}, lozengeSlot{nullptr};

// Attributes of a length. The minimum and the slider's start are fixed at 0; no hard maximum is
// set, so sliderMax bounds the slider alone.
Ref<MRDictionary> distance(double def, double identity, double sliderMax) {
  return numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, def},
                                                     {kJXAttributeIdentity, identity},
                                                     {kJXAttributeMin, 0},
                                                     {kJXAttributeSliderMin, 0},
                                                     {kJXAttributeSliderMax, sliderMax}});
}

// The identity is 0 because the index multiplies the move in both kernels: at 0 each pixel reads
// itself. A negative index reverses the move, away from the middle line.
Ref<MRDictionary> refraction() {
  return numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 1.7},
                                                   {kJXAttributeIdentity, 0},
                                                   {kJXAttributeMin, -5},
                                                   {kJXAttributeSliderMin, -5},
                                                   {kJXAttributeSliderMax, 5}});
}

struct Lozenge {
  float x0, y0, x1, y1, r;
  // The capsule's bounding box. End points (150, 150) and (350, 150) with r = 100 give origin (50,
  // 50) and size 400 x 200. The order of the points does not matter.
  DXRect box() const {
    return DXRectMake(std::min(x0, x1) - r, std::min(y0, y1) - r, std::fabs(x1 - x0) + 2.0 * r,
                      std::fabs(y1 - y0) + 2.0 * r);
  }
};

}  // namespace

Ref<MRDictionary> JXTorusLensDistortion::customAttributes() const {
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  // Radius and width have the identity 0 because outputImage returns the input unless both are
  // positive.
  out->setObject(distance(160, 0, 500).get(), S("inputRadius").get());
  out->setObject(distance(80, 0, 200).get(), S("inputWidth").get());
  out->setObject(refraction().get(), S("inputRefraction").get());
  return out;
}

MRObject* JXTorusLensDistortion::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float r = floatOf(inputRadius.get()), W = floatOf(inputWidth.get());
  // No ring without a positive radius and width.
  if (!(r > 0 && W > 0)) return filter_support::autoreleased(inputImage);
  // The inner radius. It is rounded to single precision here, and a width above r makes it
  // negative, which the linear map below accepts: the ring then closes over the centre.
  const float ri = static_cast<float>((1 - static_cast<double>(W / r)) * r);
  // Taken from the rounded ri rather than from W, so that a and b below put p at -1 on this very
  // ri. With r = 160 and W = 1e-6, ri rounds to 160 and D is 0, which the next test catches.
  const float D = r - ri;
  // A width too small beside the radius to show in single precision: the
  // ring's position divides by a width of 0.
  if (!(D != 0) || !std::isfinite(2 / D)) return effects::noResultFor(this, "inputWidth");
  const double cx = component(inputCenter.get(), 0), cy = component(inputCenter.get(), 1);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  // The ring can bend pixels anywhere in its outer square, also beyond the image, so the domain
  // covers both. Without a sampler there is no domain.
  Ref<JXFilterShape> domain =
      sampler ? sampler->definition()->unionWithRect(DXRectMake(cx - r, cy - r, 2.0 * r, 2.0 * r)) : nullptr;
  // The line through p = -1 at ri and p = 1 at r. For r = 160 and W = 80: ri = 80, D = 80, a =
  // 0.025, b = -3 and h = 40, so a distance of 120 gives p = 0, the middle of the ring.
  Ref<MRNumber> a = floatNumber(2 / D), b = floatNumber(-(r + ri) / D), h = floatNumber(D * 0.5f);
  Ref<JXImage> out =
      apply(JXFilterKernelFromSource(kTorus, &torusSlot),
            {sampler.get(), inputCenter.get(), a.get(), b.get(), h.get(), inputRefraction.get(), inputWidth.get(),
             S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(domain.get()), nullptr});
  return filter_support::autoreleased(out);
}

Ref<MRDictionary> JXGlassLozenge::customAttributes() const {
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  out->setObject(effects::positionAttribute(150, 150).get(), S("inputPoint0").get());
  out->setObject(effects::positionAttribute(350, 150).get(), S("inputPoint1").get());
  out->setObject(distance(100, 100, 1000).get(), S("inputRadius").get());
  out->setObject(refraction().get(), S("inputRefraction").get());
  return out;
}

// Unlike the torus, a radius of 0 needs no early return: the kernel multiplies the move by |r| and
// keeps its divisor at 1e-30 or more, so each pixel reads itself.
MRObject* JXGlassLozenge::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float r = floatOf(inputRadius.get());
  const Lozenge z{
      static_cast<float>(component(inputPoint0.get(), 0)), static_cast<float>(component(inputPoint0.get(), 1)),
      static_cast<float>(component(inputPoint1.get(), 0)), static_cast<float>(component(inputPoint1.get(), 1)), r};
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  const float dx = z.x0 - z.x1, dy = z.y0 - z.y1;
  const float L = std::sqrt(dx * dx + dy * dy);
  // Coinciding points have no axis. With i = 0 the axis is the zero vector, the kernel's
  // projection onto the segment stays at p1, and the capsule becomes a disc around it.
  const float i = L == 0 ? 0.0f : 1.0f / L;
  // U points from point 1 towards point 0, the direction in which the kernel measures along the
  // segment; turning it round would clamp the projection to the wrong end. V is U turned by a
  // quarter.
  Ref<JXVector> U = JXVector::vectorWithX(i * dx, i * dy), V = JXVector::vectorWithX(-i * dy, i * dx);
  Ref<JXFilterShape> domain = sampler ? sampler->definition()->unionWithRect(z.box()) : nullptr;
  // A missing radius becomes a real number object 0, so that the kernel and the user info array
  // get the same value. r2 is the most the kernel lets a pixel move.
  Ref<MRNumber> radius = inputRadius ? Ref<MRNumber>(inputRadius) : floatNumber(0), r2 = floatNumber(2 * r);
  // lozengeROI reads this array by position and type: two vectors, then a number.
  Ref<MRArray> info = MRArray::arrayWithObjects({inputPoint0.get(), inputPoint1.get(), radius.get()});
  Ref<JXImage> out =
      apply(JXFilterKernelFromSource(kLozenge, &lozengeSlot),
            {sampler.get(), inputPoint0.get(), inputPoint1.get(), radius.get(), U.get(), V.get(), inputRefraction.get(),
             r2.get(), S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(domain.get()),
             S(kJXApplyOptionUserInfo).get(), static_cast<MRObject*>(info.get()), nullptr},
            MR_SELECTOR("lozengeROI:forRect:userInfo:"));
  return filter_support::autoreleased(out);
}

// Bounds the source area without evaluating the map: pixels outside the capsule read themselves,
// which d covers, and those under it read at most 2r away.
DXRect JXGlassLozenge::lozengeROI(int32_t, DXRect d, MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  // User info of another shape yields the destination rectangle unchanged.
  if (info == nullptr || info->count() < 3) return d;
  auto* p0 = dynamic_cast<JXVector*>(info->objectAtIndex(0));
  auto* p1 = dynamic_cast<JXVector*>(info->objectAtIndex(1));
  auto* radius = dynamic_cast<MRNumber*>(info->objectAtIndex(2));
  if (p0 == nullptr || p1 == nullptr || radius == nullptr) return d;
  const float r = radius->floatValue();
  const float x0 = static_cast<float>(p0->X()), y0 = static_cast<float>(p0->Y()), x1 = static_cast<float>(p1->X()),
              y1 = static_cast<float>(p1->Y());
  // The same box as Lozenge::box, made by a negative inset of the rectangle spanned by the two
  // points.
  const DXRect b =
      DXRectInset(DXRectMake(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)), -r, -r);
  if (!DXRectIntersectsRect(b, d)) return d;
  // Only the overlap is grown, since only its pixels can move. With the box (50, 50, 400, 200), r
  // = 100 and d = (0, 0, 100, 100), the overlap (50, 50, 50, 50) grows to (-150, -150, 450, 450),
  // which already contains d.
  return DXRectUnion(d, DXRectInset(DXRectIntersection(b, d), -2.0 * r, -2.0 * r));
}
