/*
 * Tints an image by multiplying its red, green and blue by those of one colour in a single kernel
 * pass. outputImage builds the sampler and takes its definition, passes both with the colour to
 * the kernel, and returns the result autoreleased.
 */
#include "filters/processing/jx_white_point_adjust.h"

#include <atomic>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXWhitePointAdjust, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXWhitePointAdjust::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXWhitePointAdjust::inputColor>(cls, "inputColor", "@\"JXColor\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXWhitePointAdjust::outputImage>());
})

namespace {

// Premultiplied colour times the colour's components; alpha is kept.
const char kMultiply[] =
    "kernel vec4 multiply(sampler src, __color c) {\n"
    "  vec4 p = sample(src, samplerCoord(src));\n"
    "  return vec4(p.r * c.r, p.g * c.g, p.b * c.b, p.a);\n"
    "}\n";

std::atomic<JXKernel*> multiplySlot{nullptr};

}  // namespace

Ref<MRDictionary> JXWhitePointAdjust::customAttributes() const {
  // At the default, a pixel (0.5, 0.5, 0.5, 1) becomes (0.5, 0.45, 0.4, 1); at the identity it is
  // unchanged.
  Ref<MRDictionary> color = MRDictionary::dictionaryWithPairs({
      {S(kJXAttributeDefault).get(), JXColor::colorWithRed(1, 0.9, 0.8, 1).get()},
      {S(kJXAttributeIdentity).get(), JXColor::colorWithRed(1, 1, 1, 1).get()},
  });
  return MRDictionary::dictionaryWithPairs({{S("inputColor").get(), color.get()}});
}

// No identity shortcut: white still adds a pass.
MRObject* JXWhitePointAdjust::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  // The output covers the sampler's own area, as each pixel depends only on the source pixel at
  // the same place.
  Ref<JXFilterShape> definition = sampler ? sampler->definition() : nullptr;
  // No unpremultiply is needed: (c × a) × k equals (c × k) × a, so the factor can act on
  // premultiplied values.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kMultiply, &multiplySlot),
                           {sampler.get(), static_cast<MRObject*>(inputColor.get()), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(definition.get()), nullptr});
  return filter_support::autoreleased(out);
}
