/*
 * Multiplies the image by an opacity in one kernel pass, with shortcuts for the values whose
 * result needs no pass.
 */
#include "filters/processing/jx_opacity.h"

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

// Registers the two inputs and outputImage by name with the runtime; renaming a member means
// changing its string here too.
MR_DEFINE_CLASS(JXOpacity, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXOpacity::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXOpacity::inputOpacity>(cls, "inputOpacity", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXOpacity::outputImage>());
})

namespace {

// Colour and alpha alike, so the colour stays premultiplied.
const char kMultiplyOpacity[] =
    "kernel vec4 multiplyOpacity(sampler src, float opacity) {\n"
    "  return sample(src, samplerCoord(src)) * opacity;\n"
    "}\n";

// Belongs to the kernel source above and is passed along with it.
std::atomic<JXKernel*> multiplyOpacitySlot{nullptr};

}  // namespace

Ref<MRDictionary> JXOpacity::customAttributes() const {
  Ref<MRDictionary> opacity = filter_support::numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 1},
                                                                                          {kJXAttributeIdentity, 0},
                                                                                          {kJXAttributeMin, 0},
                                                                                          {kJXAttributeSliderMin, 0},
                                                                                          {kJXAttributeSliderMax, 1}});
  return MRDictionary::dictionaryWithPairs({{S("inputOpacity").get(), opacity.get()}});
}

MRObject* JXOpacity::outputImage() {
  // Comes before the comparisons, because NaN equals neither 1 nor 0 and would go on to the
  // kernel.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // Exact tests on the float: 1 is the image itself, 0 (either sign; a nil
  // number reads as 0) nothing at all.
  const float o = filter_support::floatOf(inputOpacity.get());
  // Returns the input object itself, without a sampler or a kernel pass.
  if (o == 1.0f) return filter_support::autoreleased(inputImage);
  if (o == 0.0f) return filter_support::autoreleased(Ref<JXImage>(JXImage::nullImage()));
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  // Scaling moves no pixel, so the output keeps the source's definition.
  Ref<JXFilterShape> definition = sampler ? sampler->definition() : nullptr;
  // The number goes in unclamped, so 2 doubles the values. At 0.5 a premultiplied (0.4, 0.2, 0,
  // 0.8) becomes (0.2, 0.1, 0, 0.4): alpha halves, while the colour divided by alpha stays (0.5,
  // 0.25, 0).
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kMultiplyOpacity, &multiplyOpacitySlot),
                           {sampler.get(), static_cast<MRObject*>(inputOpacity.get()),
                            S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(definition.get()), nullptr});
  return filter_support::autoreleased(out);
}
