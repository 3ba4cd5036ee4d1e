// The cumulative alpha histogram built by kernel passes: its steps, sizes
// and regions, and its shares against a reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "filters/processing/reduction/jx_area_cummulative_histogram_alpha.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/reduction/reduction_test_support.h"

using namespace reduction_test;

namespace {

// Builds JXAreaCummulativeHistogramAlpha filters and examines them at three levels: the kernel
// passes they record, the source regions those passes ask for, and the rendered values. The area
// is cut into groups of g columns and blocks of 8 rows, where g is a quarter of inputCount,
// rounded up and held to 1 to 128. Every output pixel carries four cumulative shares in its four
// components. The last test recomputes these shares directly from the source alpha.
Ref<JXFilter> cumulative(JXImage* image, Ref<JXVector> extent, double count) {
  return filter_test::make("JXAreaCummulativeHistogramAlpha",
                           {{"inputImage", image}, {"inputExtent", extent.get()}, {"inputCount", n(count).get()}});
}

TEST(JXAreaCummulativeHistogramAlpha, StepsAndSizes) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(128, 64);
  const struct {
    double count, width, height;
    size_t steps;
    // Width is rounded up to whole groups and height to blocks of 8 rows: 100 x 50 with g = 16
    // gives 7 x 16 = 112 by 7.
    double outWidth, outHeight;
  } cases[] = {
      {4, 10, 10, 1, 10, 2},      // g = 1
      {64, 100, 50, 4, 112, 7},   // g = 16
      {1000, 20, 8, 32, 128, 1},  // g = 128, not 250
      {0, 5, 9, 1, 5, 2},         // g = 1
  };
  for (const auto& c : cases) {
    Recorded run = outputOf(cumulative(image.get(), rect(3, 4, c.width, c.height), c.count).get());
    size_t steps = 0, merges = 0;
    for (const std::string& k : run.kernels) {
      // One step covers four columns of a group, so g = 16 takes 4 steps. Each step after the
      // first needs a merge, which makes 3.
      steps += k == "cummulativeHistogram4";
      merges += k == "histogramReduceMerge8";
    }
    EXPECT_EQ(steps, c.steps) << c.count;
    EXPECT_EQ(merges, c.steps - 1) << c.count;
    auto* out = dynamic_cast<JXImage*>(run.out.get());
    ASSERT_TRUE(out) << c.count;
    EXPECT_EQ(out->extent().size.width, c.outWidth) << c.count;
    EXPECT_EQ(out->extent().size.height, c.outHeight) << c.count;
  }
  // The merge weights of inputCount 64: (1/8, 4/8), (1/12, 8/12), (1/16, 12/16).
  Recorded run = outputOf(cumulative(image.get(), rect(0, 0, 32, 16), 64).get());
  std::vector<double> weights;
  for (const JXFilterApplication& a : run.applications)
    if (a.kernelName == "histogramReduceMerge8") {
      // The third argument holds the weights. Merge k, counting from 2, has 1 / 4k and 4(k - 1) /
      // 4k; for k = 4 that is 1/16 and 12/16.
      auto* w = dynamic_cast<JXVector*>(a.arguments[2].get());
      weights.push_back(w->X());
      weights.push_back(w->Y());
    }
  const std::vector<double> want = {1.0 / 8, 4.0 / 8, 1.0 / 12, 8.0 / 12, 1.0 / 16, 12.0 / 16};
  ASSERT_EQ(weights.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(weights[i], want[i], 1e-7);
  Ref<JXVector> empty = rect(0, 0, 0, 10);
  // An extent without width yields the shared empty image itself, hence the comparison of
  // pointers.
  EXPECT_EQ(outputImage(cumulative(image.get(), empty, 64).get()).get(), JXImage::emptyImage());
}

TEST(JXAreaCummulativeHistogramAlpha, Regions) {
  MRAutoreleasePool pool;
  Ref<JXAreaCummulativeHistogramAlpha> f = MRMake<JXAreaCummulativeHistogramAlpha>();
  Ref<JXVector> group = JXVector::vectorWithX(16), rows = JXVector::vectorWithX(1, 8);
  // The span 17.5 to 21.5 lies within the group from 16 to 32, so the whole group is requested
  // while the rows stay as they are.
  DXRect r = f->regionOf(0, DXRectMake(17.5, 3, 4, 2), group.get());
  EXPECT_EQ(r.origin.x, 16);
  EXPECT_EQ(r.size.width, 16);
  EXPECT_EQ(r.origin.y, 3);
  EXPECT_EQ(r.size.height, 2);
  // Output row 2 stands for source rows 16 to 24, and two more on either side give 14 to 26.
  r = f->regionOf(0, DXRectMake(5, 2, 3, 1), rows.get());
  EXPECT_EQ(r.origin.y, 14);
  EXPECT_EQ(r.size.height, 12);
  // For input 1 the row is not scaled by 8.
  r = f->regionOf(1, DXRectMake(5, 2, 3, 1), rows.get());
  EXPECT_EQ(r.origin.y, 2);
}

// Shares against a reference: per group of g columns and block of 8 rows,
// the pixels whose alpha is at most (c + f) / g over 8 g (columns past the
// area clear, rows past it not counted).
TEST(JXAreaCummulativeHistogramAlphaPixels, SharesMatchTheReference) {
  MRAutoreleasePool pool;
  const FloatImage im = randomImage(30, 30, 3);
  const struct {
    // The first case is uneven on purpose: count 24 gives g = 6, so 13 columns widen to 18, and 19
    // rows leave 3 in the last block.
    int x, y, w, h;
    double count;
  } cases[] = {{3, 2, 13, 19, 24}, {0, 0, 16, 16, 64}, {5, 7, 9, 8, 4}};
  for (const auto& c : cases) {
    Ref<JXImage> out = outputImage(cumulative(im.image.get(), rect(c.x, c.y, c.w, c.h), c.count).get());
    ASSERT_TRUE(out);
    const int g = std::clamp(static_cast<int>(std::ceil(static_cast<float>(c.count) * 0.25f)), 1, 128);
    const int wide = static_cast<int>(out->extent().size.width), high = static_cast<int>(out->extent().size.height);
    const std::vector<float> got = renderRect(out.get(), 0, 0, wide, high);
    double worst = 0;
    for (int by = 0; by < high; by++)
      for (int x = 0; x < wide; x++) {
        const int first = x / g * g, column = x % g;
        for (int j = 0; j < 4; j++) {
          // Component j sits at the end of its quarter of the column: with g = 6, column 2 and j =
          // 1 give 2.5 / 6. The last one of a group is exactly 1.
          const double t = (column + 0.25 * (j + 1)) / g;
          double n = 0;
          for (int y = by * 8; y < std::min(by * 8 + 8, c.h); y++)
            for (int k = first; k < first + g; k++) {
              // Columns beyond the area have alpha 0, which is below every threshold, so they
              // raise all shares.
              const double a = k < c.w ? im.at(c.x + k, c.y + y, 3) : 0.0;
              n += a <= t;
            }
          // The divisor stays 8 g even for a short block, so a block with 3 rows never exceeds
          // 3/8.
          worst = std::max(worst, std::fabs(got[(static_cast<size_t>(by) * wide + x) * 4 + j] - n / (8.0 * g)));
        }
      }
    EXPECT_LT(worst, 1e-4) << c.w << " x " << c.h << " count " << c.count;
  }
}

}  // namespace
