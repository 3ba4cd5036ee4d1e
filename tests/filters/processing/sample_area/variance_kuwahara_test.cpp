// The variance convolution and the Kuwahara-Nagao filter: their passes as
// the recorder sees them, and pixels against double-precision window
// variances and means.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "filters/processing/sample_area/jx_kuwahara_nagao_filter.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/sample_area/neighbourhood_reference.h"
#include "tests/filters/processing/sample_area/pass_recording.h"

using api_test::S;
using neighbourhood_test::at;
using pass_recording::values;
using Names = std::vector<std::string>;

namespace {

// Returns the raw object, not an image, so callers can tell a nil result from one of another type.
// The means are a separate input and need not be the real window means.
Ref<MRObject> varianceOf(JXImage* image, JXImage* means, double radius) {
  Ref<JXFilter> f = filter_test::make("JXVarianceConvolution", {{"inputImage", image},
                                                                {"inputMeans", means},
                                                                {"inputRadius", MRNumber::numberWithDouble(radius).get()}});
  return f->valueForKey(S("outputImage").get());
}

TEST(JXVarianceConvolution, PassesOfTheWindow) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 6, false);
  {
    // Each block has its own recorder, so the indices into its applications start at 0.
    JXFilterApplyRecorder recorder;
    ASSERT_NE(varianceOf(p.image.get(), p.image.get(), 3).get(), nullptr);
    const auto& apps = recorder.applications();
    ASSERT_EQ(apps.size(), 3u);
    // Three rows of three: the first pass starts the sum, and the later ones each take the running
    // sum and add a row.
    const char* names[] = {"varianceInit_3", "varianceAdd_3", "varianceAdd_3"};
    for (size_t i = 0; i < 3; i++) {
      EXPECT_EQ(apps[i].kernelName, names[i]);
      const size_t o = i == 0 ? 2 : 3;  // after image, means (and sums)
      // The offset is the (column, row) where the pass starts reading: column -1 for all three,
      // rows -1, 0 and 1.
      EXPECT_EQ(values(apps[i].arguments[o].get()), (std::vector<double>{-1, -1.0 + static_cast<double>(i)}));
      // The scale is 1 over the window's area, formed in single precision and then widened so that
      // the exact comparison holds.
      EXPECT_EQ(values(apps[i].arguments[o + 1].get()), (std::vector<double>{static_cast<double>(1.0f / 9.0f)}));
    }
  }
  {
    // Radius 10: rows -5 to 4, each a pass of 9 from x = -5 and one of 1.
    JXFilterApplyRecorder recorder;
    ASSERT_NE(varianceOf(p.image.get(), p.image.get(), 10).get(), nullptr);
    const auto& apps = recorder.applications();
    // Ten rows times two passes.
    ASSERT_EQ(apps.size(), 20u);
    EXPECT_EQ(apps[0].kernelName, "varianceInit_9");
    EXPECT_EQ(apps[1].kernelName, "varianceAdd_1");
    // The pass of 9 covers columns -5 to 3, which leaves column 4 for the pass of 1; the last pass
    // of all sits at column 4 of row 4.
    EXPECT_EQ(values(apps[1].arguments[3].get()), (std::vector<double>{4, -5}));
    EXPECT_EQ(values(apps[19].arguments[3].get()), (std::vector<double>{4, 4}));
  }
  // Below 0.5, nil radius, negative: nil, nothing applied.
  for (double r : {0.4, 0.0, -3.0}) {
    JXFilterApplyRecorder recorder;
    EXPECT_EQ(varianceOf(p.image.get(), p.image.get(), r).get(), nullptr) << r;
    EXPECT_TRUE(recorder.applications().empty()) << r;
  }
}

// A huge radius is held to the limit instead of chaining a pass per 9
// pixels of every row (10^7 passes at 10^4).
TEST(JXVarianceConvolution, HugeRadiusIsHeldToTheLimit) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(4, 4, false);
  JXFilterApplyRecorder recorder;
  EXPECT_NE(varianceOf(p.image.get(), p.image.get(), 1e4).get(), nullptr);
  // The count is that of a window 290 wide: each of the 290 rows takes 32 passes of 9, which cover
  // 288 columns, and one more for the remaining 2, or 9570 passes in total.
  EXPECT_EQ(recorder.applications().size(), 290u * 33u);
}

TEST(JXKuwaharaNagaoFilter, WindowsAndRegion) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 6, false);
  Ref<JXFilter> f = filter_test::make("JXKuwaharaNagaoFilter", {{"inputImage", p.image.get()}});
  JXFilterApplyRecorder recorder;
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  ASSERT_NE(out.get(), nullptr);
  const auto k = pass_recording::withPrefix(recorder, "kuwaharaNagao");
  ASSERT_EQ(k.size(), 1u);
  // With a window of width 6 the offsets are -(6 / 2) = -3 and 6 - 1 - 3 = 2, and the four windows
  // are their combinations. They follow the first two kernel arguments.
  const std::vector<std::vector<double>> offsets{{-3, -3}, {-3, 2}, {2, -3}, {2, 2}};
  for (size_t i = 0; i < 4; i++) EXPECT_EQ(values(k[0]->arguments[2 + i].get()), offsets[i]);
  auto* filter = static_cast<JXKuwaharaNagaoFilter*>(f.get());
  // The region has to cover all four offsets: 3 more pixels on the low side and 2 on the high
  // side, so x goes from 10 to 7 and the width from 30 to 30 + 3 + 2 = 35. The user info is the
  // one recorded with the pass, as the region method is called by hand here.
  const DXRect roi = filter->kuwaharaNagaoROI(0, DXRectMake(10, 20, 30, 40),
                                              k[0]->options->objectForKey(S("user_info").get()));
  EXPECT_TRUE(DXRectEqualToRect(roi, DXRectMake(7, 17, 35, 45)));
  // The box blur of width 6 and the variance of width 6 come first.
  EXPECT_EQ(pass_recording::withPrefix(recorder, "varianceInit_6").size(), 1u);
  // The domain: the input's united with the box blur's.
  const DXRect extent = static_cast<JXImage*>(out.get())->extent();
  EXPECT_TRUE(DXRectContainsRect(extent, DXRectMake(0, 0, 8, 6)));
}

// Image space runs y upward: the window offset (i, j) reads the row j above.
double windowMean(const filter_test::Pattern& p, int x, int y, int c, int m) {
  // Integer division decides where even windows lean: m = 3 covers -1 to 1, while m = 4 covers -2
  // to 1, one more pixel on the low side. The filter's passes start at the same offsets.
  const int lo = -(m / 2);
  double s = 0;
  for (int j = lo; j < lo + m; j++)
    for (int i = lo; i < lo + m; i++) s += at(p, x + i, y - j, c);
  return s / (m * m);
}

double windowVariance(const filter_test::Pattern& p, int x, int y, int c, int m, double mean) {
  // The spread is taken about the mean passed in, which may be any value; it is the true variance
  // just when the caller passes windowMean of the same window.
  const int lo = -(m / 2);
  double s = 0;
  for (int j = lo; j < lo + m; j++)
    for (int i = lo; i < lo + m; i++) s += (at(p, x + i, y - j, c) - mean) * (at(p, x + i, y - j, c) - mean);
  return s / (m * m);
}

TEST(JXSampleAreaPixels, VarianceIsTheWindowVariance) {
  MRAutoreleasePool pool;
  const filter_test::Pattern p = filter_test::pattern(17, 13, false, 1);
  // Width 1 compares a pixel with itself and expects 0, 4 exercises the lopsided even window, and
  // 10 needs two passes per row.
  for (int n : {1, 3, 4, 10}) {
    // The image itself as the means: each pixel's own value is the centre.
    Ref<MRObject> out = varianceOf(p.image.get(), p.image.get(), n);
    ASSERT_NE(dynamic_cast<JXImage*>(out.get()), nullptr);
    // Rendered in floats because a byte step is about 0.004, far coarser than the 1e-4 demanded
    // below.
    const std::vector<float> got = filter_test::renderFloat(static_cast<JXImage*>(out.get()), p.width, p.height);
    ASSERT_FALSE(got.empty());
    double worst = 0;
    for (int y = 0; y < p.height; y++)
      for (int x = 0; x < p.width; x++)
        for (int c = 0; c < 4; c++)
          {
            const double e = std::fabs(got[(static_cast<size_t>(y) * p.width + x) * 4 + c] -
                                            windowVariance(p, x, y, c, n, at(p, x, y, c)));
            worst = std::max(worst, e);
          }
    EXPECT_LT(worst, 1e-4) << n;
  }
}

TEST(JXSampleAreaPixels, KuwaharaTakesTheLeastVariedWindow) {
  MRAutoreleasePool pool;
  const filter_test::Pattern p = filter_test::pattern(19, 15, false, 6);
  for (double radius : {5.0, 3.0, 10.0}) {
    // The window width follows from the radius by rounding (radius + 1) / 2: radius 5 gives 3,
    // radius 3 gives 2 and radius 10 gives floor(5.5 + 0.5) = 6.
    const int m = static_cast<int>(std::floor((radius + 1) * 0.5 + 0.5));
    // Offsets of the window centres: m = 3 gives -1 and 1, m = 2 gives -1 and 0, m = 6 gives -3
    // and 2.
    const int a = -(m / 2), b = m - 1 + a;
    const int offsets[4][2] = {{a, a}, {a, b}, {b, a}, {b, b}};
    Ref<JXFilter> f = filter_test::make("JXKuwaharaNagaoFilter", {{"inputImage", p.image.get()},
                                                                  {"inputRadius", MRNumber::numberWithDouble(radius).get()}});
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    ASSERT_NE(dynamic_cast<JXImage*>(out.get()), nullptr);
    const std::vector<uint8_t> got = filter_test::render(static_cast<JXImage*>(out.get()), p.width, p.height);
    int worst = 0, close = 0;
    for (int y = 0; y < p.height; y++)
      for (int x = 0; x < p.width; x++) {
        double score[4];
        int best = 0;
        for (int w = 0; w < 4; w++) {
          // The vertical offset is subtracted because the offsets are in image space, while the
          // pattern's rows count downward.
          const int wx = x + offsets[w][0], wy = y - offsets[w][1];
          score[w] = 0;
          // Each window is measured about its own mean, and the three colour variances are summed.
          // Alpha has no say in the choice, although it is averaged over the chosen window below.
          for (int c = 0; c < 3; c++) score[w] += windowVariance(p, wx, wy, c, m, windowMean(p, wx, wy, c, m));
          // The strict comparison keeps the earlier window when two scores are equal; such pixels
          // are skipped below anyway.
          if (score[w] < score[best]) best = w;
        }
        // Windows whose variances differ by less than single precision can
        // tell apart are left out.
        bool tie = false;
        for (int w = 0; w < 4; w++) tie = tie || (w != best && std::fabs(score[w] - score[best]) < 1e-5);
        if (tie) {
          close++;
          continue;
        }
        for (int c = 0; c < 4; c++) {
          // The reference works in 0 to 1, so it is clamped and scaled to bytes before the
          // comparison.
          const double v = std::clamp(windowMean(p, x + offsets[best][0], y - offsets[best][1], c, m), 0.0, 1.0) * 255;
          const int g = got[(static_cast<size_t>(y) * p.width + x) * 4 + c];
          worst = std::max(worst, static_cast<int>(std::lround(std::fabs(g - v))));
        }
      }
    EXPECT_LE(worst, 2) << radius;
    // Keeps the tie rule from hollowing out the test: of 19 * 15 = 285 pixels at most 70 may be
    // skipped.
    EXPECT_LT(close, p.width * p.height / 4) << radius;
  }
}

}  // namespace
