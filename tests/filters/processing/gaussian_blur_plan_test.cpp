#include "filters/processing/gaussian_blur_plan.h"

#include <gtest/gtest.h>

#include <cmath>

using gaussian_blur::AxisPlan;
using gaussian_blur::planAxis;

namespace {

constexpr double kUpsampler = 1.0 / 3;

// The variance the plan's steps add up to, in squared source pixels.
double plannedVariance(const AxisPlan& p) {
  double v = 0, scale = 1;
  for (int32_t i = 0; i < p.reductionsBy4; i++, scale *= 4)
    v += scale * scale * (gaussian_blur::kReduction4Sigma * gaussian_blur::kReduction4Sigma + 16.0 / 12);
  for (int32_t i = 0; i < p.reductionsBy2; i++, scale *= 2)
    v += scale * scale * (gaussian_blur::kReduction2Sigma * gaussian_blur::kReduction2Sigma + 4.0 / 12);
  v += scale * scale * (p.passes * (p.passVariance + 1.0 / 12) + (scale > 1 ? kUpsampler : 0));
  return v;
}

const double kRadii[] = {0.2, 0.5, 1, 2, 2.34, 2.35, 3, 3.39, 3.4, 3.6, 4, 5, 6.5, 7, 7.5, 10, 11, 14.2, 20, 50, 300, 1e4};

// Every plan adds up to the pixel-integrated Gaussian of the radius: the
// variance of each step is counted, the upsampler's along both axes.
TEST(GaussianBlurPlan, StepsAddUpToTheRadiusSquaredAndAPixel) {
  for (bool large : {false, true})
    for (double r : kRadii) {
      const AxisPlan p = planAxis(static_cast<float>(r), large);
      const double want = static_cast<double>(static_cast<float>(r)) * static_cast<float>(r) + 1.0 / 12;
      EXPECT_NEAR(plannedVariance(p), want, want * 1e-6) << r << (large ? " large" : " normal");
      EXPECT_DOUBLE_EQ(p.scale, std::pow(4.0, p.reductionsBy4) * std::pow(2.0, p.reductionsBy2)) << r;
      if (!large) {
        EXPECT_EQ(p.reductionsBy4, 0) << r;
        EXPECT_FALSE(p.wide) << r;
      }
    }
}

// Each pass holds no more than its taps carry accurately (5.5 for 15
// taps, 9 for 19), with as few passes as that allows; the wider planner is
// used only where it saves passes; an axis is reduced while at least 2
// squared reduced pixels would be left, and no further.
TEST(GaussianBlurPlan, PassesWithinTheirCapsAndReductionsWhileTwoAreLeft) {
  for (bool large : {false, true})
    for (double r : kRadii) {
      const AxisPlan p = planAxis(static_cast<float>(r), large);
      ASSERT_GE(p.passes, 1) << r;
      const double cap = p.wide ? 9 : 5.5;
      const double each = p.passVariance + 1.0 / 12;
      EXPECT_LE(each, cap * (1 + 1e-6)) << r;
      if (p.passes > 1) {
        EXPECT_GT(each * p.passes / (p.passes - 1), cap * (1 - 1e-6)) << r;  // not one fewer
      }
      const double left = p.passes * each + (p.scale > 1 ? kUpsampler : 0);
      if (p.scale > 1) {
        EXPECT_GE(left, 2 * (1 - 1e-6)) << r;
      }
      const double by2 = gaussian_blur::kReduction2Sigma * gaussian_blur::kReduction2Sigma + 4.0 / 12;
      EXPECT_LT((left - by2) / 4, 2) << r;
      if (p.wide) {
        EXPECT_GT(std::ceil(left / 5.5 - 1e-9), p.passes) << r;
      }
    }
}

TEST(GaussianBlurPlan, TinyRadiiPlanNothing) {
  for (float r : {0.0f, 1e-4f, -1e-4f}) {
    const AxisPlan p = planAxis(r, true);
    EXPECT_EQ(p.passes, 0) << r;
    EXPECT_EQ(p.scale, 1) << r;
  }
  const AxisPlan half = planAxis(0.5f, false);
  EXPECT_EQ(half.passes, 1);
  EXPECT_FLOAT_EQ(half.passVariance, 0.25f);  // one pass of the radius squared
}

}  // namespace
