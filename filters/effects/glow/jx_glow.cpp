/*
 * Defines two filters that share their inputs, attributes and drawing code. Each outputImage first
 * turns away non-finite numbers, then calls glow with its own kernel source and slot; glow samples
 * the image twice, once plain and once blurred, and applies the kernel over the area both cover.
 * Both kernels must therefore keep the same parameter list: image, blur, intensity.
 */
#include "filters/effects/glow/jx_glow.h"

#include <atomic>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

// One macro registers both classes, so an input added here must also be added to the class macro
// in the header, or the member pointer will not compile.
#define HV_GLOW_DEFINE(NAME)                                                            \
  MR_DEFINE_CLASS(NAME, JXFilter, [](MRClass* cls) {                                    \
    MRAddIvar<&NAME::inputImage>(cls, "inputImage", "@\"JXImage\"");                    \
    MRAddIvar<&NAME::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");                 \
    MRAddIvar<&NAME::inputIntensity>(cls, "inputIntensity", "@\"MRNumber\"");           \
    cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&NAME::outputImage>()); \
  })
HV_GLOW_DEFINE(JXBloom)
HV_GLOW_DEFINE(JXGloom)
#undef HV_GLOW_DEFINE

namespace {

// The intensity held to ±1e18, so that a huge one stays a number.
#define HV_GLOW_K "  float k = intensity < 1e18 ? (intensity > -1e18 ? intensity : -1e18) : 1e18;\n"

// The image plus the blur times the intensity (premultiplied), held to
// 0 … 1.
const char kBloom[] =
    "kernel vec4 bloom(sampler src, sampler blur, float intensity) {\n"
    "  vec4 c = sample(src, samplerCoord(src));\n"
    "  vec4 b = sample(blur, samplerCoord(blur));\n" HV_GLOW_K
    "  vec4 r = c + b * k;\n" HV_KERNEL_UNIT_CLAMP("r", "res")
    "  return vec4(min(res.rgb, vec3(res.a)), res.a);\n"
    "}\n";
// The image's colour multiplied by the blur's unpremultiplied colour, by
// the intensity (0 the image, 1 the full product), held to 0 … 1.
const char kGloom[] =
    "kernel vec4 gloom(sampler src, sampler blur, float intensity) {\n"
    "  vec4 c = sample(src, samplerCoord(src));\n"
    "  vec4 b = sample(blur, samplerCoord(blur));\n" HV_GLOW_K
    "  vec3 m = b.rgb / max(b.a, 0.000001);\n"
    "  vec4 r = vec4(c.rgb + (c.rgb * m - c.rgb) * k, c.a);\n" HV_KERNEL_UNIT_CLAMP("r", "res")
    "  return vec4(min(res.rgb, vec3(res.a)), res.a);\n"
    "}\n";
#undef HV_GLOW_K

// The slots are separate because the two sources go through the same glow function, which must be
// given a source and slot that belong together.
std::atomic<JXKernel*> bloomSlot{nullptr}, gloomSlot{nullptr};

// NAN leaves the radius without an identity entry. The other arguments give a default of 10, a
// minimum of 0 and a slider from 0 to 100.
Ref<MRDictionary> radiusAttributes() {
  return MRDictionary::dictionaryWithPairs(
      {{filter_support::S("inputRadius").get(),
        effects::scalarEntry(kJXAttributeTypeDistance, 10, NAN, 0, 0, 100).get()}});
}

// One pass over the image and its blur; the blur reaches beyond the image,
// so the domain is the union of both.
MRObject* glow(JXFilter* filter, const char* source, std::atomic<JXKernel*>* slot, JXImage* image, MRNumber* radius,
               MRNumber* intensity) {
  Ref<JXSampler> s = JXSampler::samplerWithImage(image);
  Ref<JXSampler> b = effects::blurSampler(image, radius);
  Ref<JXFilterShape> domain = s ? s->definition() : Ref<JXFilterShape>();
  // Using the image's definition alone would cut the glow off at the image's border. A missing
  // blur sampler leaves the image's own shape.
  if (domain && b) domain = domain->unionWith(b->definition().get());
  return filter_support::autoreleased(filter->apply(
      JXFilterKernelFromSource(source, slot),
      {s.get(), b.get(), intensity, effects::definitionKey(), static_cast<MRObject*>(domain.get()), nullptr}));
}

}  // namespace

Ref<MRDictionary> JXBloom::customAttributes() const { return radiusAttributes(); }
Ref<MRDictionary> JXGloom::customAttributes() const { return radiusAttributes(); }

MRObject* JXBloom::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // At intensity 0.5 a component of 0.4 with a blur of 0.3 becomes 0.4 + 0.3 · 0.5 = 0.55. A
  // negative intensity subtracts the blur.
  return glow(this, kBloom, &bloomSlot, inputImage.get(), inputRadius.get(), inputIntensity.get());
}

MRObject* JXGloom::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // At intensity 0.5 a component of 0.8 with a blur colour of 0.5 becomes 0.8 + (0.4 − 0.8) · 0.5
  // = 0.6. Alpha comes from the image, so where the image is transparent the result is too, even
  // inside the wider domain.
  return glow(this, kGloom, &gloomSlot, inputImage.get(), inputRadius.get(), inputIntensity.get());
}
