#include "filters/processing/gaussian_pass_planning.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gaussian_planning;

namespace {

double sumOfWeights(const NarrowPass& p) {
  double s = 0;
  for (double w : p.weights) s += w;
  return s;
}

TEST(NarrowBlurPlanning, WidthsWeightsAndOffsets) {
  const NarrowPass v4 = narrowBlurParameters_v1(4.0f);
  EXPECT_EQ(v4.halfWidth, 7);
  const double weights[4] = {0.2734, 0.1866, 0.0372, 0.0028};
  const double offsets[3] = {2.3516, 4.2522, 6.0};
  for (int k = 0; k < 4; k++) EXPECT_NEAR(v4.weights[k], weights[k], 5e-5) << k;
  for (int k = 0; k < 3; k++) EXPECT_NEAR(v4.offsets[k], offsets[k], 5e-5) << k;
  EXPECT_DOUBLE_EQ(v4.offsets[2], 6.0);  // only the tail at -6 carries that pair
  EXPECT_NEAR(v4.centre, 0.6389, 5e-5);
  EXPECT_NEAR(sumOfWeights(v4), 0.5, 1e-12);

  const NarrowPass quarter = narrowBlurParameters_v1(0.25f);
  EXPECT_EQ(quarter.halfWidth, 3);
  EXPECT_NEAR(quarter.weights[0], 0.5, 1e-12);
  EXPECT_NEAR(quarter.centre, 0.3166, 5e-5);

  // Only the centre survives: the pass reads the centre alone.
  const NarrowPass tiny = narrowBlurParameters_v1(0.0256f);
  EXPECT_EQ(tiny.halfWidth, 3);
  EXPECT_EQ(tiny.weights[0], 0.5);
  EXPECT_EQ(tiny.centre, 0);
  for (int k = 1; k < 5; k++) EXPECT_EQ(tiny.weights[k], 0);

  EXPECT_EQ(narrowBlurParameters_v1(8.0f).halfWidth, 7);
  const NarrowPass large = narrowBlurParametersLarge_v1(8.0f);
  EXPECT_EQ(large.halfWidth, 9);
  EXPECT_NEAR(sumOfWeights(large), 0.5, 1e-12);
}

// Without the cut-off every pixel keeps its own mass: at variance 4 the
// outer pair holds the pixels at 6 and 7 (not the tail alone at 6), and
// only the Gaussian's tail beyond 7.5 goes to the outermost taps.
TEST(NarrowBlurPlanning, CutoffZeroKeepsEveryPixelsMass) {
  const NarrowPass v4 = narrowBlurParameters_v1(4.0f, 0);
  EXPECT_EQ(v4.halfWidth, 7);
  const double tail = mass(7.5, 1e9, 2);
  EXPECT_NEAR(v4.weights[3], mass(5.5, 7.5, 2) + tail, 1e-12);  // the tail: ⅜ + ⅛ of both sides
  EXPECT_NEAR(v4.weights[1], mass(1.5, 3.5, 2), 1e-12);
  EXPECT_GT(v4.offsets[2], 6.1);
  EXPECT_LT(v4.offsets[2], 7);
  EXPECT_NEAR(sumOfWeights(v4), 0.5, 1e-12);
  // Pairs below 1e−5 are still left out: variance 1 needs 11 taps.
  EXPECT_EQ(narrowBlurParameters_v1(1.0f, 0).halfWidth, 5);
  EXPECT_EQ(narrowBlurParametersLarge_v1(1.0f, 0).halfWidth, 5);
  const NarrowPass large = narrowBlurParametersLarge_v1(8.0f, 0);
  EXPECT_EQ(large.halfWidth, 9);
  EXPECT_NEAR(large.weights[4], mass(7.5, 9.5, std::sqrt(8.0)) + mass(9.5, 1e9, std::sqrt(8.0)), 1e-12);
}

// Where the mass cut-off moves the width: about 1.405 and 3.564.
TEST(NarrowBlurPlanning, WidthFollowsVariance) {
  EXPECT_EQ(narrowBlurParameters_v1(1.39f).halfWidth, 3);
  EXPECT_EQ(narrowBlurParameters_v1(1.42f).halfWidth, 5);
  EXPECT_EQ(narrowBlurParameters_v1(3.55f).halfWidth, 5);
  EXPECT_EQ(narrowBlurParameters_v1(3.58f).halfWidth, 7);
}

// A reduction pass sums to 1 (the centre sample once, each pair twice) and
// each merged sample lies between its two source pixels.
TEST(ReductionBlurPlanning, PassesSumToOneWithOffsetsBetweenTheirPixels) {
  struct Case {
    ReductionPass pass;
    int pairs;
  };
  const Case cases[] = {{downsampleBlurParameters_v1(3), 3}, {downsampleBlurParametersLarge_v1(4), 6}};
  for (const Case& c : cases) {
    double sum = c.pass.weights[0];
    for (int k = 1; k <= c.pairs; k++) {
      sum += 2 * c.pass.weights[k];
      EXPECT_GT(c.pass.weights[k], 0);
      EXPECT_GE(c.pass.offsets[k - 1], 2 * k - 0.5);
      EXPECT_LE(c.pass.offsets[k - 1], 2 * k + 0.5);
    }
    EXPECT_NEAR(sum, 1.0, 1e-12) << c.pairs;
    EXPECT_GT(c.pass.weights[0], c.pass.weights[1] / 2);  // the centre weighs most
  }
  // Halving: the centre sample averages the two nearest pixels, each with
  // half the mass of a two-pixel window.
  EXPECT_NEAR(downsampleBlurParameters_v1(3).weights[0], mass(-0.5, 1.5, 3), 1e-12);
}

}  // namespace

namespace {

// The first release's planners sample the density at pixel centres.
TEST(DensityBlurPlanning, NarrowPassOfTheDensity) {
  EXPECT_NEAR(normalDistribution(0, 1), 0.3989423, 1e-7);
  EXPECT_NEAR(normalDistribution(2, 4), 0.1209854, 1e-7);

  // Variance 1: the pair at ±6, ±7 weighs about 6e−9, below 1e−5, so it is
  // left out and the pass is 11 taps wide.
  const NarrowPass one = narrowBlurParameters(1.0f);
  EXPECT_EQ(one.halfWidth, 5);
  EXPECT_NEAR(one.weights[0], 0.441442, 2e-6);
  EXPECT_NEAR(one.centre, 0.548140, 1e-5);
  EXPECT_NEAR(one.weights[1], 0.058423, 2e-6);
  EXPECT_NEAR(one.offsets[0], 2.075860, 2e-5);
  EXPECT_NEAR(one.offsets[1], 4.011, 1e-3);
  EXPECT_EQ(one.weights[3], 0);
  EXPECT_EQ(one.offsets[2], 0);
  EXPECT_NEAR(sumOfWeights(one), 0.5, 1e-8);

  // No cut-off: at 12.25 every pair carries weight; at 0.25 only the
  // centre pair and the first.
  const NarrowPass wide = narrowBlurParameters(12.25f);
  EXPECT_EQ(wide.halfWidth, 7);
  EXPECT_GT(wide.weights[3], 1e-5);
  EXPECT_NEAR(sumOfWeights(wide), 0.5, 1e-12);
  EXPECT_EQ(narrowBlurParameters(0.25f).halfWidth, 3);
  EXPECT_EQ(narrowBlurParameters(1.44f).halfWidth, 5);
}

TEST(DensityBlurPlanning, ReductionPassOfVariance10Point24) {
  const ReductionPass p = downsampleBlurParameters(10.24);
  EXPECT_NEAR(p.weights[0], 0.253432, 1e-5);
  EXPECT_NEAR(p.weights[1], 0.209456, 2e-6);
  EXPECT_NEAR(p.offsets[0], 1.951308, 2e-5);
  EXPECT_NEAR(p.weights[0] + 2 * (p.weights[1] + p.weights[2] + p.weights[3]), 1, 1e-12);
  for (int k = 0; k < 3; k++) {
    EXPECT_GT(p.offsets[k], 2 * k + 1.5) << k;
    EXPECT_LT(p.offsets[k], 2 * k + 2.5) << k;
  }
}

}  // namespace
