/*
 * Blurs by running one small four-sample kernel repeatedly, with a wider and mirrored pattern each
 * time. outputImage optionally shrinks the input, then loops: each pass samples the previous
 * result, widens its domain and hands its offset vector to the kernel and, as user info, to
 * regionOf, which derives the input region from it. One pass more than the whole part of
 * inputPasses is run, so that the last two results can be blended for the fraction before the
 * image is scaled back.
 */
#include "filters/processing/blur/jx_cheap_blur.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/blur/progressive_blur.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;
using filter_support::saturatingInt32;

MR_DEFINE_CLASS(JXCheapBlur, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXCheapBlur::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXCheapBlur::inputPasses>(cls, "inputPasses", "@\"MRNumber\"");
  MRAddIvar<&JXCheapBlur::inputSampling>(cls, "inputSampling", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXCheapBlur::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXCheapBlur::regionOf>());
})

namespace {

// Four equal linearly filtered samples on a pinwheel placed by v: at
// ±(2/3 vx, 1/3 vy) and ±(−1/3 vx, 2/3 vy). Mirroring vx turns the
// pinwheel the other way, so successive passes do not line up. The
// farthest sample lies 0.75 × |vx| away (|vx| = vy), within the region's
// 1.3333 × |vx|.
const char kCheapBlur[] =
    "kernel vec4 cheapBlur(sampler src, vec2 v) {\n"
    "  vec2 p = destCoord();\n"
    "  vec2 a = vec2(0.6666667 * v.x, 0.3333333 * v.y);\n"
    "  vec2 b = vec2(-0.3333333 * v.x, 0.6666667 * v.y);\n"
    "  vec4 s = sample(src, samplerTransform(src, p + a)) + sample(src, samplerTransform(src, p - a));\n"
    "  s += sample(src, samplerTransform(src, p + b)) + sample(src, samplerTransform(src, p - b));\n"
    "  return s * 0.25;\n"
    "}\n";

std::atomic<JXKernel*> cheapBlurSlot{nullptr};

}  // namespace

Ref<MRDictionary> JXCheapBlur::customAttributes() const {
  Ref<MRDictionary> passes = filter_support::numberAttributes(
      kJXAttributeTypeDistance, {{kJXAttributeDefault, 2},
                                 {kJXAttributeIdentity, 0},
                                 {kJXAttributeMin, 0},
                                 {kJXAttributeSliderMin, 0},
                                 {kJXAttributeSliderMax, 10}});
  Ref<MRDictionary> sampling = filter_support::numberAttributes(
      kJXAttributeTypeDistance, {{kJXAttributeDefault, 1},
                                 {kJXAttributeIdentity, 1},
                                 {kJXAttributeMin, 1},
                                 {kJXAttributeSliderMin, 1},
                                 {kJXAttributeSliderMax, 10}});
  return MRDictionary::dictionaryWithPairs(
      {{S("inputPasses").get(), passes.get()}, {S("inputSampling").get(), sampling.get()}});
}

MRObject* JXCheapBlur::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  if (!inputImage) return nullptr;
  const float P = filter_support::floatOf(inputPasses.get());
  const float s = filter_support::floatOf(inputSampling.get());
  // A sampling of 0 would scale by an infinite factor (and one whose
  // reciprocal is not finite likewise): nothing to blur on.
  if (!std::isfinite(1.0f / s) || !std::isfinite(s)) return filter_support::autoreleased(inputImage);
  const float base = std::floor(P);
  // The 1 is added in double and the sum saturated before clamping, so a huge inputPasses cannot
  // overflow the integer. Passes of 2.3 give base 2 and count 3; a value below 0 gives count 0 and
  // skips both the loop and the blend.
  const int32_t count = std::clamp(saturatingInt32(static_cast<double>(base) + 1), 0, kMaxPasses);

  Ref<JXImage> img = inputImage;
  if (s != 1) {
    // Shrinking makes a fixed offset span more of the source: with a sampling of 4, an offset of
    // one pixel covers four source pixels.
    const float inv = 1.0f / s;
    img = img->imageByApplyingTransform(DXAffineTransformMakeScale(inv, inv));
  }
  float d = 1, sign = 1;
  // Kept outside the loop because the blend uses the last pass's domain, which was grown from the
  // domain of previous and so serves both images.
  Ref<JXFilterShape> definition;
  Ref<JXImage> previous;
  Ref<MRDictionary> linear =
      MRDictionary::dictionaryWithPairs({{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterLinear).get()}});
  JXKernel* kernel = JXFilterKernelFromSource(kCheapBlur, &cheapBlurSlot);
  for (int32_t i = 0; i < count && img; i++) {
    Ref<JXSampler> sampler = JXSampler::samplerWithImage(img.get(), linear.get());
    if (!sampler) return nullptr;
    // Only X changes sign, which mirrors the pattern; Y stays positive. The spacing d runs 1,
    // 1.4142, 2 and so on.
    Ref<JXVector> v = JXVector::vectorWithX(d * sign, d);
    // Negative, because a negative inset enlarges the domain to take in the spread of this pass.
    const int32_t grow = saturatingInt32(-static_cast<double>(d * 1.3333f));
    definition = sampler->definition();
    if (definition) definition = definition->insetByX(grow, grow);
    Ref<JXImage> result = apply(kernel, {sampler.get(), v.get(), S(kJXApplyOptionDefinition).get(),
                                         static_cast<MRObject*>(definition.get()), S(kJXApplyOptionUserInfo).get(),
                                         v.get(), nullptr});
    d = static_cast<float>(static_cast<double>(d) * 1.4142);
    sign = -sign;
    previous = img;
    img = result;
  }
  if (previous) {
    // The fraction is rounded to tenths, so 2.26 blends at 0.3. At this point previous holds base
    // passes and img one more, unless the count was clamped.
    const float t = std::round((P - base) * 10) / 10;
    img = JXBlurLerp(this, img.get(), previous.get(), definition.get(), t);
  }
  if (s != 1 && img) img = img->imageByApplyingTransform(DXAffineTransformMakeScale(s, s));
  return filter_support::autoreleased(img);
}

DXRect JXCheapBlur::regionOf(int32_t, DXRect r, MRObject* userInfo) {
  const auto* v = dynamic_cast<const JXVector*>(userInfo);
  // The absolute value is needed since X is negative on every other pass. X and Y have equal
  // magnitude, so one margin serves both axes: (-2, 2) grows the rectangle by 2.6666 on every
  // side. Without a vector nothing is grown.
  const double g = 1.3333 * std::fabs(v ? static_cast<double>(static_cast<float>(v->X())) : 0);
  return DXRectMake(r.origin.x - g, r.origin.y - g, r.size.width + 2 * g, r.size.height + 2 * g);
}
