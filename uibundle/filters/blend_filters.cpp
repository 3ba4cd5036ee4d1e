/*
 * Runs four per-pixel filters: three blend an image with a background and one changes brightness
 * and contrast. The blends differ just in kernel text, slot and name; each outputImage passes its
 * inputs to the shared blend function, which makes the samplers, joins their shapes and applies
 * the kernel. The adjustment works on one image and turns its two numbers into a factor and an
 * offset before its kernel runs. A missing image or kernel gives a null result.
 */
#include "uibundle/filters/blend_filters.h"

#include <atomic>

#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"
#include "uibundle/filters/brightness_contrast.h"
#include "uibundle/filters/generator_support.h"

using namespace generator_support;

// The blend classes have the same members, so one macro registers them. NAME also forms the member
// pointers, so it must be a class with these three inputs and an outputImage.
#define HV_BLEND_CLASS(NAME)                                                                 \
  MR_DEFINE_CLASS(NAME, JXFilter, [](MRClass* cls) {                                         \
    MRAddIvar<&NAME::inputImage>(cls, "inputImage", "@\"JXImage\"");                         \
    MRAddIvar<&NAME::inputBackgroundImage>(cls, "inputBackgroundImage", "@\"JXImage\"");     \
    MRAddIvar<&NAME::inputOpacity>(cls, "inputOpacity", "@\"MRNumber\"");                    \
    cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&NAME::outputImage>());      \
  })
HV_BLEND_CLASS(JXGelBlendMode)
HV_BLEND_CLASS(JXDarkerBlendMode)
HV_BLEND_CLASS(JXBurnBlendMode)
#undef HV_BLEND_CLASS

MR_DEFINE_CLASS(JXAdjustBrightnessContrast, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXAdjustBrightnessContrast::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXAdjustBrightnessContrast::inputBrightness>(cls, "inputBrightness", "@\"MRNumber\"");
  MRAddIvar<&JXAdjustBrightnessContrast::inputContrast>(cls, "inputContrast", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXAdjustBrightnessContrast::outputImage>());
})

namespace {

// For cb = 0.5 and cs = 0.8, both opaque and at opacity 1, gel gives 0.8·(0.5 + 0.8·0.5) = 0.72,
// darker gives 0.5 and burn gives 1 − 0.5/0.8 = 0.375.
const char kGel[] = HV_BLEND_KERNEL("gelOpacity", HV_GEL_RULE);
const char kDarker[] = HV_BLEND_KERNEL("darkerOpacity", HV_DARKER_RULE);
const char kBurn[] = HV_BLEND_KERNEL("burnOpacity", HV_BURN_RULE);

const char kAdjust[] = HV_BRIGHTNESS_CONTRAST_KERNEL("adjustBrightnessContrast");

std::atomic<JXKernel*> g_gel{nullptr}, g_darker{nullptr}, g_burn{nullptr}, g_adjust{nullptr};

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// The image, background and opacity pointers are borrowed from the filter's own Refs, which hold
// them during the call.
MRObject* blend(JXFilter* filter, const char* source, std::atomic<JXKernel*>* slot, JXImage* image,
                JXImage* background, MRNumber* opacity) {
  // The kernel takes both samplers and the opacity object as it is.
  if (image == nullptr || background == nullptr || opacity == nullptr) return nullptr;
  JXKernel* kernel = JXFilterKernelFromSource(source, slot);
  // Nearest filtering hands the kernel single pixels, not averages of neighbours. The strings made
  // by S are temporaries that live until the sampler call has returned, so the raw pointers from
  // get() hold during it.
  auto nearest = [](JXImage* i) {
    return JXSampler::samplerWithImage_keysAndValues(
        i, {{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterNearest).get()}});
  };
  Ref<JXSampler> f = nearest(image), b = nearest(background);
  if (kernel == nullptr || !f || !b) return nullptr;
  // The union, because either input alone can leave something to show: where the image is clear
  // the combination comes down to the background, and where the background is clear, to the image.
  // An intersection would cut those parts off.
  Ref<JXFilterShape> definition = f->definition()->unionWith(b->definition().get());
  if (!definition) return nullptr;
  // Background first, as in the kernel's parameters. Swapped, an opacity of 0 would show the image
  // instead of the background, and gel and burn would change, since their rules are not symmetric.
  return autoreleased(
      filter->apply(kernel, {b.get(), f.get(), opacity, definitionKey(), definition.get(), nullptr}));
}

// The default of 1 is only declared here; blend has no fallback of its own and returns null
// without an opacity.
Ref<MRDictionary> blendAttributes(const char* name) {
  return filterAttributes(name, {kJXCategoryCompositeOperation, kJXCategoryVideo, kJXCategoryStillImage},
                          {{"inputOpacity", numberEntry(kJXAttributeTypeScalar, {{kJXAttributeDefault, 1},
                                                                                 {kJXAttributeIdentity, 1},
                                                                                 {kJXAttributeMin, 0},
                                                                                 {kJXAttributeSliderMin, 0},
                                                                                 {kJXAttributeSliderMax, 1}})}});
}

}  // namespace

MRObject* JXGelBlendMode::outputImage() {
  return blend(this, kGel, &g_gel, inputImage.get(), inputBackgroundImage.get(), inputOpacity.get());
}
MRObject* JXDarkerBlendMode::outputImage() {
  return blend(this, kDarker, &g_darker, inputImage.get(), inputBackgroundImage.get(), inputOpacity.get());
}
MRObject* JXBurnBlendMode::outputImage() {
  return blend(this, kBurn, &g_burn, inputImage.get(), inputBackgroundImage.get(), inputOpacity.get());
}
Ref<MRDictionary> JXGelBlendMode::customAttributes() const { return blendAttributes("JXGelBlendMode"); }
Ref<MRDictionary> JXDarkerBlendMode::customAttributes() const { return blendAttributes("JXDarkerBlendMode"); }
Ref<MRDictionary> JXBurnBlendMode::customAttributes() const { return blendAttributes("JXBurnBlendMode"); }

MRObject* JXAdjustBrightnessContrast::outputImage() {
  if (!inputImage) return nullptr;
  JXKernel* kernel = JXFilterKernelFromSource(kAdjust, &g_adjust);
  Ref<JXSampler> image = JXSampler::samplerWithImage(inputImage.get());
  if (kernel == nullptr || !image) return nullptr;
  float k = 1, o = 0;
  // Contrast 0.5 and brightness 0.1 give k = 2 and o = 0.1 − 0.5 = −0.4, so 0.5 becomes 0.6:
  // contrast leaves mid grey in place and brightness moves it.
  brightnessContrastNumbers(floatOf(inputBrightness.get()), floatOf(inputContrast.get()), &k, &o);
  Ref<MRNumber> kn = floatNumber(k), on = floatNumber(o);
  // Each result pixel depends on one image pixel, so the image's own shape is enough.
  Ref<JXFilterShape> definition = image->definition();
  return autoreleased(apply(kernel, {image.get(), kn.get(), on.get(), definitionKey(), definition.get(), nullptr}));
}

Ref<MRDictionary> JXAdjustBrightnessContrast::customAttributes() const {
  // Both inputs rest at 0. At its slider ends, −1 and 1, the contrast gives factors of 0.25 and 4.
  auto entry = [] {
    return numberEntry(kJXAttributeTypeScalar, {{kJXAttributeDefault, 0},
                                                {kJXAttributeIdentity, 0},
                                                {kJXAttributeMin, -1},
                                                {kJXAttributeSliderMin, -1},
                                                {kJXAttributeSliderMax, 1}});
  };
  return filterAttributes("JXAdjustBrightnessContrast",
                          {kJXCategoryColorAdjustment, kJXCategoryVideo, kJXCategoryStillImage},
                          {{"inputBrightness", entry()}, {"inputContrast", entry()}});
}
