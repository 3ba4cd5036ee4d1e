/*
 * Blurs an image one axis at a time, at a reduced size when the plan asks for it: reductions by 4
 * and by 2, narrow passes along each axis, then cubic interpolation back to full size. outputImage
 * picks the route from the radius, the filter version and two environment switches; outputImageV1
 * builds the chain, and very small radii can take a single 3 by 3 pass instead. Each pass in the
 * chain states its reach three times, in the kernel's offsets, in the definition and in the
 * userInfo that regionOf or cubicUpsamplerRegionOf decodes later, and the three have to agree.
 */
#include "filters/processing/jx_gaussian_blur.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/gaussian_blur_plan.h"
#include "filters/processing/gaussian_blur_support.h"
#include "filters/processing/gaussian_pass_planning.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/filters/jx_switch_image.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;
using filter_support::saturatingInt32;

// The two region selectors are looked up again by the same spelling in outputImageV1, so a rename
// has to be made in both places. The colon in outputImageV1: stands for its one argument, the
// choice of plan.
MR_DEFINE_CLASS(JXGaussianBlur, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXGaussianBlur::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXGaussianBlur::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXGaussianBlur::outputImage>());
  cls->addMethod(MR_SELECTOR("outputImageV0"), MRImplementation<&JXGaussianBlur::outputImageV0>());
  cls->addMethod(MR_SELECTOR("outputImageV1:"), MRImplementation<&JXGaussianBlur::outputImageV1>());
  cls->addMethod(MR_SELECTOR("outputImageV1Tiny"), MRImplementation<&JXGaussianBlur::outputImageV1Tiny>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXGaussianBlur::regionOf>());
  cls->addMethod(MR_SELECTOR("cubicUpsamplerRegionOf:destRect:userInfo:"),
                 MRImplementation<&JXGaussianBlur::cubicUpsamplerRegionOf>());
})

namespace {

// Samples are read through samplerTransform of destination-space points, so
// the offsets are in pixels of the pass's own image.
const char kReduction2[] =
    "kernel vec4 JXGaussianReduction2(sampler src, vec2 o1, vec2 o2, vec2 o3, vec4 w, vec2 scale) {\n"
    "  vec2 q = destCoord() * scale;\n"
    "  vec4 s = w.x * sample(src, samplerTransform(src, q));\n"
    "  s += w.y * (sample(src, samplerTransform(src, q + o1)) + sample(src, samplerTransform(src, q - o1)));\n"
    "  s += w.z * (sample(src, samplerTransform(src, q + o2)) + sample(src, samplerTransform(src, q - o2)));\n"
    "  s += w.w * (sample(src, samplerTransform(src, q + o3)) + sample(src, samplerTransform(src, q - o3)));\n"
    "  return s;\n"
    "}\n";

// One centre read and six mirrored pairs, weighted by w and then by v.x to v.z; v.w is not read.
// Nothing is normalised here, so brightness is kept only if w.x plus twice the other six weights
// is 1. With a scale of 4 the destination centre 0.5 maps to 2, the middle of source pixels 0 to
// 3.
const char kReduction4[] =
    "kernel vec4 JXGaussianReduction4(sampler src, vec2 o1, vec2 o2, vec2 o3, vec2 o4, vec2 o5, vec2 o6,\n"
    "                                 vec4 w, vec4 v, vec2 scale) {\n"
    "  vec2 q = destCoord() * scale;\n"
    "  vec4 s = w.x * sample(src, samplerTransform(src, q));\n"
    "  s += w.y * (sample(src, samplerTransform(src, q + o1)) + sample(src, samplerTransform(src, q - o1)));\n"
    "  s += w.z * (sample(src, samplerTransform(src, q + o2)) + sample(src, samplerTransform(src, q - o2)));\n"
    "  s += w.w * (sample(src, samplerTransform(src, q + o3)) + sample(src, samplerTransform(src, q - o3)));\n"
    "  s += v.x * (sample(src, samplerTransform(src, q + o4)) + sample(src, samplerTransform(src, q - o4)));\n"
    "  s += v.y * (sample(src, samplerTransform(src, q + o5)) + sample(src, samplerTransform(src, q - o5)));\n"
    "  s += v.z * (sample(src, samplerTransform(src, q + o6)) + sample(src, samplerTransform(src, q - o6)));\n"
    "  return s;\n"
    "}\n";

// The narrow passes of half-width 3, 5 and 7 differ only in their name: the
// planner leaves the unused outer pairs with weight 0.
#define HV_NARROW_PASS(NAME)                                                                              \
  "kernel vec4 " NAME "(sampler src, vec2 c, vec2 o1, vec2 o2, vec2 o3, vec4 w) {\n"                     \
  "  vec2 d = destCoord();\n"                                                                             \
  "  vec4 s = w.x * (sample(src, samplerTransform(src, d + c)) + sample(src, samplerTransform(src, d - c)));\n" \
  "  s += w.y * (sample(src, samplerTransform(src, d + o1)) + sample(src, samplerTransform(src, d - o1)));\n"   \
  "  s += w.z * (sample(src, samplerTransform(src, d + o2)) + sample(src, samplerTransform(src, d - o2)));\n"   \
  "  s += w.w * (sample(src, samplerTransform(src, d + o3)) + sample(src, samplerTransform(src, d - o3)));\n"   \
  "  return s;\n"                                                                                         \
  "}\n"

// The number in a name is 2 × half-width + 1, so half-widths 3, 5 and 7 give 7, 11 and 15. There
// is no centre read: the innermost pair sits at plus and minus c, which makes eight reads in all.
const char kBlur7[] = HV_NARROW_PASS("JXGaussianBlur7");
const char kBlur11[] = HV_NARROW_PASS("JXGaussianBlur11");
const char kBlur15[] = HV_NARROW_PASS("JXGaussianBlur15");
#undef HV_NARROW_PASS

// Half-width 9 needs a fifth pair, o4, whose weight is v.x; the rest of v is not read.
const char kBlur19[] =
    "kernel vec4 JXGaussianBlur19(sampler src, vec2 c, vec2 o1, vec2 o2, vec2 o3, vec2 o4, vec4 w, vec4 v) {\n"
    "  vec2 d = destCoord();\n"
    "  vec4 s = w.x * (sample(src, samplerTransform(src, d + c)) + sample(src, samplerTransform(src, d - c)));\n"
    "  s += w.y * (sample(src, samplerTransform(src, d + o1)) + sample(src, samplerTransform(src, d - o1)));\n"
    "  s += w.z * (sample(src, samplerTransform(src, d + o2)) + sample(src, samplerTransform(src, d - o2)));\n"
    "  s += w.w * (sample(src, samplerTransform(src, d + o3)) + sample(src, samplerTransform(src, d - o3)));\n"
    "  s += v.x * (sample(src, samplerTransform(src, d + o4)) + sample(src, samplerTransform(src, d - o4)));\n"
    "  return s;\n"
    "}\n";

// Both axes in one pass: four reads at (±c, ±c) that share the weight cw.y. With linear sampling
// and c between 0 and 1, each read mixes a 2 by 2 block, and the four blocks together cover the 3
// by 3 neighbourhood.
const char kBlur3x3[] =
    "kernel vec4 JXGaussianBlur3x3(sampler src, vec2 cw) {\n"
    "  vec2 d = destCoord();\n"
    "  float c = cw.x;\n"
    "  vec4 s = sample(src, samplerTransform(src, d + vec2(c, c))) + sample(src, samplerTransform(src, d + vec2(-c, c)));\n"
    "  s += sample(src, samplerTransform(src, d + vec2(c, -c))) + sample(src, samplerTransform(src, d - vec2(c, c)));\n"
    "  return s * cw.y;\n"
    "}\n";

// Cubic B-spline interpolation along one axis of a nearest-sampled image:
// f is 1/scale, so the source point is destCoord × f.
const char kUpsampleH[] =
    "kernel vec4 JXCubicHorizontalUpsample(sampler src, float f) {\n"
    "  vec2 d = destCoord();\n"
    "  float x = d.x * f - 0.5;\n"
    "  float i = floor(x);\n"
    "  float t = x - i;\n"
    "  float t2 = t * t;\n"
    "  float t3 = t2 * t;\n"
    "  float c = i + 0.5;\n"
    "  vec4 s = ((1.0 - 3.0 * t + 3.0 * t2 - t3) / 6.0) * sample(src, samplerTransform(src, vec2(c - 1.0, d.y)));\n"
    "  s += ((4.0 - 6.0 * t2 + 3.0 * t3) / 6.0) * sample(src, samplerTransform(src, vec2(c, d.y)));\n"
    "  s += ((1.0 + 3.0 * t + 3.0 * t2 - 3.0 * t3) / 6.0) * sample(src, samplerTransform(src, vec2(c + 1.0, d.y)));\n"
    "  s += (t3 / 6.0) * sample(src, samplerTransform(src, vec2(c + 2.0, d.y)));\n"
    "  return s;\n"
    "}\n";

const char kUpsampleV[] =
    "kernel vec4 JXCubicVerticalUpsample(sampler src, float f) {\n"
    "  vec2 d = destCoord();\n"
    "  float y = d.y * f - 0.5;\n"
    "  float i = floor(y);\n"
    "  float t = y - i;\n"
    "  float t2 = t * t;\n"
    "  float t3 = t2 * t;\n"
    "  float c = i + 0.5;\n"
    "  vec4 s = ((1.0 - 3.0 * t + 3.0 * t2 - t3) / 6.0) * sample(src, samplerTransform(src, vec2(d.x, c - 1.0)));\n"
    "  s += ((4.0 - 6.0 * t2 + 3.0 * t3) / 6.0) * sample(src, samplerTransform(src, vec2(d.x, c)));\n"
    "  s += ((1.0 + 3.0 * t + 3.0 * t2 - 3.0 * t3) / 6.0) * sample(src, samplerTransform(src, vec2(d.x, c + 1.0)));\n"
    "  s += (t3 / 6.0) * sample(src, samplerTransform(src, vec2(d.x, c + 2.0)));\n"
    "  return s;\n"
    "}\n";

// One slot per kernel source. gaussian_blur::kernel and the methods of the filter pass the same
// slots, so a source must always be paired with its own slot.
std::atomic<JXKernel*> reduction2Slot{nullptr}, reduction4Slot{nullptr}, blur7Slot{nullptr}, blur11Slot{nullptr},
    blur15Slot{nullptr}, blur19Slot{nullptr}, blur3x3Slot{nullptr}, upsampleHSlot{nullptr}, upsampleVSlot{nullptr};

// An environment switch read once per process: the first caller to win the
// flag reads it, every caller uses the value.
struct EnvironmentSwitch {
  // name and absent come first because the switches below are initialised by position; the atomics
  // keep their default values.
  const char* name;
  // The value to use when the variable is not set. A variable that is set to text without a
  // leading number reads as 0 instead, whatever this holds.
  int32_t absent;
  // Kept apart from ready: claimed says that a thread has started reading, ready that value may be
  // used. With a single flag a second caller could take the initial 0 for the answer.
  std::atomic<int> claimed{0};
  std::atomic<bool> ready{false};
  std::atomic<int32_t> value{0};

  // The exchange succeeds for one caller only. The others skip the block and spin until ready is
  // set; the release store paired with the acquire load guarantees that they then see the stored
  // value.
  int32_t get() {
    int expected = 0;
    if (claimed.compare_exchange_strong(expected, 1)) {
      const char* text = std::getenv(name);
      // strtod rather than atoi: no overflow, and the result saturates.
      value.store(text ? saturatingInt32(std::strtod(text, nullptr)) : absent);
      ready.store(true, std::memory_order_release);
    }
    while (!ready.load(std::memory_order_acquire)) {
    }
    return value.load();
  }
};

// On unless the variable says 0; when off, radii up to 0.5 go through the general plan of
// outputImageV1.
EnvironmentSwitch tinyBlur{"JX_TINY_BLUR", 1};
// Off by default; any non-zero value makes outputImage return the general plan alone, without a
// switch image.
EnvironmentSwitch disableSwitch{"JX_DISABLE_SWITCH", 0};

}  // namespace

namespace gaussian_blur {

// Gives code outside this file's unnamed namespace access to the kernels by enumerator, through
// the same slots that the filter uses.
JXKernel* kernel(Kernel which) {
  switch (which) {
    case Kernel::kReduction2: return JXFilterKernelFromSource(kReduction2, &reduction2Slot);
    case Kernel::kReduction4: return JXFilterKernelFromSource(kReduction4, &reduction4Slot);
    case Kernel::kBlur7: return JXFilterKernelFromSource(kBlur7, &blur7Slot);
    case Kernel::kBlur11: return JXFilterKernelFromSource(kBlur11, &blur11Slot);
    case Kernel::kBlur15: return JXFilterKernelFromSource(kBlur15, &blur15Slot);
    case Kernel::kBlur19: return JXFilterKernelFromSource(kBlur19, &blur19Slot);
    case Kernel::kBlur3x3: return JXFilterKernelFromSource(kBlur3x3, &blur3x3Slot);
    case Kernel::kUpsampleH: return JXFilterKernelFromSource(kUpsampleH, &upsampleHSlot);
    case Kernel::kUpsampleV: return JXFilterKernelFromSource(kUpsampleV, &upsampleVSlot);
  }
  // Reached only by a value outside the nine enumerators above. A new enumerator needs its own
  // case, or it ends here as nil.
  return nullptr;
}

// Puts the offset on one axis and 0 on the other, which lets one kernel source serve both
// directions.
Ref<JXVector> along(bool horizontal, double offset) {
  return horizontal ? JXVector::vectorWithX(offset, 0) : JXVector::vectorWithX(0, offset);
}

// The passes that blur ask for linear mode, since their offsets may fall between pixels; the cubic
// upsamplers ask for nearest, since they read at pixel centres and do their own weighting.
Ref<JXSampler> sampler(JXImage* image, const char* mode) {
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs({{S(kJXSamplerFilterMode).get(), S(mode).get()}});
  return JXSampler::samplerWithImage(image, options.get());
}

// Scales first and insets afterwards, so ix and iy count pixels of the result; negative values
// grow the shape. A definition 400 wide with fx = 1/4 and ix = -4 becomes 100 and then 108 wide. A
// nil definition is passed on as nil.
Ref<JXFilterShape> scaledAndInset(const JXSampler* s, double fx, double fy, int32_t ix, int32_t iy) {
  Ref<JXFilterShape> d = s ? s->definition() : nullptr;
  if (!d) return d;
  if (fx != 1 || fy != 1) d = d->transformBy(DXAffineTransformMakeScale(fx, fy), false);
  if (d && (ix != 0 || iy != 0)) d = d->insetByX(ix, iy);
  return d;
}

}  // namespace gaussian_blur

using gaussian_blur::along;
using gaussian_blur::sampler;
using gaussian_blur::scaledAndInset;

// Stores 0 or 1 and nothing else, so outputImage need only test for 0. Both values map to
// themselves, which lets a copy be initialised from filterVersion.
bool JXGaussianBlur::initWithCompatibilityVersion(int32_t version) {
  // Read unsigned: the newest (−1) and anything from 2 up is version 1.
  filterVersion = static_cast<uint32_t>(version) < 2 ? version : 1;
  return true;
}

// Carries the version over so that the copy takes the same branch in outputImage; the image and
// the radius are not set here.
Ref<JXFilter> JXGaussianBlur::_provideFilterCopyWithZone() const {
  Ref<JXGaussianBlur> copy = MRMake<JXGaussianBlur>();
  copy->initWithCompatibilityVersion(filterVersion);
  return Ref<JXFilter>(copy.get());
}

Ref<MRDictionary> JXGaussianBlur::customAttributes() const {
  // The minimum of 0 is only advertised: outputImage does not clamp, and a negative radius returns
  // the input through the identity test. No maximum is given, so 100 limits the slider and not the
  // radius.
  Ref<MRDictionary> radius = filter_support::numberAttributes(
      kJXAttributeTypeDistance, {{kJXAttributeDefault, 10},
                                 {kJXAttributeIdentity, 0},
                                 {kJXAttributeMin, 0},
                                 {kJXAttributeSliderMin, 0},
                                 {kJXAttributeSliderMax, 100}});
  return MRDictionary::dictionaryWithPairs({{S("inputRadius").get(), radius.get()}});
}

// True for radii under 3.4, for which outputImage builds one plan instead of two. The radius is
// widened from float, and the float nearest 3.4 is slightly above the double 3.4, so a radius set
// to 3.4 already counts as not under it.
bool JXGaussianBlur::needsV1Large() const {
  return 3.4 > static_cast<double>(filter_support::floatOf(inputRadius.get()));
}

// The tests run from the narrowest case to the widest, and each relies on the ones before it. With
// version 1 and the switches at their defaults, a radius of 0.1 returns the input, 0.3 takes the 3
// by 3 pass, 2 gives a single plan and 10 gives a switch image with two plans.
MRObject* JXGaussianBlur::outputImage() {
  // A NaN or infinite radius has no plan (its reductions never end).
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // A nil radius counts as 0 and so ends at the identity test below.
  const double r = inputRadius ? inputRadius->doubleValue() : 0;
  // Identity: radii up to 0.16 leave every pixel as it is.
  if (r <= 0.16) return filter_support::autoreleased(inputImage);
  // Placed after the identity test, so version 0 also returns the input for radii up to 0.16.
  if (filterVersion == 0) return outputImageV0();
  if (tinyBlur.get() != 0 && (inputRadius ? inputRadius->doubleValue() : 0) <= 0.5) return outputImageV1Tiny();
  if (disableSwitch.get() == 0 && !needsV1Large()) {
    Ref<JXSwitchImage> choice = JXSwitchImage::switchImage();
    if (!choice) return nullptr;
    // The most general plan first: the engine takes the last child the
    // context can run.
    Ref<JXImage> normal(dynamic_cast<JXImage*>(outputImageV1(false)));
    // Built from the same radius as the first plan; only the argument passed on to planAxis
    // differs.
    Ref<JXImage> large(dynamic_cast<JXImage*>(outputImageV1(true)));
    if (!normal || !large) return nullptr;
    choice->addInputImage(normal.get());
    choice->addInputImage(large.get());
    return filter_support::autoreleased(Ref<JXImage>(choice.get()));
  }
  return outputImageV1(false);
}

// Has a selector of its own and can be called without outputImage, so it repeats the range tests:
// above 0.5 it gives nil, and up to 0.16 the input.
MRObject* JXGaussianBlur::outputImageV1Tiny() {
  const double r = inputRadius ? inputRadius->doubleValue() : 0;
  if (r > 0.5) return nullptr;
  if (r <= 0.16) return filter_support::autoreleased(inputImage);
  // Comparisons with NaN are false, so a NaN gets past both tests above and is stopped here;
  // positive infinity has already returned nil.
  if (!std::isfinite(r)) return filter_support::autoreleased(inputImage);
  // The planner takes a variance, the square of the radius: 0.5 becomes 0.25.
  const gaussian_planning::NarrowPass pass = gaussian_planning::narrowBlurParameters_v1(static_cast<float>(r * r));
  Ref<JXSampler> s = sampler(inputImage.get(), kJXSamplerFilterLinear);
  // A read at one corner is the product of a horizontal and a vertical read of equal weight, hence
  // the square. A weight of 0.5 per side gives 0.25 per corner, and the four corners add up to 1.
  Ref<JXVector> cw = JXVector::vectorWithX(pass.centre, pass.weights[0] * pass.weights[0]);
  Ref<JXFilterShape> definition = scaledAndInset(s.get(), 1, 1, -1, -1);
  // In the terms of regionOf, -1 asks for one more pixel on each side, the same growth as in the
  // definition above.
  Ref<JXVector> info = JXVector::vectorWithX(-1, -1);
  return filter_support::autoreleased(apply(JXFilterKernelFromSource(kBlur3x3, &blur3x3Slot),
                                            {s.get(), cw.get(), S(kJXApplyOptionDefinition).get(),
                                             static_cast<MRObject*>(definition.get()),
                                             S(kJXApplyOptionUserInfo).get(), info.get(), nullptr}));
}

// Builds the chain by replacing img with the output of each pass, so every step samples the result
// of the one before. The order is fixed by the plan: the narrow passes have their variance stated
// for the reduced image, so they must follow the reductions and precede the upsampling.
MRObject* JXGaussianBlur::outputImageV1(bool large) {
  const float radius = filter_support::floatOf(inputRadius.get());
  // No plan for a NaN or infinite radius: the reductions would never end.
  if (!std::isfinite(static_cast<double>(radius) * radius)) return filter_support::autoreleased(inputImage);
  // One plan serves both axes, which keeps the blur equally strong in both directions.
  const gaussian_blur::AxisPlan plan = gaussian_blur::planAxis(radius, large);
  Ref<JXImage> img = inputImage;
  const MRSelector region = MR_SELECTOR("regionOf:destRect:userInfo:");

  // One reduction along an axis by factor f with the given pass.
  auto reduce = [&](bool horizontal, int f, const gaussian_planning::ReductionPass& pass) {
    Ref<JXSampler> s = sampler(img.get(), kJXSamplerFilterLinear);
    const int pairs = f == 4 ? 6 : 3;
    // Counted in reduced pixels, as scaledAndInset insets after scaling: 4 pixels after a
    // reduction by 4 span 16 of the source, and 3 after a reduction by 2 span 6.
    const int grow = f == 4 ? -4 : -3;
    Ref<JXVector> o[6];
    // The kernel adds these after multiplying destCoord by the scale, so they count pixels of the
    // image before this reduction.
    for (int k = 0; k < pairs; k++) o[k] = along(horizontal, pass.offsets[k]);
    Ref<JXVector> w = JXVector::vectorWithX(pass.weights[0], pass.weights[1], pass.weights[2], pass.weights[3]);
    // Serves both as the kernel's scale and as the userInfo for regionOf. The 1 on the other axis
    // leaves that axis unchanged, and being positive it also marks the pass as a reduction there.
    Ref<JXVector> scale = horizontal ? JXVector::vectorWithX(f, 1) : JXVector::vectorWithX(1, f);
    Ref<JXFilterShape> definition = horizontal ? scaledAndInset(s.get(), 1.0 / f, 1, grow, 0)
                                               : scaledAndInset(s.get(), 1, 1.0 / f, 0, grow);
    MRObject* def = definition.get();
    if (f == 4) {
      // The fourth component only fills the vec4.
      Ref<JXVector> v = JXVector::vectorWithX(pass.weights[4], pass.weights[5], pass.weights[6], 0);
      img = apply(JXFilterKernelFromSource(kReduction4, &reduction4Slot),
                  {s.get(), o[0].get(), o[1].get(), o[2].get(), o[3].get(), o[4].get(), o[5].get(), w.get(), v.get(),
                   scale.get(), S(kJXApplyOptionDefinition).get(), def, S(kJXApplyOptionUserInfo).get(),
                   scale.get(), nullptr},
                  region);
    } else {
      img = apply(JXFilterKernelFromSource(kReduction2, &reduction2Slot),
                  {s.get(), o[0].get(), o[1].get(), o[2].get(), w.get(), scale.get(),
                   S(kJXApplyOptionDefinition).get(), def, S(kJXApplyOptionUserInfo).get(), scale.get(), nullptr},
                  region);
    }
  };

  // Horizontal and vertical reductions alternate, by 4 first.
  if (plan.reductionsBy4 > 0) {
    // The parameters depend on a constant alone, so they are worked out once and reused for both
    // axes of each round.
    const gaussian_planning::ReductionPass by4 =
        gaussian_planning::downsampleBlurParametersLarge_v1(gaussian_blur::kReduction4Sigma);
    for (int32_t i = 0; i < plan.reductionsBy4; i++) {
      reduce(true, 4, by4);
      reduce(false, 4, by4);
    }
  }
  if (plan.reductionsBy2 > 0) {
    const gaussian_planning::ReductionPass by2 =
        gaussian_planning::downsampleBlurParameters_v1(gaussian_blur::kReduction2Sigma);
    for (int32_t i = 0; i < plan.reductionsBy2; i++) {
      reduce(true, 2, by2);
      reduce(false, 2, by2);
    }
  }

  // Runs the planned number of equal passes along one axis. Variances add under repeated
  // convolution, so three passes of variance 4 blur like one of variance 12.
  auto narrow = [&](bool horizontal) {
    if (plan.passes == 0) return;
    const double cutoff = gaussian_blur::kPassMassCutoff;
    const gaussian_planning::NarrowPass pass =
        plan.wide ? gaussian_planning::narrowBlurParametersLarge_v1(plan.passVariance, cutoff)
                  : gaussian_planning::narrowBlurParameters_v1(plan.passVariance, cutoff);
    const int h = pass.halfWidth;
    // Any half-width other than 9, 7 or 5 takes the 7-pixel kernel, so the planner must not return
    // one that needs a longer reach.
    JXKernel* kernel = h == 9   ? JXFilterKernelFromSource(kBlur19, &blur19Slot)
                       : h == 7 ? JXFilterKernelFromSource(kBlur15, &blur15Slot)
                       : h == 5 ? JXFilterKernelFromSource(kBlur11, &blur11Slot)
                                : JXFilterKernelFromSource(kBlur7, &blur7Slot);
    Ref<JXVector> c = along(horizontal, pass.centre);
    Ref<JXVector> o[4];
    for (int k = 0; k < 4; k++) o[k] = along(horizontal, pass.offsets[k]);
    Ref<JXVector> w = JXVector::vectorWithX(pass.weights[0], pass.weights[1], pass.weights[2], pass.weights[3]);
    // Only the 19-pixel kernel takes this fifth weight and the fourth offset o[3]; the shorter
    // kernels get neither.
    Ref<JXVector> v4 = JXVector::vectorWithX(pass.weights[4], 0, 0, 0);
    // Negative on purpose: regionOf subtracts twice the value from the size, so -9 widens a
    // request of 100 pixels to 118.
    Ref<JXVector> info = horizontal ? JXVector::vectorWithX(-h, 0) : JXVector::vectorWithX(0, -h);
    // The sampler and the definition are made anew in each round because img has changed, and the
    // domain grows by h again. A pass that yields no image ends the loop.
    for (int32_t i = 0; i < plan.passes && img; i++) {
      Ref<JXSampler> s = sampler(img.get(), kJXSamplerFilterLinear);
      Ref<JXFilterShape> definition =
          horizontal ? scaledAndInset(s.get(), 1, 1, -h, 0) : scaledAndInset(s.get(), 1, 1, 0, -h);
      MRObject* def = definition.get();
      // The list must follow the parameter order of the chosen kernel, and this one has two
      // parameters more than the others.
      if (h == 9)
        img = apply(kernel, {s.get(), c.get(), o[0].get(), o[1].get(), o[2].get(), o[3].get(), w.get(), v4.get(),
                             S(kJXApplyOptionDefinition).get(), def, S(kJXApplyOptionUserInfo).get(), info.get(),
                             nullptr},
                    region);
      else
        img = apply(kernel, {s.get(), c.get(), o[0].get(), o[1].get(), o[2].get(), w.get(),
                             S(kJXApplyOptionDefinition).get(), def, S(kJXApplyOptionUserInfo).get(), info.get(),
                             nullptr},
                    region);
    }
  };
  // The horizontal passes all finish before the first vertical one; a two-dimensional Gaussian is
  // the product of two one-dimensional ones, so the axes can be handled separately.
  narrow(true);
  narrow(false);

  // The scale has to equal the product of the reductions made above for the result to line up with
  // the input: one by 4 and one by 2 need 8. At scale 1 there is nothing to enlarge.
  if (plan.scale > 1 && img) {
    const double sx = plan.scale, sy = plan.scale;
    const MRSelector upsampleRegion = MR_SELECTOR("cubicUpsamplerRegionOf:destRect:userInfo:");
    Ref<JXSampler> s = sampler(img.get(), kJXSamplerFilterNearest);
    // Passed twice, as the kernel's step through the source and as the userInfo, where a positive
    // value means the horizontal axis.
    Ref<MRNumber> fx = MRNumber::numberWithFloat(static_cast<float>(1 / sx));
    // No inset here: the growth added by the earlier passes is already part of the definition and
    // is scaled along with it.
    Ref<JXFilterShape> definition = scaledAndInset(s.get(), sx, 1, 0, 0);
    img = apply(JXFilterKernelFromSource(kUpsampleH, &upsampleHSlot),
                {s.get(), fx.get(), S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(definition.get()),
                 S(kJXApplyOptionUserInfo).get(), fx.get(), nullptr},
                upsampleRegion);
    // The previous sampler still reads the image before the horizontal enlargement, so the
    // vertical pass needs a new one.
    s = sampler(img.get(), kJXSamplerFilterNearest);
    Ref<MRNumber> fy = MRNumber::numberWithFloat(static_cast<float>(1 / sy));
    // The sign tells cubicUpsamplerRegionOf that the axis is vertical. The kernel needs the
    // positive step, so the two values are kept in separate numbers.
    Ref<MRNumber> direction = MRNumber::numberWithFloat(-static_cast<float>(1 / sy));
    definition = scaledAndInset(s.get(), 1, sy, 0, 0);
    img = apply(JXFilterKernelFromSource(kUpsampleV, &upsampleVSlot),
                {s.get(), fy.get(), S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(definition.get()),
                 S(kJXApplyOptionUserInfo).get(), direction.get(), nullptr},
                upsampleRegion);
  }
  return filter_support::autoreleased(img);
}

// Tells which part of a pass's input is needed to draw r, from the userInfo the pass was given. If
// that is nil or not a vector, X and Y are 0 and r comes back unchanged.
DXRect JXGaussianBlur::regionOf(int32_t, DXRect r, MRObject* userInfo) {
  const auto* v = dynamic_cast<const JXVector*>(userInfo);
  const double X = v ? static_cast<float>(v->X()) : 0, Y = v ? static_cast<float>(v->Y()) : 0;
  // Both positive means a reduction: r is scaled up to source pixels and gets a margin of 5 ×
  // (factor - 1) on each side. For X = 4, a span from 10 with width 20 becomes 40 to 120 plus 15
  // on each side, so it starts at 25 with width 110.
  if (X > 0 && Y > 0)
    return DXRectMake(r.origin.x * X - 5 * (X - 1), r.origin.y * Y - 5 * (Y - 1), r.size.width * X + 10 * (X - 1),
                      r.size.height * Y + 10 * (Y - 1));
  // A narrow pass holds minus its half-width on one axis and 0 on the other. With X = -9, a span
  // from 10 with width 20 starts at 1 with width 38.
  return DXRectMake(r.origin.x + X, r.origin.y + Y, r.size.width - 2 * X, r.size.height - 2 * Y);
}

// Maps r back to the smaller image along the one axis that the sign selects. The spline reads
// pixel centres at most 2 source pixels from the mapped point, which the margin of 4 on each side
// covers. With f = 0.25, a span from 40 with width 80 becomes 10 to 30 and then 6 to 34.
DXRect JXGaussianBlur::cubicUpsamplerRegionOf(int32_t, DXRect r, MRObject* userInfo) {
  const auto* n = dynamic_cast<const MRNumber*>(userInfo);
  const double f = n ? static_cast<double>(n->floatValue()) : 0;
  if (f > 0) return DXRectMake(r.origin.x * f - 4, r.origin.y, r.size.width * f + 8, r.size.height);
  // The vertical pass stores its step negated; turning the sign back gives the same arithmetic on
  // y and the height.
  const double g = -f;
  return DXRectMake(r.origin.x, r.origin.y * g - 4, r.size.width, r.size.height * g + 8);
}
