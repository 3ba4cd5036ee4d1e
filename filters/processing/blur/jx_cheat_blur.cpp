/*
 * Approximates a wide blur by shrinking the image, blurring it slightly while small and enlarging
 * it again. The reduce step in outputImage replaces the working image and updates the remaining
 * amount and the total scale together, so their product stays at the requested amount apart from
 * rounding. The cross pass then spreads what remains, and the total scale restores the size. Each
 * pass sends its reduction factor as user info, with 1 standing for the cross, and regionOf turns
 * that into the input region to read.
 */
#include "filters/processing/blur/jx_cheat_blur.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXCheatBlur, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXCheatBlur::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXCheatBlur::inputAmount>(cls, "inputAmount", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXCheatBlur::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXCheatBlur::regionOf>());
})

namespace {

// Reductions: output pixel q covers the n × n source block centred on n·q.
// The block's average is the mean of linearly filtered samples at the
// centres of its 2 × 2 groups (for n = 2 the one sample at the block's
// centre), so every read stays inside the block.
const char kBox6[] =
    "kernel vec4 box6(sampler src) {\n"
    "  vec2 q = destCoord() * 6.0;\n"
    "  vec4 s = vec4(0.0);\n"
    "  for (int j = -1; j <= 1; j++) {\n"
    "    for (int i = -1; i <= 1; i++) {\n"
    "      s += sample(src, samplerTransform(src, q + 2.0 * vec2(float(i), float(j))));\n"
    "    }\n"
    "  }\n"
    "  return s / 9.0;\n"
    "}\n";

const char kBox4[] =
    "kernel vec4 box4(sampler src) {\n"
    "  vec2 q = destCoord() * 4.0;\n"
    "  vec4 s = sample(src, samplerTransform(src, q + vec2(-1.0, -1.0)));\n"
    "  s += sample(src, samplerTransform(src, q + vec2(1.0, -1.0)));\n"
    "  s += sample(src, samplerTransform(src, q + vec2(-1.0, 1.0)));\n"
    "  s += sample(src, samplerTransform(src, q + vec2(1.0, 1.0)));\n"
    "  return s * 0.25;\n"
    "}\n";

const char kBox2[] =
    "kernel vec4 box2(sampler src) {\n"
    "  return sample(src, samplerTransform(src, destCoord() * 2.0));\n"
    "}\n";

// The mean of four linearly filtered samples d away along both axes.
const char kCross4[] =
    "kernel vec4 cross4(sampler src, float d) {\n"
    "  vec2 p = destCoord();\n"
    "  vec4 s = sample(src, samplerTransform(src, p + vec2(d, 0.0)));\n"
    "  s += sample(src, samplerTransform(src, p - vec2(d, 0.0)));\n"
    "  s += sample(src, samplerTransform(src, p + vec2(0.0, d)));\n"
    "  s += sample(src, samplerTransform(src, p - vec2(0.0, d)));\n"
    "  return s * 0.25;\n"
    "}\n";

// Each kernel source has a slot of its own, and the two are passed together, so a source must not
// be paired with another's slot.
std::atomic<JXKernel*> box6Slot{nullptr}, box4Slot{nullptr}, box2Slot{nullptr}, cross4Slot{nullptr};

}  // namespace

Ref<MRDictionary> JXCheatBlur::customAttributes() const {
  Ref<MRDictionary> amount = filter_support::numberAttributes(
      kJXAttributeTypeDistance, {{kJXAttributeDefault, 2},
                                 {kJXAttributeIdentity, 0},
                                 {kJXAttributeMin, 0},
                                 {kJXAttributeSliderMin, 0},
                                 {kJXAttributeSliderMax, 50}});
  return MRDictionary::dictionaryWithPairs({{S("inputAmount").get(), amount.get()}});
}

MRObject* JXCheatBlur::outputImage() {
  // An infinite amount would reduce forever.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // Without an image there is nothing to sample, and the result is null.
  if (!inputImage) return nullptr;
  double a = static_cast<double>(filter_support::floatOf(inputAmount.get()));
  if (!std::isfinite(a)) return filter_support::autoreleased(inputImage);
  double f = 1;
  Ref<JXImage> img = inputImage;
  Ref<MRDictionary> linear =
      MRDictionary::dictionaryWithPairs({{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterLinear).get()}});
  // Captures by reference and changes img, a and f in place. It returns false when no sampler or
  // image results, and the callers then give up with null.
  auto reduce = [&](const char* source, std::atomic<JXKernel*>* slot, int n) {
    Ref<JXSampler> s = JXSampler::samplerWithImage(img.get(), linear.get());
    if (!s) return false;
    Ref<JXFilterShape> d = s->definition();
    // Reduced pixel q stands for source position n·q, so the domain shrinks by the same factor
    // about the origin.
    if (d) d = d->transformBy(DXAffineTransformMakeScale(1.0 / n, 1.0 / n), false);
    Ref<MRNumber> info = MRNumber::numberWithInt(n);
    img = apply(JXFilterKernelFromSource(source, slot), {s.get(), S(kJXApplyOptionDefinition).get(),
                                                         static_cast<MRObject*>(d.get()),
                                                         S(kJXApplyOptionUserInfo).get(), info.get(), nullptr});
    a *= 1.0 / n;
    f *= n;
    return static_cast<bool>(img);
  };
  // Reductions go on until a is below 3. An amount of 50 becomes 8.33 by 6 and 2.08 by 4, with f =
  // 24; an amount of 20 becomes 3.33 by 6 and 1.67 by 2, with f = 12.
  while (a >= 9)
    if (!reduce(kBox6, &box6Slot, 6)) return nullptr;
  // This leaves a between 1.5 and 2.25, so the reduction by 2 never follows it.
  if (a >= 6 && !reduce(kBox4, &box4Slot, 4)) return nullptr;
  if (a >= 3 && !reduce(kBox2, &box2Slot, 2)) return nullptr;
  // An amount of 0 still runs the cross, with all four samples on the pixel itself; a negative
  // amount skips it and the input comes back.
  if (a >= 0) {
    Ref<JXSampler> s = JXSampler::samplerWithImage(img.get(), linear.get());
    if (!s) return nullptr;
    Ref<JXFilterShape> d = s->definition();
    // Since a is below 3 the samples lie less than one pixel away, and linear filtering reaches at
    // most one pixel further, so a margin of 2 is enough.
    if (d) d = d->insetByX(-2, -2);
    Ref<MRNumber> distance = MRNumber::numberWithFloat(static_cast<float>(a / 3));
    // Any value not above 1 selects the cross branch in regionOf.
    Ref<MRNumber> info = MRNumber::numberWithInt(1);
    img = apply(JXFilterKernelFromSource(kCross4, &cross4Slot),
                {s.get(), distance.get(), S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(d.get()),
                 S(kJXApplyOptionUserInfo).get(), info.get(), nullptr});
  }
  // Scaling about the origin undoes the reductions, which also map about the origin, so the image
  // returns to its place.
  if (f > 1 && img) img = img->imageByApplyingTransform(DXAffineTransformMake(f, 0, 0, f, 0, 0));
  return filter_support::autoreleased(img);
}

DXRect JXCheatBlur::regionOf(int32_t, DXRect r, MRObject* userInfo) {
  const auto* number = dynamic_cast<const MRNumber*>(userInfo);
  const double n = number ? number->doubleValue() : 0;
  if (n > 1)
    return DXRectMake(r.origin.x * n - n / 2, r.origin.y * n - n / 2, r.size.width * n + n, r.size.height * n + n);
  return DXRectMake(r.origin.x - 2, r.origin.y - 2, r.size.width + 4, r.size.height + 4);
}
