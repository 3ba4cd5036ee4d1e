/*
 * Applies a power curve to the colour of an image and leaves its alpha alone. outputImage returns
 * the input for a power close to 1 and otherwise runs the kernel, which has to undo the
 * premultiplication before the curve and restore it afterwards, because a power does not commute
 * with the scaling by alpha.
 */
#include "filters/processing/jx_gamma_adjust.h"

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

MR_DEFINE_CLASS(JXGammaAdjust, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXGammaAdjust::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXGammaAdjust::inputPower>(cls, "inputPower", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXGammaAdjust::outputImage>());
})

namespace {

// The power curve on unpremultiplied colour; negative components (from an
// extended range) are taken as 0 so that the power is defined.
const char kGammaAdjust[] =
    "kernel vec4 gammaAdjust(sampler src, float power) {\n"
    "  vec4 p = unpremultiply(sample(src, samplerCoord(src)));\n"
    "  vec3 c = max(p.rgb, vec3(0.0, 0.0, 0.0));\n"
    "  return premultiply(vec4(pow(c.r, power), pow(c.g, power), pow(c.b, power), p.a));\n"
    "}\n";

std::atomic<JXKernel*> gammaAdjustSlot{nullptr};

}  // namespace

Ref<MRDictionary> JXGammaAdjust::customAttributes() const {
  // Power 1 is the identity since pow(c, 1) is c. Components between 0 and 1 rise below it and
  // fall above it: 0.25 becomes about 0.354 at the default 0.75 and 0.0625 at 2.
  return MRDictionary::dictionaryWithPairs(
      {{S("inputPower").get(),
        filter_support::numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 0.75},
                                                                  {kJXAttributeIdentity, 1},
                                                                  {kJXAttributeSliderMin, 0.1},
                                                                  {kJXAttributeSliderMax, 3}})
            .get()}});
}

// For a stored red of 0.25 at alpha 0.5 and power 2, the kernel computes 0.25 / 0.5 = 0.5, then
// 0.5^2 = 0.25, and stores 0.25 × 0.5 = 0.125; the power of the stored value would give 0.0625.
MRObject* JXGammaAdjust::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  if (filter_support::withinTolerance(filter_support::floatOf(inputPower.get()) - 1))
    return filter_support::autoreleased(inputImage);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  // The curve works on one pixel at a time, so the result is defined just where the input is.
  Ref<JXFilterShape> definition = sampler ? sampler->definition() : nullptr;
  // The power object as it was set.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kGammaAdjust, &gammaAdjustSlot),
                           {sampler.get(), static_cast<MRObject*>(inputPower.get()), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(definition.get()), nullptr});
  return filter_support::autoreleased(out);
}
