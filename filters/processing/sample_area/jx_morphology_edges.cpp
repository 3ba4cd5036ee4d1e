/*
 * Derives two edge images from the local maximum and minimum around each pixel. Both outputImage
 * methods ask envelopes for a dilation and an erosion of the input, then combine them in a single
 * kernel pass whose domain is pinned to the input's. The envelopes come from one JXCheapMorphology
 * filter, found by name, which erodes for a positive radius and dilates for a negative one. A
 * non-finite number input returns the image as it is; a missing image or envelope gives nil.
 */
#include "filters/processing/sample_area/jx_morphology_edges.h"

#include <atomic>

#include "filters/filter_support.h"
#include "filters/gradient_kernel.h"
#include "filters/kernel_slot.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

// Registration makes the inputs and outputImage reachable by key; customAttributes is a virtual
// override and needs no entry.
#define HV_MORPHOLOGY_EDGE_DEFINE(NAME)                                            \
  MR_DEFINE_CLASS(NAME, JXFilter, [](MRClass* cls) {                               \
    MRAddIvar<&NAME::inputImage>(cls, "inputImage", "@\"JXImage\"");               \
    MRAddIvar<&NAME::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");            \
    cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&NAME::outputImage>()); \
  })
HV_MORPHOLOGY_EDGE_DEFINE(JXMorphologyGradient)
HV_MORPHOLOGY_EDGE_DEFINE(JXMorphologyLaplacian)
#undef HV_MORPHOLOGY_EDGE_DEFINE

namespace {

// (dilation + erosion - 2 * input) / 2 around half the input's alpha, per
// premultiplied colour component and held within [0, alpha]: a flat area
// gives mid grey, the input's alpha is kept.
const char kLaplacian[] =
    "kernel vec4 laplacian(sampler src, sampler dilation, sampler erosion) {\n"
    "  vec4 s = sample(src, samplerCoord(src));\n"
    "  vec4 d = sample(dilation, samplerCoord(dilation));\n"
    "  vec4 e = sample(erosion, samplerCoord(erosion));\n"
    "  vec3 l = vec3(0.5 * s.a) + 0.5 * (d.rgb + e.rgb - 2.0 * s.rgb);\n"
    "  return vec4(clamp(l, 0.0, s.a), s.a);\n"
    "}\n";

std::atomic<JXKernel*> laplacianSlot{nullptr};

Ref<MRDictionary> radiusAttributes() {
  // The range of 0 to 50 is descriptive: envelopes only truncates the radius and saturates it to
  // 32 bits.
  return MRDictionary::dictionaryWithPairs(
      {{S("inputRadius").get(), filter_support::numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeIdentity, 0},
                                                                                            {kJXAttributeDefault, 5},
                                                                                            {kJXAttributeMin, 0},
                                                                                            {kJXAttributeSliderMin, 0},
                                                                                            {kJXAttributeSliderMax, 50}})
                                    .get()}});
}

Ref<JXImage> imageOf(JXFilter* f) {
  // Reading the key asks the filter for a result from the inputs it holds at that moment, so it
  // must be read before they are changed. A result that is no image becomes nil.
  return Ref<JXImage>(dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get()));
}

// The dilation and the erosion by the radius truncated toward zero (for a
// negative radius the two exchange); false when either is missing.
bool envelopes(JXImage* image, const MRNumber* radius, Ref<JXImage>* dilation, Ref<JXImage>* erosion) {
  Ref<JXFilter> f = JXFilter::filterWithName(S("JXCheapMorphology").get());
  if (!f || !image) return false;
  // 2.7 gives 2, while 0.4 and -0.4 both give 0. Truncating before the sign is flipped gives both
  // envelopes the same whole radius.
  const int32_t r = filter_support::saturatingInt32(filter_support::floatOf(radius));
  f->setValue_forKey(image, S("inputImage").get());
  f->setValue_forKey(MRNumber::numberWithInt(r).get(), S("inputRadius").get());
  *erosion = imageOf(f.get());
  // INT32_MIN has no positive counterpart in 32 bits and negating it would overflow, so the
  // largest int is used for it.
  f->setValue_forKey(MRNumber::numberWithInt(r == INT32_MIN ? INT32_MAX : -r).get(), S("inputRadius").get());
  *dilation = imageOf(f.get());
  f->setValue_forKey(nullptr, S("inputImage").get());
  return *erosion && *dilation;
}

}  // namespace

Ref<MRDictionary> JXMorphologyGradient::customAttributes() const { return radiusAttributes(); }
Ref<MRDictionary> JXMorphologyLaplacian::customAttributes() const { return radiusAttributes(); }

// No identity shortcut: a radius below 1 makes both envelopes the input.
MRObject* JXMorphologyLaplacian::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXImage> dilation, erosion;
  // This also returns for a nil input, which is why inputImage can be dereferenced below.
  if (!envelopes(inputImage.get(), inputRadius.get(), &dilation, &erosion)) return nullptr;
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXSampler> d = JXSampler::samplerWithImage(dilation.get());
  Ref<JXSampler> e = JXSampler::samplerWithImage(erosion.get());
  // The samplers follow the kernel's parameter order, then come the option's key, its value and
  // the closing nil. The definition keeps pixels that the dilation adds outside the input's domain
  // out of the result. With alpha 1, input 0.4, dilation 0.7 and erosion 0.3 the kernel gives 0.5
  // + 0.5 * (1.0 - 0.8) = 0.6. It uses only the sum of the two envelopes, so their exchange for a
  // negative radius changes nothing.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kLaplacian, &laplacianSlot),
                           {s.get(), d.get(), e.get(), S(kJXApplyOptionDefinition).get(),
                            inputImage->definition().get(), nullptr});
  return filter_support::autoreleased(out);
}

MRObject* JXMorphologyGradient::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXImage> dilation, erosion;
  if (!envelopes(inputImage.get(), inputRadius.get(), &dilation, &erosion)) return nullptr;
  Ref<JXSampler> d = JXSampler::samplerWithImage(dilation.get());
  Ref<JXSampler> e = JXSampler::samplerWithImage(erosion.get());
  // The input is not sampled here; only its domain is used. Unlike in the Laplacian, the order of
  // the two envelopes counts, because the result is their difference.
  Ref<JXImage> out = apply(JXGradientKernel(), {d.get(), e.get(), S(kJXApplyOptionDefinition).get(),
                                                inputImage->definition().get(), nullptr});
  return filter_support::autoreleased(out);
}
