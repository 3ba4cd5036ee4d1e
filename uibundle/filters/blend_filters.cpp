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

// The background comes first. RULE is B(cb, cs) on the unpremultiplied
// colours (vec3 cb, cs); the separable combination and the opacity mix are
// as blend_filters.h says.
#define HV_BLEND_KERNEL(NAME, RULE)                                                   \
  "kernel vec4 " NAME "(sampler background, sampler image, float opacity) {\n"        \
  "  vec4 b = sample(background, samplerCoord(background));\n"                        \
  "  vec4 f = sample(image, samplerCoord(image));\n"                                  \
  "  vec3 cb = unpremultiply(b).rgb;\n"                                               \
  "  vec3 cs = unpremultiply(f).rgb;\n"                                               \
  "  vec3 mixed = " RULE ";\n"                                                        \
  "  vec4 c = vec4((1.0 - b.a) * f.rgb + (1.0 - f.a) * b.rgb + (f.a * b.a) * mixed,\n" \
  "                f.a + b.a - f.a * b.a);\n"                                         \
  "  vec4 r = mix(b, c, opacity);\n"                                                  \
  HV_KERNEL_UNIT_CLAMP("r", "rc")                                                     \
  "  return rc;\n"                                                                    \
  "}\n"

const char kGel[] = HV_BLEND_KERNEL("gelOpacity", "cs * (cb + cs * (1.0 - cb))");
const char kDarker[] = HV_BLEND_KERNEL("darkerOpacity", "min(cb, cs)");
const char kBurn[] = HV_BLEND_KERNEL(
    "burnOpacity", "compare(cb - 1.0, clamp(1.0 - (1.0 - cb) / max(cs, vec3(1e-6)), 0.0, 1.0), vec3(1.0))");
#undef HV_BLEND_KERNEL

const char kAdjust[] = HV_BRIGHTNESS_CONTRAST_KERNEL("adjustBrightnessContrast");

std::atomic<JXKernel*> g_gel{nullptr}, g_darker{nullptr}, g_burn{nullptr}, g_adjust{nullptr};

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

MRObject* blend(JXFilter* filter, const char* source, std::atomic<JXKernel*>* slot, JXImage* image,
                JXImage* background, MRNumber* opacity) {
  // The kernel takes both samplers and the opacity object as it is.
  if (image == nullptr || background == nullptr || opacity == nullptr) return nullptr;
  JXKernel* kernel = JXFilterKernelFromSource(source, slot);
  auto nearest = [](JXImage* i) {
    return JXSampler::samplerWithImage_keysAndValues(
        i, {{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterNearest).get()}});
  };
  Ref<JXSampler> f = nearest(image), b = nearest(background);
  if (kernel == nullptr || !f || !b) return nullptr;
  Ref<JXFilterShape> definition = f->definition()->unionWith(b->definition().get());
  if (!definition) return nullptr;
  return autoreleased(
      filter->apply(kernel, {b.get(), f.get(), opacity, definitionKey(), definition.get(), nullptr}));
}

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
  brightnessContrastNumbers(floatOf(inputBrightness.get()), floatOf(inputContrast.get()), &k, &o);
  Ref<MRNumber> kn = floatNumber(k), on = floatNumber(o);
  Ref<JXFilterShape> definition = image->definition();
  return autoreleased(apply(kernel, {image.get(), kn.get(), on.get(), definitionKey(), definition.get(), nullptr}));
}

Ref<MRDictionary> JXAdjustBrightnessContrast::customAttributes() const {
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
