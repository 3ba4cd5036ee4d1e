// JXBlendWithMask and JXMixOver: the shortcut, argument orders, modes and
// domains through the apply recorder, the attribute listed without an
// input, and the kernels against double-precision references.

#include "filters/processing/colour/jx_blend_with_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "helvin/JXFilterKeys.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

// Gives equally sized images different extents, so that a recorded sampler can be traced back to
// its image.
Ref<JXImage> moved(JXImage* image, double dx, double dy) {
  return image->imageByApplyingTransform(DXAffineTransformMakeTranslation(dx, dy));
}

// An argument that is not a sampler gives a rectangle that matches none of the expected ones, so
// the check fails without a null pointer being read.
DXRect samplerExtent(const Ref<MRObject>& argument) {
  auto* sampler = dynamic_cast<JXSampler*>(argument.get());
  return sampler ? sampler->definition()->extent() : DXRectMake(-1, -1, -1, -1);
}

// One object as foreground and background is returned itself without a
// look at the mask, nil or not; nothing is applied.
TEST(JXBlendWithMask, SameForegroundAndBackgroundIsTheResult) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(4, 4), mask = api_test::image(2, 2);
  for (JXImage* m : {mask.get(), static_cast<JXImage*>(nullptr)}) {
    Ref<JXFilter> f = filter_test::make(
        "JXBlendWithMask", {{"inputImage", image.get()}, {"inputBackgroundImage", image.get()}, {"inputMaskImage", m}});
    JXFilterApplyRecorder recorder;
    // Compares pointers, not contents: the very object passed in must come back, not an equal
    // copy.
    EXPECT_EQ(f->valueForKey(S("outputImage").get()).get(), image.get());
    EXPECT_TRUE(recorder.applications().empty());
  }
  // Both images are left unset and so count as the same object, nil. The result is nil, and no
  // exception is raised although a mask is present.
  Ref<JXFilter> none = filter_test::make("JXBlendWithMask", {{"inputMaskImage", mask.get()}});
  EXPECT_FALSE(none->valueForKey(S("outputImage").get()));
}

// B, F, M in this order; the domain is the background's united with the
// overlap of foreground and mask.
TEST(JXBlendWithMask, ArgumentsAndDomain) {
  MRAutoreleasePool pool;
  // The three extents are all different, so the recorded samplers reveal their order. The result
  // reaches from x = 5, where the overlap begins, to 30 + 4 = 34, hence a width of 29, and from y
  // = 0 to 34. Had the mask been ignored, it would start at x = 0.
  Ref<JXImage> fg = api_test::image(10, 10);
  Ref<JXImage> mask = moved(api_test::image(10, 10).get(), 5, 0);
  Ref<JXImage> bg = moved(api_test::image(4, 4).get(), 30, 30);
  Ref<JXFilter> f = filter_test::make(
      "JXBlendWithMask", {{"inputImage", fg.get()}, {"inputBackgroundImage", bg.get()}, {"inputMaskImage", mask.get()}});
  JXFilterApplyRecorder recorder;
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  ASSERT_EQ(recorder.applications().size(), 1u);
  const JXFilterApplication& a = recorder.applications()[0];
  EXPECT_EQ(a.kernelName, "blendWithMask");
  ASSERT_EQ(a.arguments.size(), 3u);
  EXPECT_TRUE(DXRectEqualToRect(samplerExtent(a.arguments[0]), DXRectMake(30, 30, 4, 4)));
  EXPECT_TRUE(DXRectEqualToRect(samplerExtent(a.arguments[1]), DXRectMake(0, 0, 10, 10)));
  EXPECT_TRUE(DXRectEqualToRect(samplerExtent(a.arguments[2]), DXRectMake(5, 0, 10, 10)));
  EXPECT_EQ(a.options->count(), 1u);
  // The overlap (5, 0, 5, 10) united with the background (30, 30, 4, 4).
  EXPECT_TRUE(DXRectEqualToRect(static_cast<JXImage*>(out.get())->extent(), DXRectMake(5, 0, 29, 34)));
  // A missing mask is a nil sampler, which the kernel refuses.
  f->setValue_forKey(nullptr, S("inputMaskImage").get());
  // The filter keeps its other inputs. Since foreground and background are different objects, the
  // shortcut does not apply and the nil mask reaches the kernel.
  try {
    f->valueForKey(S("outputImage").get());
    ADD_FAILURE() << "applied without a mask";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), "JXKernelNilArgument");
  }
}

// "under" applies mixUnder (B, F, I), "over" mixOver (B, I, F), anything
// else, "Over" and nil included, mix (B, F, I); the domain unites all
// three.
TEST(JXMixOver, ModesAndArgumentOrders) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(3, 3);
  Ref<JXImage> bg = moved(api_test::image(4, 4).get(), 10, 0);
  Ref<JXImage> filtered = moved(api_test::image(5, 5).get(), 0, 20);
  // Each extent identifies one image, and the cases below spell out the expected argument order
  // with them.
  const DXRect ie = DXRectMake(0, 0, 3, 3), be = DXRectMake(10, 0, 4, 4), fe = DXRectMake(0, 20, 5, 5);
  const struct {
    // The mode is matched exactly, so "Over" with a capital falls through to mix.
    const char* mode;
    const char* kernel;
    DXRect order[3];
  } cases[] = {{"under", "mixUnder", {be, fe, ie}}, {"over", "mixOver", {be, ie, fe}}, {"Over", "mix", {be, fe, ie}},
               {"mix", "mix", {be, fe, ie}},        {nullptr, "mix", {be, fe, ie}}};
  for (const auto& c : cases) {
    Ref<JXFilter> f = filter_test::make(
        "JXMixOver",
        {{"inputImage", image.get()}, {"inputBackgroundImage", bg.get()}, {"inputFilteredImage", filtered.get()}});
    // Nil has to be set explicitly. The filter starts with the default "over", so leaving the key
    // alone in the nil case would apply mixOver instead of mix.
    f->setValue_forKey(c.mode ? S(c.mode).get() : nullptr, S("inputMode").get());
    JXFilterApplyRecorder recorder;
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    ASSERT_EQ(recorder.applications().size(), 1u);
    const JXFilterApplication& a = recorder.applications()[0];
    EXPECT_EQ(a.kernelName, c.kernel) << (c.mode ? c.mode : "nil");
    ASSERT_EQ(a.arguments.size(), 3u);
    // mix and mixUnder take their arguments in the same order, so these checks tell only mixOver
    // apart; the kernel name above separates the other two.
    for (int k = 0; k < 3; k++) EXPECT_TRUE(DXRectEqualToRect(samplerExtent(a.arguments[k]), c.order[k])) << k;
    EXPECT_EQ(a.options->count(), 1u);
    // The union reaches x = 10 + 4 = 14 through the background and y = 20 + 5 = 25 through the
    // filtered image.
    const DXRect e = static_cast<JXImage*>(out.get())->extent();
    EXPECT_TRUE(DXRectEqualToRect(e, DXRectMake(0, 0, 14, 25))) << e.origin.x << " " << e.origin.y << " " << e.size.width << " " << e.size.height;
  }
}

// The defaults set "over"; "inputScale" is listed with its default 10 and
// minimum 1 but is no input: setDefaults leaves it and setting it fails.
TEST(JXMixOver, AttributesListAScaleThatIsNoInput) {
  MRAutoreleasePool pool;
  Ref<JXFilter> f = filter_test::make("JXMixOver", {});
  // No mode was passed to make, so the value read here is the filter's default.
  auto* mode = dynamic_cast<MRString*>(f->valueForKey(S("inputMode").get()).get());
  ASSERT_NE(mode, nullptr);
  EXPECT_TRUE(mode->isEqualToString(S("over").get()));
  auto* scale = dynamic_cast<MRDictionary*>(f->attributes()->objectForKey(S("inputScale").get()));
  ASSERT_NE(scale, nullptr);
  auto* def = dynamic_cast<MRNumber*>(scale->objectForKey(S(kJXAttributeDefault).get()));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->floatValue(), 10.0f);
  auto* type = dynamic_cast<MRString*>(scale->objectForKey(S(kJXAttributeType).get()));
  ASSERT_NE(type, nullptr);
  EXPECT_TRUE(type->isEqualToString(S(kJXAttributeTypeScalar).get()));
  // The value passed is the listed default itself, so the exception can only be about the key. A
  // key's presence in the attributes therefore does not mean that it can be set.
  EXPECT_THROW(f->setValue_forKey(def, S("inputScale").get()), MRException);
}

using Rule = std::function<void(const double b[4], const double f[4], const double i[4], double o[4])>;

// The kernels against their references on three patterns: 8-bit output
// within 2 levels, float output within 1e-4.
TEST(JXBlendWithMaskPixels, KernelsMatchReferences) {
  MRAutoreleasePool pool;
  const int w = 15, h = 9;
  filter_test::Pattern p0 = filter_test::pattern(w, h, false, 1), p1 = filter_test::pattern(w, h, false, 6),
                       p2 = filter_test::pattern(w, h, false, 11);
  // Luma of the mask's premultiplied colour, so a transparent mask pixel weighs 0 whatever colour
  // it stood for. The first rule captures this function by reference, so it must outlive the
  // table.
  auto luma = [](const double c[4]) { return std::clamp(0.2125 * c[0] + 0.7154 * c[1] + 0.0721 * c[2], 0.0, 1.0); };
  const struct {
    const char* filter;
    // Null for JXBlendWithMask, which is built below without the inputMode key.
    const char* mode;
    // The background comes first here, unlike in the blend mode references, where the foreground
    // does.
    Rule rule;  // premultiplied background, foreground or filtered, image or mask
  } cases[] = {
      {"JXBlendWithMask", nullptr,
       [&](const double b[4], const double f[4], const double m[4], double o[4]) {
         // Interpolates all four channels, alpha included: weight 0 gives the background and
         // weight 1 the foreground. With b = 0.2, f = 0.6 and a luma of 0.25 the result is 0.3.
         for (int c = 0; c < 4; c++) o[c] = b[c] + (f[c] - b[c]) * luma(m);
       }},
      {"JXMixOver", "mix",
       [](const double b[4], const double f[4], const double i[4], double o[4]) {
         // The image contributes only its alpha, as the weight between background and filtered
         // image; its colours do not appear in the result.
         for (int c = 0; c < 4; c++) o[c] = f[c] * i[3] + b[c] * (1 - i[3]);
       }},
      {"JXMixOver", "over",
       [](const double b[4], const double f[4], const double i[4], double o[4]) {
         double t[4];
         // The filtered image goes over the image, and that result over the background. Two loops
         // are needed because the second reads t[3], the combined alpha, for every channel, and
         // the first computes it last.
         for (int c = 0; c < 4; c++) t[c] = f[c] + i[c] * (1 - f[3]);
         for (int c = 0; c < 4; c++) o[c] = t[c] + b[c] * (1 - t[3]);
       }},
      {"JXMixOver", "under",
       [](const double b[4], const double f[4], const double i[4], double o[4]) {
         double t[4];
         // The same two steps with image and filtered image exchanged. Where both are opaque,
         // "under" shows the image and "over" the filtered image.
         for (int c = 0; c < 4; c++) t[c] = i[c] + f[c] * (1 - i[3]);
         for (int c = 0; c < 4; c++) o[c] = t[c] + b[c] * (1 - t[3]);
       }},
  };
  // The rules see p0, p1 and p2 in that order for both filters, but the keys differ: inputImage is
  // p1 for JXBlendWithMask and p2 for JXMixOver.
  for (const auto& c : cases) {
    // Background p0, foreground (or filtered image) p1, mask (or image) p2.
    Ref<JXFilter> f = std::string(c.filter) == "JXBlendWithMask"
                          ? filter_test::make(c.filter, {{"inputBackgroundImage", p0.image.get()},
                                                         {"inputImage", p1.image.get()},
                                                         {"inputMaskImage", p2.image.get()}})
                          : filter_test::make(c.filter, {{"inputBackgroundImage", p0.image.get()},
                                                         {"inputFilteredImage", p1.image.get()},
                                                         {"inputImage", p2.image.get()},
                                                         {"inputMode", S(c.mode).get()}});
    auto* out = dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get());
    ASSERT_NE(out, nullptr);
    const std::vector<uint8_t> bytes = filter_test::render(out, w, h);
    const std::vector<float> floats = filter_test::renderFloat(out, w, h);
    ASSERT_FALSE(bytes.empty());
    int worst8 = 0;
    double worstF = 0;
    for (int k = 0; k < w * h; k++) {
      double b[4], x[4], y[4], o[4];
      for (int ch = 0; ch < 4; ch++)
        b[ch] = p0.bytes[k * 4 + ch] / 255.0, x[ch] = p1.bytes[k * 4 + ch] / 255.0, y[ch] = p2.bytes[k * 4 + ch] / 255.0;
      c.rule(b, x, y, o);
      for (int ch = 0; ch < 4; ch++) {
        // The byte error is rounded to whole levels, so anything below 2.5 passes. The float error
        // on the next line is taken against the unclamped reference.
        worst8 = std::max(worst8, int(std::lround(std::fabs(bytes[k * 4 + ch] - std::clamp(o[ch], 0.0, 1.0) * 255))));
        worstF = std::max(worstF, std::fabs(floats[k * 4 + ch] - o[ch]));
      }
    }
    EXPECT_LE(worst8, 2) << c.filter << " " << (c.mode ? c.mode : "");
    EXPECT_LE(worstF, 1e-4) << c.filter << " " << (c.mode ? c.mode : "");
  }
}

}  // namespace
