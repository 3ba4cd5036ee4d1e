/*
 * Chains blur and mix steps so that a height field settles around fixed values: each pass blurs
 * the last result, lays the constraint back on top and cuts the sum to the mask. The wide first
 * blurs carry the constrained heights far, and the narrower later ones smooth what is left. Each
 * pass works on the image made by the one before, so their order matters.
 */
#include "filters/effects/materials/jx_height_field_from_constraints.h"

#include <atomic>

#include "filters/effects/effects_support.h"
#include "filters/effects/materials/material_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXHeightFieldFromConstraints, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXHeightFieldFromConstraints::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXHeightFieldFromConstraints::inputInitialImage>(cls, "inputInitialImage", "@\"JXImage\"");
  MRAddIvar<&JXHeightFieldFromConstraints::inputConstraintImage>(cls, "inputConstraintImage", "@\"JXImage\"");
  MRAddIvar<&JXHeightFieldFromConstraints::inputBlurRadius>(cls, "inputBlurRadius", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXHeightFieldFromConstraints::outputImage>());
})

namespace {

// The constraint where it has coverage, laid over the blurred height field
// (premultiplied source-over), within the mask's alpha; held to 0 … 1.
const char kMixImages[] =
    "kernel vec4 miximages(sampler constraint, sampler height, sampler mask) {\n"
    "  vec4 c = sample(constraint, samplerCoord(constraint));\n"
    "  vec4 h = sample(height, samplerCoord(height));\n"
    "  float m = sample(mask, samplerCoord(mask)).a;\n"
    "  vec4 r = (c + h * (1.0 - c.a)) * m;\n" HV_KERNEL_UNIT_CLAMP("r", "res")
    "  return res;\n"
    "}\n";

std::atomic<JXKernel*> mixSlot{nullptr};

}  // namespace

Ref<MRDictionary> JXHeightFieldFromConstraints::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputBlurRadius").get(), effects::scalarEntry(kJXAttributeTypeDistance, 10, 10, 0, 0, 300).get()}});
}

MRObject* JXHeightFieldFromConstraints::outputImage() {
  // This has to stand before the loop: an infinite radius times 0.312 stays infinite, so the loop
  // would never end.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // With a radius below 0.3 no pass runs and this image is returned as it is, neither constrained
  // nor masked.
  Ref<JXImage> h = inputInitialImage;
  float r = filter_support::floatOf(inputBlurRadius.get());
  JXKernel* mix = JXFilterKernelFromSource(kMixImages, &mixSlot);
  // A finite radius shrinks below 0.3 within a few hundred steps.
  while (static_cast<double>(r) >= 0.3) {
    Ref<JXImage> b = material_support::gaussianBlurred(h.get(), effects::floatNumber(r).get());
    Ref<JXSampler> c = effects::nearestSampler(inputConstraintImage.get()), q = effects::nearestSampler(b.get()),
                   i = effects::nearestSampler(inputImage.get());
    // The domain is the blurred image's; the mask narrows the result through its alpha, not
    // through the domain.
    Ref<JXFilterShape> d = q ? q->definition() : Ref<JXFilterShape>();
    h = apply(mix, {c.get(), q.get(), i.get(), effects::definitionKey(), static_cast<MRObject*>(d.get()), nullptr});
    // From a radius of 10 the passes run at 10, 3.12, about 0.973 and about 0.304; the next, about
    // 0.095, ends the loop.
    r = static_cast<float>(0.312 * static_cast<double>(r));
  }
  return filter_support::autoreleased(h);
}
