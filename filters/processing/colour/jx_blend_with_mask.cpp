#include "filters/processing/colour/jx_blend_with_mask.h"

#include <atomic>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/number.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXBlendWithMask, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXBlendWithMask::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXBlendWithMask::inputBackgroundImage>(cls, "inputBackgroundImage", "@\"JXImage\"");
  MRAddIvar<&JXBlendWithMask::inputMaskImage>(cls, "inputMaskImage", "@\"JXImage\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXBlendWithMask::outputImage>());
})

MR_DEFINE_CLASS(JXMixOver, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXMixOver::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXMixOver::inputBackgroundImage>(cls, "inputBackgroundImage", "@\"JXImage\"");
  MRAddIvar<&JXMixOver::inputFilteredImage>(cls, "inputFilteredImage", "@\"JXImage\"");
  MRAddIvar<&JXMixOver::inputMode>(cls, "inputMode", "@\"MRString\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXMixOver::outputImage>());
})

namespace {

// The mask's weight is the Rec. 709 luma of its premultiplied colour
// within [0, 1], so a clear mask pixel shows the background; the result
// runs from the background (0) to the foreground (1) on premultiplied
// colour.
const char kBlendWithMask[] =
    "kernel vec4 blendWithMask(sampler background, sampler image, sampler mask) {\n"
    "  vec4 b = sample(background, samplerCoord(background));\n"
    "  vec4 f = sample(image, samplerCoord(image));\n"
    "  vec4 m = sample(mask, samplerCoord(mask));\n"
    "  float w = clamp(dot(m.rgb, vec3(0.2125, 0.7154, 0.0721)), 0.0, 1.0);\n"
    "  return mix(b, f, w);\n"
    "}\n";

// The three mixes of a background b, an image i and its filtered version
// f, on premultiplied colour. Plain mix: the filtered image where the
// image covers, the background where it does not (the image's alpha
// chooses). Over: the filtered image over the image, both over the
// background. Under: the image over the filtered image, both over the
// background.
const char kMix[] =
    "kernel vec4 mix(sampler background, sampler filtered, sampler image) {\n"
    "  vec4 b = sample(background, samplerCoord(background));\n"
    "  vec4 f = sample(filtered, samplerCoord(filtered));\n"
    "  vec4 i = sample(image, samplerCoord(image));\n"
    "  return f * i.a + b * (1.0 - i.a);\n"
    "}\n";
const char kMixOver[] =
    "kernel vec4 mixOver(sampler background, sampler image, sampler filtered) {\n"
    "  vec4 b = sample(background, samplerCoord(background));\n"
    "  vec4 i = sample(image, samplerCoord(image));\n"
    "  vec4 f = sample(filtered, samplerCoord(filtered));\n"
    "  vec4 t = f + i * (1.0 - f.a);\n"
    "  return t + b * (1.0 - t.a);\n"
    "}\n";
const char kMixUnder[] =
    "kernel vec4 mixUnder(sampler background, sampler filtered, sampler image) {\n"
    "  vec4 b = sample(background, samplerCoord(background));\n"
    "  vec4 f = sample(filtered, samplerCoord(filtered));\n"
    "  vec4 i = sample(image, samplerCoord(image));\n"
    "  vec4 t = i + f * (1.0 - i.a);\n"
    "  return t + b * (1.0 - t.a);\n"
    "}\n";

std::atomic<JXKernel*> blendWithMaskSlot{nullptr}, mixSlot{nullptr}, mixOverSlot{nullptr}, mixUnderSlot{nullptr};

Ref<JXFilterShape> definitionOf(JXSampler* s) { return s ? s->definition() : nullptr; }

Ref<JXFilterShape> unite(const Ref<JXFilterShape>& a, const Ref<JXFilterShape>& b) {
  return a ? a->unionWith(b.get()) : nullptr;
}

}  // namespace

// The same object as foreground and background is the result itself,
// whatever the mask (nil included).
MRObject* JXBlendWithMask::outputImage() {
  if (inputImage.get() == inputBackgroundImage.get()) return filter_support::autoreleased(inputBackgroundImage);
  Ref<JXSampler> b = JXSampler::samplerWithImage(inputBackgroundImage.get());
  Ref<JXSampler> f = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXSampler> m = JXSampler::samplerWithImage(inputMaskImage.get());
  Ref<JXFilterShape> fd = definitionOf(f.get()), md = definitionOf(m.get());
  Ref<JXFilterShape> overlap = fd && md ? fd->intersectWith(md.get()) : nullptr;
  Ref<JXFilterShape> d = overlap ? overlap->unionWith(definitionOf(b.get()).get()) : definitionOf(b.get());
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kBlendWithMask, &blendWithMaskSlot),
                           {b.get(), f.get(), m.get(), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(d.get()), nullptr});
  return filter_support::autoreleased(out);
}

Ref<MRDictionary> JXMixOver::customAttributes() const {
  Ref<MRDictionary> mode = MRDictionary::dictionaryWithPairs({{S(kJXAttributeDefault).get(), S("over").get()}});
  // Listed although the filter has no input of that name.
  Ref<MRDictionary> scale = MRDictionary::dictionaryWithPairs(
      {{S(kJXAttributeType).get(), S(kJXAttributeTypeScalar).get()},
       {S(kJXAttributeDefault).get(), MRNumber::numberWithFloat(10).get()},
       {S(kJXAttributeMin).get(), MRNumber::numberWithFloat(1).get()}});
  return MRDictionary::dictionaryWithPairs({{S("inputMode").get(), mode.get()}, {S("inputScale").get(), scale.get()}});
}

MRObject* JXMixOver::outputImage() {
  Ref<JXSampler> i = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXSampler> b = JXSampler::samplerWithImage(inputBackgroundImage.get());
  Ref<JXSampler> f = JXSampler::samplerWithImage(inputFilteredImage.get());
  Ref<JXFilterShape> d = unite(unite(definitionOf(i.get()), definitionOf(b.get())), definitionOf(f.get()));
  Ref<MRString> definition = S(kJXApplyOptionDefinition);
  MRObject* key = definition.get();
  MRObject* shape = d.get();
  Ref<MRString> under = S("under"), over = S("over");
  MRObject* mode = inputMode.get();
  Ref<JXImage> out;
  if (under->isEqual(mode))
    out = apply(JXFilterKernelFromSource(kMixUnder, &mixUnderSlot), {b.get(), f.get(), i.get(), key, shape, nullptr});
  else if (over->isEqual(mode))
    out = apply(JXFilterKernelFromSource(kMixOver, &mixOverSlot), {b.get(), i.get(), f.get(), key, shape, nullptr});
  else
    out = apply(JXFilterKernelFromSource(kMix, &mixSlot), {b.get(), f.get(), i.get(), key, shape, nullptr});
  return filter_support::autoreleased(out);
}
