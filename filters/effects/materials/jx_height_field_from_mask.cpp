/*
 * Rounds a flat mask into a height field by blurring and multiplying at ever smaller radii. Each
 * pass blurs the product of the one before but multiplies by the untouched input, so what a blur
 * spreads beyond the mask is cut away again. A radius below 1 skips the passes, and the last
 * kernel then gets the mask as both of its images.
 */
#include "filters/effects/materials/jx_height_field_from_mask.h"

#include "filters/effects/effects_support.h"
#include "filters/effects/materials/material_support.h"
#include "filters/filter_support.h"
#include "filters/material_kernels.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXHeightFieldFromMask, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXHeightFieldFromMask::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXHeightFieldFromMask::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXHeightFieldFromMask::outputImage>());
})

Ref<MRDictionary> JXHeightFieldFromMask::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputRadius").get(), effects::scalarEntry(kJXAttributeTypeDistance, 10, 10, 0, 0, 300).get()}});
}

MRObject* JXHeightFieldFromMask::outputImage() {
  // An infinite radius stays infinite when halved, so it must be turned away before the loop.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> s0 = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXImage> m = inputImage;
  float r = filter_support::floatOf(inputRadius.get());
  // A finite radius halves below 1 within 128 steps.
  while (r >= 1.0f) {
    Ref<JXImage> b = material_support::gaussianBlurred(m.get(), effects::floatNumber(r).get());
    m = material_support::multiplied(inputImage.get(), b.get());
    // From 10 the passes run at 10, 5, 2.5 and 1.25; 0.625 ends the loop.
    r = r * 0.5f;
  }
  Ref<JXSampler> sm = JXSampler::samplerWithImage(m.get());
  // The domain is taken from the input, not from the blurred product.
  Ref<JXFilterShape> d = s0 ? s0->definition() : Ref<JXFilterShape>();
  return filter_support::autoreleased(apply(
      material_kernels::resetAlphaKernel(),
      {sm.get(), s0.get(), effects::definitionKey(), static_cast<MRObject*>(d.get()), nullptr},
      MR_SELECTOR("regionOf:destRect:userInfo:")));
}
