/*
 * Adjusts saturation, brightness and contrast in a single kernel pass. outputImage reads the three
 * numbers, hands back the input itself when they amount to no change, and otherwise packs them
 * into one vector for colorControl, applied over the sampler's definition. The kernel is kept in a
 * slot shared by all instances, and customAttributes publishes the neutral values the shortcut
 * tests for.
 */
#include "filters/processing/jx_color_controls.h"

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

MR_DEFINE_CLASS(JXColorControls, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXColorControls::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXColorControls::inputSaturation>(cls, "inputSaturation", "@\"MRNumber\"");
  MRAddIvar<&JXColorControls::inputBrightness>(cls, "inputBrightness", "@\"MRNumber\"");
  MRAddIvar<&JXColorControls::inputContrast>(cls, "inputContrast", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXColorControls::outputImage>());
})

namespace {

// On unpremultiplied colour: saturation mixes with the luminance grey,
// brightness is added, then contrast scales about mid grey; the result is
// clamped to [0, 1] so that it stays a valid premultiplied colour.
const char kColorControl[] =
    "kernel vec4 colorControl(sampler src, vec3 scb) {\n"
    "  vec4 p = unpremultiply(sample(src, samplerCoord(src)));\n"
    "  float grey = dot(p.rgb, vec3(0.2125, 0.7154, 0.0721));\n"
    "  vec3 c = mix(vec3(grey, grey, grey), p.rgb, scb.x);\n"
    "  c = clamp((c + scb.z - 0.5) * scb.y + 0.5, 0.0, 1.0);\n"
    "  return premultiply(vec4(c, p.a));\n"
    "}\n";

std::atomic<JXKernel*> colorControlSlot{nullptr};

}  // namespace

// Contrast is a factor, so its slider runs from a quarter to four times around the neutral 1,
// while brightness is an offset and runs evenly around 0.
Ref<MRDictionary> JXColorControls::customAttributes() const {
  using filter_support::numberAttributes;
  return MRDictionary::dictionaryWithPairs({
      {S("inputSaturation").get(),
       numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 1}, {kJXAttributeIdentity, 1}, {kJXAttributeMin, 0},
                                                 {kJXAttributeSliderMin, 0}, {kJXAttributeSliderMax, 2}}).get()},
      {S("inputBrightness").get(),
       numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 0}, {kJXAttributeIdentity, 0}, {kJXAttributeMin, -1},
                                                 {kJXAttributeSliderMin, -1}, {kJXAttributeSliderMax, 1}}).get()},
      {S("inputContrast").get(),
       numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 1}, {kJXAttributeIdentity, 1}, {kJXAttributeMin, 0.25},
                                                 {kJXAttributeSliderMin, 0.25}, {kJXAttributeSliderMax, 4}}).get()},
  });
}

MRObject* JXColorControls::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  using filter_support::floatOf;
  using filter_support::withinTolerance;
  const float s = floatOf(inputSaturation.get()), c = floatOf(inputContrast.get()), b = floatOf(inputBrightness.get());
  // All three must be neutral to skip the pass. The shortcut also keeps channel values above 1 as
  // they are, whereas the kernel would clamp them.
  if (withinTolerance(s - 1) && withinTolerance(c - 1) && withinTolerance(b)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  // The order is saturation, contrast, brightness, because the kernel reads them as scb.x, scb.y
  // and scb.z; swapping two would still compile. With s = 1, c = 2 and b = 0.1, a channel of 0.5
  // becomes (0.5 + 0.1 - 0.5) * 2 + 0.5 = 0.7.
  Ref<JXVector> scb = JXVector::vectorWithX(s, c, b);
  Ref<JXFilterShape> definition = sampler ? sampler->definition() : nullptr;
  // The sampler and scb follow the order of the kernel's parameters; the option key and its value
  // come after them, and nullptr closes the list.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kColorControl, &colorControlSlot),
                           {sampler.get(), scb.get(), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(definition.get()), nullptr});
  return filter_support::autoreleased(out);
}
