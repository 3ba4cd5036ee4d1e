#include "filters/effects/cells/jx_hexagonal_pixellate.h"

#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

MR_DEFINE_CLASS(JXHexagonalPixellate, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXHexagonalPixellate::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXHexagonalPixellate::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXHexagonalPixellate::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXHexagonalPixellate::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXHexagonalPixellate::regionOf>());
})

namespace {

// The cell centres form two rectangular lattices of spacing (S, 2h): one
// through the centre, one moved by (S/2, h). The nearer of the two
// lattice points nearest the point is its cell's centre (the hexagons are
// the cells of the points nearest to each centre); the pixel that holds it
// gives the colour. The nearest-centre test draws the hexagons' slanted
// edges itself, so k (1/√3, their slope) is not read.
const char kHexagonal[] =
    "kernel vec4 hexagonalPixellate(sampler src, vec2 center, vec2 inverse, vec2 spacing, float k) {\n"
    "  vec2 q = destCoord() - center;\n"
    "  vec2 a = floor(q * vec2(inverse.x, 0.5 * inverse.y) + vec2(0.5)) * vec2(spacing.x, 2.0 * spacing.y);\n"
    "  vec2 o = vec2(0.5 * spacing.x, spacing.y);\n"
    "  vec2 b = floor((q - o) * vec2(inverse.x, 0.5 * inverse.y) + vec2(0.5)) * vec2(spacing.x, 2.0 * spacing.y) + o;\n"
    "  vec2 da = q - a, db = q - b;\n"
    "  vec2 c = dot(da, da) <= dot(db, db) ? a : b;\n"
    "  vec2 at = floor(center + c) + vec2(0.5);\n"
    "  return sample(src, samplerTransform(src, at));\n"
    "}\n";

std::atomic<JXKernel*> hexagonalSlot{nullptr};

// The row height h of the grid: S·√3 in single precision, widened, halved.
double rowHeight(float S) { return static_cast<double>(S * 1.7320507764816284f) * 0.5; }

}  // namespace

Ref<MRDictionary> JXHexagonalPixellate::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{filter_support::S("inputScale").get(),
        effects::scalarEntry(kJXAttributeTypeDistance, 8, 1, 1, 1, 100).get()}});
}

MRObject* JXHexagonalPixellate::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float S = filter_support::floatOf(inputScale.get());
  // Cells of no size leave every pixel as it is.
  if (!(S > 0)) return effects::unchangedFor(this, "inputScale", inputImage);
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  const double h = rowHeight(S);
  Ref<JXVector> inverse = JXVector::vectorWithX(1.0 / S, 1.0 / h), spacing = JXVector::vectorWithX(S, h);
  Ref<JXFilterShape> domain = effects::grownDomain(s.get(), filter_support::saturatingInt32(S));
  Ref<MRNumber> k = effects::floatNumber(0.5773502588272095f);
  return filter_support::autoreleased(apply(JXFilterKernelFromSource(kHexagonal, &hexagonalSlot),
                                            {s.get(), inputCenter.get(), inverse.get(), spacing.get(), k.get(),
                                             effects::definitionKey(), static_cast<MRObject*>(domain.get()),
                                             effects::userInfoKey(), static_cast<MRObject*>(inputScale.get()),
                                             nullptr},
                                            MR_SELECTOR("regionOf:destRect:userInfo:")));
}

DXRect JXHexagonalPixellate::regionOf(int32_t, DXRect r, MRObject* userInfo) {
  const float S = filter_support::floatOf(dynamic_cast<MRNumber*>(userInfo));
  const double h = rowHeight(S);
  if (!std::isfinite(h) || !std::isfinite(S)) return DXRectInfinite;
  return DXRectInset(r, -(std::fabs(static_cast<double>(S)) + 1), -(std::fabs(h) + 1));
}
