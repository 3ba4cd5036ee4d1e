#include "filters/processing/blur/progressive_blur.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/blur/blur_test_support.h"

namespace {

TEST(ProgressiveBlurPlan, PassesAndFractionByRadius) {
  const struct {
    int32_t perLevel;
    float radius;
    int32_t levels, passes;
    float fraction;
  } cases[] = {
      {1, 3, 2, 3, 0.2448f},         // 5.083333 < 9 <= 21.083334: (9 - 5.083333) / 16
      {1, 1, 0, 1, 0.9231f},         // 1 / 1.083333
      {1, 0.5f, 0, 1, 0.2308f},      // 0.25 / 1.083333
      {1, 2, 1, 2, 0.7292f},         // (4 - 1.083333) / 4
      {1, 1.04f, 0, 1, 0.9984f},     // 1.0816 stays in level 0
      {2, 3, 2, 6, 0.2448f},         // two passes per level
      {2, 1, 0, 2, 0.9231f},
      {1, 1e6f, 20, 21, 0.5762f},    // the largest planned radius: steps up to 2^20 pixels
  };
  for (const auto& c : cases) {
    int32_t passes = -1;
    float fraction = -1;
    EXPECT_EQ(radius_to_npasses(c.perLevel, &passes, &fraction, c.radius), c.levels) << c.radius;
    EXPECT_EQ(passes, c.passes) << c.radius;
    EXPECT_NEAR(fraction, c.fraction, 2e-4) << c.radius;
  }
}

// The bands start at the square roots of the level bounds, which are built
// by single-precision addition.
TEST(ProgressiveBlurPlan, LevelBoundsAndBands) {
  const float bounds[] = {1.083333f, 5.083333f, 21.083334f, 85.083336f};
  for (int level = 1; level <= 4; level++) {
    float m = -1, f = -1;
    calc_variable_linear_blur_pass_info(level + 1, &m, &f, 10);
    EXPECT_FLOAT_EQ(m * m, bounds[level - 1]) << level;
  }
  float m = -1, f = -1;
  calc_variable_linear_blur_pass_info(1, &m, &f, 3);
  EXPECT_EQ(m, 0.0f);
  EXPECT_NEAR(f, 1 / 1.0408, 1e-4);
  calc_variable_linear_blur_pass_info(3, &m, &f, 3);  // the last band ends at the radius
  EXPECT_NEAR(m, 2.2546, 1e-4);
  EXPECT_NEAR(f, 1 / (3 - 2.2546), 1e-3);
  calc_variable_linear_blur_pass_info(1, &m, &f, 1);  // within level 0
  EXPECT_NEAR(m, 0.2887, 1e-4);
  EXPECT_NEAR(f, 1 / (1 - 0.2887), 1e-3);
  // Two passes per level: pass 4 folds in level 1.
  calc_variable_blur_pass_info(4, &m, &f, 3);
  EXPECT_NEAR(m, 1.0408, 1e-4);
  // Another pass leaves the outputs as they were.
  m = f = 7;
  calc_variable_linear_blur_pass_info(9, &m, &f, 3);
  EXPECT_EQ(m, 7.0f);
  EXPECT_EQ(f, 7.0f);
}

TEST(ProgressiveBlurPlan, PlannedRadius) {
  EXPECT_EQ(progressive_blur::plannedRadius(std::nanf("")), 0.0f);
  EXPECT_EQ(progressive_blur::plannedRadius(INFINITY), 0.0f);
  EXPECT_EQ(progressive_blur::plannedRadius(-INFINITY), 0.0f);
  EXPECT_EQ(progressive_blur::plannedRadius(1e30f), 1e6f);
  EXPECT_EQ(progressive_blur::plannedRadius(-3), -3.0f);
  EXPECT_EQ(progressive_blur::plannedRadius(5), 5.0f);
}

TEST(ProgressiveBlurRegion, Blur1GrowsByTwiceTheDirection) {
  MRAutoreleasePool pool;
  Ref<JXVector> d = JXVector::vectorWithX(3, 0.5);
  DXRect dest = DXRectMake(10, 20, 30, 40), out;
  blur1ROI(&out, nullptr, nullptr, 0, d.get(), &dest);
  EXPECT_EQ(out.origin.x, 4);
  EXPECT_EQ(out.origin.y, 19);
  EXPECT_EQ(out.size.width, 42);
  EXPECT_EQ(out.size.height, 42);
}

}  // namespace
