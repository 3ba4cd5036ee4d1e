/*
 * Brightens or darkens an image by multiplying its red, green and blue by 2 to the power inputEV.
 * outputImage turns the stops into a factor, hands back the input when that factor is close enough
 * to 1, and otherwise applies the kernel over the input's own domain, since scaling colour moves
 * no pixels.
 */
#include "filters/processing/jx_exposure_adjust.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"

#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

MR_DEFINE_CLASS(JXExposureAdjust, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXExposureAdjust::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXExposureAdjust::inputEV>(cls, "inputEV", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXExposureAdjust::outputImage>());
})

namespace {

// Premultiplied colour scaled by the factor; alpha is kept, so the colour
// stays premultiplied by the same alpha.
const char kExposureAdjust[] =
    "kernel vec4 exposureAdjust(sampler src, float factor) {\n"
    "  vec4 p = sample(src, samplerCoord(src));\n"
    "  return vec4(p.r * factor, p.g * factor, p.b * factor, p.a);\n"
    "}\n";

std::atomic<JXKernel*> exposureAdjustSlot{nullptr};

}  // namespace

Ref<MRDictionary> JXExposureAdjust::customAttributes() const {
  auto S = [](const char* t) { return MRString::stringWithUTF8String(t); };
  // The slider's ends, -10 and 10, stand for factors of 1/1024 and 1024; 0 is the identity because
  // 2^0 is 1.
  Ref<MRDictionary> ev = MRDictionary::dictionaryWithPairs({
      {S(kJXAttributeType).get(), S(kJXAttributeTypeScalar).get()},
      {S(kJXAttributeDefault).get(), MRNumber::numberWithDouble(0.5).get()},
      {S(kJXAttributeIdentity).get(), MRNumber::numberWithDouble(0).get()},
      {S(kJXAttributeSliderMin).get(), MRNumber::numberWithDouble(-10).get()},
      {S(kJXAttributeSliderMax).get(), MRNumber::numberWithDouble(10).get()},
  });
  return MRDictionary::dictionaryWithPairs({{S("inputEV").get(), ev.get()}});
}

MRObject* JXExposureAdjust::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // A nil number reads as 0 stops.
  const float ev = inputEV ? inputEV->floatValue() : 0.0f;
  // One stop doubles the colour: 1 gives 2, -1 gives 0.5 and the advertised default of 0.5 gives
  // about 1.414.
  const float factor = static_cast<float>(std::pow(2.0, static_cast<double>(ev)));
  // The tolerance is on the factor, not on the stops: an inputEV within about 0.0014 of 0 counts
  // as no change and adds no filter step.
  if (static_cast<double>(std::fabs(factor - 1.0f)) < 0.001) {
    // The very input object, not a copy.
    return inputImage ? Ref<JXImage>(inputImage).leak()->autorelease() : nullptr;
  }
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  // Held in a named reference, as is the key below, because the list for apply takes raw pointers
  // that must stay valid during the call.
  Ref<MRNumber> factorNumber = MRNumber::numberWithFloat(factor);
  Ref<MRString> definitionKey = MRString::stringWithUTF8String(kJXApplyOptionDefinition);
  // Without a sampler there is no definition to ask for, so the domain stays nil.
  Ref<JXFilterShape> definition = sampler ? sampler->definition() : nullptr;
  JXKernel* kernel = JXFilterKernelFromSource(kExposureAdjust, &exposureAdjustSlot);
  Ref<JXImage> out = apply(kernel, {sampler.get(), factorNumber.get(), definitionKey.get(),
                                    static_cast<MRObject*>(definition.get()), nullptr});
  // Autoreleased: the image's node holds the filter as its region delegate.
  return out ? out.leak()->autorelease() : nullptr;
}
