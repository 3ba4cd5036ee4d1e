// The blend and brightness-contrast filters: their numbers and domains
// through the apply recorder, and pixels against double-precision
// references of their rules.

#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "tests/uibundle/filters/generator_test_support.h"
#include "uibundle/filters/brightness_contrast.h"

namespace {

using namespace generator_test;

// The factor is k = 4^contrast and the offset is brightness + (1 - k) / 2, which keeps mid grey
// fixed when brightness is 0. For contrast 1, k is 4 and the offset 0.25 - 1.5 = -1.25; mid grey
// becomes 0.5 * 4 - 1.25 = 0.75, just the brightness added.
TEST(JXAdjustBrightnessContrast, FactorAndOffset) {
  Picture img = picture(4, 4, [](double, double) { return Pixel{0.5, 0.5, 0.5, 1}; });
  struct Case {
    double contrast, k, offsetFromBrightness;
  };
  for (const Case c : {Case{1, 4, -1.5}, Case{-1, 0.25, 0.375}, Case{0.5, 2, -0.5}}) {
    SCOPED_TRACE(c.contrast);
    Ref<MRNumber> contrast = num(c.contrast), brightness = num(0.25);
    Ref<JXFilter> f = make("JXAdjustBrightnessContrast", {{"inputImage", img.image.get()},
                                                           {"inputBrightness", brightness.get()},
                                                           {"inputContrast", contrast.get()}});
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    EXPECT_EQ(out.last().kernelName, "adjustBrightnessContrast");
    // Compared as floats, because the numbers are worked out in single precision.
    EXPECT_FLOAT_EQ(static_cast<float>(number(out.last(), 1)), static_cast<float>(c.k));
    EXPECT_FLOAT_EQ(static_cast<float>(number(out.last(), 2)), static_cast<float>(0.25 + c.offsetFromBrightness));
    // The result covers exactly the input image; the filter does not grow it.
    expectRect(definitionExtent(out.last()), 0, 0, 4, 4);
  }
  // Unset inputs read 0: k = 1, o = 0, and the kernel still runs.
  Output out = read(make("JXAdjustBrightnessContrast", {{"inputImage", img.image.get()}}).get());
  ASSERT_EQ(out.applications.size(), 1u);
  EXPECT_EQ(number(out.last(), 1), 1);
  EXPECT_EQ(number(out.last(), 2), 0);
}

TEST(JXAdjustBrightnessContrastPixels, EachValueTimesKPlusO) {
  Picture img = picture(8, 8, [](double x, double y) {
    // Alpha starts at 0.25 and never reaches 0, so the reference below can divide by it. Each
    // colour stays at or under alpha, as premultiplied values must.
    const double a = 0.25 + x / 16;
    return Pixel{a * y / 8, a * (1 - y / 8), a * 0.5, a};
  });
  Ref<MRNumber> contrast = num(0.4), brightness = num(-0.1);
  Ref<JXFilter> f = make("JXAdjustBrightnessContrast",
                         {{"inputImage", img.image.get()}, {"inputBrightness", brightness.get()}, {"inputContrast", contrast.get()}});
  float k = 0, o = 0;
  // Takes k and o from the filter's own helper, so this test judges the rule applied to each
  // pixel; the numbers themselves are pinned by the test above. Here k is about 1.741 and o about
  // -0.471.
  generator_support::brightnessContrastNumbers(-0.1f, 0.4f, &k, &o);
  EXPECT_LE(worstError(render(read(f.get()).image(), 8, 8),
                       [&](double x, double y) {
                         const Pixel p = img.at(static_cast<int>(x), static_cast<int>(y));
                         Pixel out{0, 0, 0, p[3]};
                         // The rule works on the plain colour: divide by alpha, scale, clamp,
                         // multiply back. A plain 0.5 becomes 0.4, while 0.2 falls below zero and
                         // is clamped to 0. Alpha passes through.
                         for (int c = 0; c < 3; c++) out[c] = std::clamp(p[c] / p[3] * k + o, 0.0, 1.0) * p[3];
                         return out;
                       }),
            0.5);
}

TEST(JXBlendModes, BackgroundFirstOverTheUnionOfBothImages) {
  Picture fg = picture(10, 10, [](double, double) { return Pixel{1, 0, 0, 1}; });
  Picture bgSource = picture(10, 10, [](double, double) { return Pixel{0, 0, 1, 1}; });
  // The shift gives the two images different extents, which is how the checks below tell which
  // sampler comes first.
  Ref<JXImage> bg = bgSource.image->imageByApplyingTransform(DXAffineTransformMakeTranslation(5, 5));
  Ref<MRNumber> opacity = num(0.5);
  for (const auto& [name, kernel] : {std::pair{"JXGelBlendMode", "gelOpacity"}, std::pair{"JXDarkerBlendMode", "darkerOpacity"},
                                     std::pair{"JXBurnBlendMode", "burnOpacity"}}) {
    SCOPED_TRACE(name);
    Ref<JXFilter> f = make(name, {{"inputImage", fg.image.get()}, {"inputBackgroundImage", bg.get()},
                                  {"inputOpacity", opacity.get()}});
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    const JXFilterApplication& a = out.last();
    EXPECT_EQ(a.kernelName, kernel);
    ASSERT_EQ(a.arguments.size(), 3u);
    expectRect(sampler(a, 0)->extent(), 5, 5, 10, 10);
    expectRect(sampler(a, 1)->extent(), 0, 0, 10, 10);
    // Compares pointers: the very number object set on the filter must reach the kernel.
    EXPECT_EQ(a.arguments[2].get(), opacity.get());
    // The union of 0 to 10 and 5 to 15 on both axes.
    expectRect(definitionExtent(a), 0, 0, 15, 15);
  }
}

using Rule = std::function<double(double cb, double cs)>;

TEST(JXBlendModesPixels, EachRuleCompositedAndMixedByTheOpacity) {
  // Premultiplied colours over varied alpha: the image over the background.
  Picture fg = picture(8, 8, [](double x, double y) {
    // The image's alpha varies by column and the background's by row, so the pixels cover many
    // pairs of coverages. Both stay above 0 and below 1, which keeps the divisions below defined.
    const double a = 0.3 + x / 12;
    return Pixel{a * (y / 8), a * 0.5, a * (1 - x / 8), a};
  });
  Picture bg = picture(8, 8, [](double x, double y) {
    const double a = 0.4 + y / 14;
    return Pixel{a * 0.7, a * (x / 8), a * 0.2, a};
  });
  // Over a white background this returns the source, over black its square; 0.5 on 0.5 gives 0.5 *
  // (0.5 + 0.25) = 0.375.
  const Rule gel = [](double cb, double cs) { return cs * (cb + cs * (1 - cb)); };
  const Rule darker = [](double cb, double cs) { return std::min(cb, cs); };
  const Rule burn = [](double cb, double cs) {
    // Tested first so that a white background stays white even under a black source. Otherwise 0.7
    // under 0.5 gives 1 - 0.3 / 0.5 = 0.4, and the 1e-6 keeps a zero source from dividing by zero.
    if (cb >= 1) return 1.0;
    return std::clamp(1 - (1 - cb) / std::max(cs, 1e-6), 0.0, 1.0);
  };
  Ref<MRNumber> opacity = num(0.7);
  for (const auto& [name, blendRule] : {std::pair{"JXGelBlendMode", gel}, std::pair{"JXDarkerBlendMode", darker},
                                        std::pair{"JXBurnBlendMode", burn}}) {
    SCOPED_TRACE(name);
    // A named copy, because before C++20 a lambda cannot capture a structured binding.
    const Rule rule = blendRule;
    Ref<JXFilter> f = make(name, {{"inputImage", fg.image.get()}, {"inputBackgroundImage", bg.image.get()},
                                  {"inputOpacity", opacity.get()}});
    EXPECT_LE(worstError(render(read(f.get()).image(), 8, 8),
                         [&](double x, double y) {
                           const Pixel s = fg.at(static_cast<int>(x), static_cast<int>(y));
                           const Pixel b = bg.at(static_cast<int>(x), static_cast<int>(y));
                           Pixel out;
                           for (int c = 0; c < 3; c++) {
                             // The rules take plain colours, so both sides are divided by their
                             // alpha first.
                             const double m = rule(b[c] / b[3], s[c] / s[3]);
                             // Three parts: the image where the background is absent, the
                             // background where the image is absent, and the blended colour where
                             // both cover. The first two are already premultiplied; the third gets
                             // its weight from both alphas.
                             const double combined = (1 - b[3]) * s[c] + (1 - s[3]) * b[c] + s[3] * b[3] * m;
                             // Opacity fades from the untouched background to the full composite.
                             // The 0.7 repeats the opacity set above, and the two must change
                             // together.
                             out[c] = b[c] + (combined - b[c]) * 0.7;
                           }
                           // With both alphas 0.5 the union is 0.75, and the opacity brings the
                           // result to 0.5 + 0.25 * 0.7 = 0.675.
                           const double alpha = s[3] + b[3] - s[3] * b[3];
                           out[3] = b[3] + (alpha - b[3]) * 0.7;
                           return out;
                         }),
              0.5);
  }
}

}  // namespace
