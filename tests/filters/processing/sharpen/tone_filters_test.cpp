/*
 * Checks three tone filters in two ways: by the kernel passes and arguments recorded while
 * outputImage is evaluated, and by rendering the result and comparing its pixels with formulas
 * worked in double precision. Each test makes a filter over a small image, sets its inputs by key
 * and then reads outputImage. The recorded checks catch a wrong pass list or parameter, the pixel
 * checks wrong arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "tests/filters/processing/sharpen/sharpen_test_support.h"

using namespace sharpen_test;

namespace {

TEST(JXToneFilters, HDRKneeParameter) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(8, 8);
  // k is (exp(1 - lo) - 1) / hi. For lo 0.5 and hi 3 that is 0.6487 / 3, about 0.2162; lo 1 makes
  // the numerator zero; hi 0 divides by zero, and the infinity must reach the kernel argument.
  const struct {
    double lo, hi, k;
  } cases[] = {{0.5, 3, (std::exp(0.5) - 1) / 3}, {1, 7, 0}, {0.5, 0, INFINITY}};
  for (const auto& c : cases) {
    blur_test::Run run =
        blur_test::outputOf(make("JXHDRToneMapping", image.get(), {{"inputKneeLow", c.lo}, {"inputKneeHigh", c.hi}}).get());
    ASSERT_EQ(run.kernels, std::vector<std::string>{"hdrToneMapping"});
    JXVector* knee = blur_test::vectorArgument(run.applications[0], 1);
    ASSERT_TRUE(knee);
    EXPECT_DOUBLE_EQ(knee->X(), c.lo);
    // Infinity needs its own check: EXPECT_NEAR would subtract infinity from infinity, get NaN and
    // fail even on the right value.
    if (std::isinf(c.k)) {
      EXPECT_TRUE(std::isinf(knee->Y()));
    } else {
      EXPECT_NEAR(knee->Y(), c.k, 1e-6);
    }
  }
}

TEST(JXToneFilters, CorrectHighlightsRadiusZeroMakesNoBlur) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(8, 8);
  blur_test::Run run = blur_test::outputOf(make("JXCorrectHighlights", image.get(), {{"inputRadius", 0}}).get());
  EXPECT_EQ(run.kernels, std::vector<std::string>{"correctHighlights"});
  // With no radius given the filter's default applies, which has to be large enough to add blur
  // passes ahead of the correction.
  run = blur_test::outputOf(make("JXCorrectHighlights", image.get()).get());
  EXPECT_GT(run.kernels.size(), 1u);  // the Gaussian blur's passes
  EXPECT_EQ(run.kernels.back(), "correctHighlights");
}

// The knee curve and the highlight correction (radius 0: the blur is the
// image itself) against double references.
TEST(JXToneFiltersPixels, MatchTheReferences) {
  MRAutoreleasePool pool;
  const int w = 16, h = 12;
  filter_test::Pattern p = filter_test::pattern(w, h, false);
  const float lo = 0.3f, hi = 0.5f;
  // The slope is narrowed to float before use, so the reference carries the same rounding as a
  // 32-bit kernel argument. Here it is (exp(0.7) - 1) / 0.5, about 2.03.
  const double k = static_cast<float>((std::exp(1 - static_cast<double>(lo)) - 1) / hi);
  Ref<JXFilter> hdr = make("JXHDRToneMapping", p.image.get(), {{"inputKneeLow", lo}, {"inputKneeHigh", hi}});
  EXPECT_LE(filter_test::worstError(p, filter_test::render(blur_test::outputImage(hdr.get()).get(), w, h),
                                    [&](const double in[4], double out[4]) {
                                      // Values up to lo pass unchanged and the logarithm takes
                                      // over above it, meeting the straight part at lo because
                                      // log(1) is 0. An input of 0.5 gives 0.3 + log(1.4055),
                                      // about 0.64.
                                      for (int c = 0; c < 3; c++)
                                        out[c] = in[c] > lo ? lo + std::log(1 + k * (in[c] - lo)) : in[c];
                                      out[3] = in[3];
                                    }),
            2);
  const double width = 0.4, saturation = 0.3;
  Ref<JXFilter> ch = make("JXCorrectHighlights", p.image.get(),
                          {{"inputTonalWidth", width}, {"inputRadius", 0}, {"inputSaturation", saturation}});
  EXPECT_LE(filter_test::worstError(p, filter_test::render(blur_test::outputImage(ch.get()).get(), w, h),
                                    [&](const double in[4], double out[4]) {
                                      const double l = 0.299 * in[0] + 0.587 * in[1] + 0.114 * in[2];
                                      // The highlight range is the top `width` of luma, here from
                                      // 0.6 to 1. A luma of 0.8 gives over 0.2, hw 0.5 and f 0.65,
                                      // so luma drops by 0.1 to 0.7. Below 0.6 hw is 0 and f is 1,
                                      // which leaves the pixel as it was.
                                      const double over = l - (1 - width);
                                      const double hw = std::clamp(over / width, 0.0, 1.0);
                                      const double f = 1 + (saturation - 1) * hw;
                                      for (int c = 0; c < 3; c++) out[c] = l - hw * over + f * (in[c] - l);
                                      out[3] = in[3];
                                    }),
            2);
}

// The first pass converts with the clips; the edge clamp comes from
// JXAffineClamp made by name. Where that filter is not there yet, the
// highlight pass receives nil samplers and raises the nil-argument
// exception, and the rest cannot be checked.
TEST(JXToneFilters, HighlightShadowPlan) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(12, 10, true);
  Ref<JXFilter> f = make("JXHighlightShadow", p.image.get(),
                         {{"inputShadowTonalWidth", 0}, {"inputHighlightTonalWidth", 0}, {"inputBlackClip", 0},
                          {"inputWhiteClip", 0}});
  // The recorder has to exist before outputImage is read, since that read is what applies the
  // kernels.
  JXFilterApplyRecorder recorder;
  Ref<MRObject> out;
  // Stays empty when nothing is thrown. The exception is caught here so that the first pass can
  // still be checked after a later one has raised.
  std::string raised;
  try {
    out = f->valueForKey(S("outputImage").get());
  } catch (const MRException& e) {
    raised = e.name();
  }
  ASSERT_FALSE(recorder.applications().empty());
  EXPECT_EQ(recorder.applications()[0].kernelName, "convertFromRGBToYIQ");
  EXPECT_EQ(recorder.applications()[0].arguments.size(), 3u);
  if (!JXFilter::filterWithName(S("JXAffineClamp").get())) {
    EXPECT_EQ(raised, "JXKernelNilArgument");
    GTEST_SKIP() << "JXAffineClamp is not built yet";
  }
  auto* image = dynamic_cast<JXImage*>(out.get());
  ASSERT_TRUE(image);
  // The clamp extends the edges without end, so the extent is infinite although the input is 12 x
  // 10; the comparison below renders just the input's area.
  EXPECT_TRUE(DXRectIsInfinite(image->extent()));
  // Identity values (amounts 1, widths and clips 0, contrast 1, no
  // correction) give back the input pixels.
  EXPECT_LE(filter_test::worstError(p, filter_test::render(image, 12, 10),
                                    [](const double in[4], double o[4]) { std::copy(in, in + 4, o); }),
            2);
}

}  // namespace
