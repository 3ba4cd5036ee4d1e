/*
 * Pushes each pixel away from a smoothed local middle value, leaving alpha as it is. outputImage
 * runs the same morphology filter twice with opposite radii, wraps the two results in blurring
 * samplers, and lets the kernel average them and scale the pixel's distance from that average. All
 * three samplers are read at the destination's own position, the neighbourhood having been
 * gathered by the morphology and the sampler blur. If any stage yields nil, so does the whole
 * filter.
 */
#include "filters/processing/sample_area/jx_local_contrast.h"

#include <atomic>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXLocalContrast, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXLocalContrast::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXLocalContrast::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  MRAddIvar<&JXLocalContrast::inputContrast>(cls, "inputContrast", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXLocalContrast::outputImage>());
})

namespace {

// m, the middle of the smoothed lower and upper bounds; the pixel moved
// away from it: m + contrast * (s - m), per premultiplied colour component,
// held within [0, alpha]. A contrast of 1 gives the pixel back.
const char kMorphologyContrast[] =
    "kernel vec4 morphologyContrast(sampler src, sampler lower, sampler upper, float contrast) {\n"
    "  vec4 s = sample(src, samplerCoord(src));\n"
    "  vec3 m = 0.5 * (sample(lower, samplerCoord(lower)).rgb + sample(upper, samplerCoord(upper)).rgb);\n"
    "  return vec4(clamp(m + contrast * (s.rgb - m), 0.0, s.a), s.a);\n"
    "}\n";

std::atomic<JXKernel*> contrastSlot{nullptr};

}  // namespace

// These bounds describe the inputs but outputImage does not enforce them. A contrast between 0 and
// 1 is accepted and pulls pixels towards the local middle, and a nil contrast is taken as 0 and
// not as the default of 1.5.
Ref<MRDictionary> JXLocalContrast::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputRadius").get(), filter_support::numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 5},
                                                                                            {kJXAttributeMin, 0},
                                                                                            {kJXAttributeSliderMin, 0},
                                                                                            {kJXAttributeSliderMax, 25}})
                                    .get()},
       {S("inputContrast").get(), filter_support::numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 1.5},
                                                                                           {kJXAttributeMin, 1},
                                                                                           {kJXAttributeSliderMin, 1},
                                                                                           {kJXAttributeSliderMax, 3}})
                                      .get()}});
}

// Identity: a radius of 0 (nil reads as 0). A negative radius exchanges
// the two bounds and reads them unblurred.
MRObject* JXLocalContrast::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float r = filter_support::floatOf(inputRadius.get());
  if (r == 0 || !inputImage) return filter_support::autoreleased(inputImage);
  // Builds a fresh filter per call, and the sign of the radius decides which bound comes out. An
  // unavailable filter gives an empty reference, caught by the test after both calls.
  auto morphology = [&](float radius) {
    Ref<JXFilter> f = JXFilter::filterWithName(S("JXCheapMorphology").get());
    if (!f) return Ref<JXImage>();
    f->setValue_forKey(inputImage.get(), S("inputImage").get());
    f->setValue_forKey(MRNumber::numberWithFloat(radius).get(), S("inputRadius").get());
    return Ref<JXImage>(dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get()));
  };
  Ref<JXImage> upper = morphology(-r), lower = morphology(r);
  if (!upper || !lower) return nullptr;
  Ref<MRString> mode = S(kJXSamplerFilterMode), nearest = S(kJXSamplerFilterNearest), blur = S(kJXSamplerBlur);
  // The blur is an option of the sampler, so no separate blur filter is run. It takes inputRadius
  // itself, which cannot be nil here because a nil radius has already returned as 0.
  auto blurred = [&](JXImage* image) {
    return JXSampler::samplerWithImage_keysAndValues(image, {{mode.get(), nearest.get()}, {blur.get(), inputRadius.get()}});
  };
  Ref<JXSampler> sa = blurred(upper.get());
  Ref<JXSampler> sb = blurred(lower.get());
  // The pixel itself is read without blur, since its difference from the blurred middle is the
  // detail to be amplified.
  Ref<JXSampler> s = JXSampler::samplerWithImage_keysAndValues(inputImage.get(), {{mode.get(), nearest.get()}});
  if (!sa || !sb || !s) return nullptr;
  // A nil contrast reads as 0 (the kernel would refuse a nil argument).
  Ref<MRNumber> contrast = inputContrast ? inputContrast : MRNumber::numberWithFloat(0);
  // The samplers follow the kernel's order of source, lower and upper, though the kernel only sums
  // the two bounds, so exchanging them gives the same middle. With bounds of 0.2 and 0.6 the
  // middle is 0.4, and a contrast of 1.5 moves 0.5 to 0.55. An opaque 0.9 would reach 1.15 and is
  // held at 1; at lower alpha the cap is alpha, which keeps the colour validly premultiplied.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kMorphologyContrast, &contrastSlot),
                           {s.get(), sb.get(), sa.get(), contrast.get(), S(kJXApplyOptionDefinition).get(),
                            s->definition().get(), nullptr});
  return filter_support::autoreleased(out);
}
