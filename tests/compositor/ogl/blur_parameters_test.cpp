// The tap parameters of the OpenGL back end's blur passes: every pass's
// weights add up to one, the pairs' offsets lie between the two texel
// centres they merge, and small variances drop the outer pairs.

#include <gtest/gtest.h>

#include <cmath>

#include "compositor/primitives/blur.h"

namespace {

using LV::OGL::downsampleBlurParameters;
using LV::OGL::narrowBlurParameters;

TEST(BlurParameters, TheDownsamplingKernelSumsToOneWithPairsBetweenTheirTexels) {
  for (bool horizontal : {true, false}) {
    float off[3][2], w[4];
    downsampleBlurParameters(3.2 * 3.2, horizontal, off[0], off[1], off[2], w);
    // The centre fetch and both sides of every pair.
    EXPECT_NEAR(w[0] + 2 * (w[1] + w[2] + w[3]), 1.0, 1e-6);
    const double low[3] = {1.5, 3.5, 5.5};
    for (int k = 0; k < 3; k++) {
      const float along = horizontal ? off[k][0] : off[k][1], across = horizontal ? off[k][1] : off[k][0];
      EXPECT_EQ(across, 0.0f);
      EXPECT_GT(along, low[k]);
      EXPECT_LT(along, low[k] + 1);
    }
    EXPECT_GT(w[0], w[1]);
    EXPECT_GT(w[1], w[3]);
  }
}

TEST(BlurParameters, NarrowPassesDropPairsTooLightToCount) {
  struct Case {
    double radius;
    int pairs;  // pairs of non-zero weight
  };
  for (Case k : {Case{3, 4}, Case{1, 3}, Case{0.5, 2}}) {
    float off[4][2], w[4];
    narrowBlurParameters(float(k.radius * k.radius), true, off[0], off[1], off[2], off[3], w);
    int pairs = 0;
    for (int i = 0; i < 4; i++) {
      pairs += w[i] != 0;
      if (w[i] == 0) {
        EXPECT_EQ(off[i][0], 0.0f) << k.radius;
      }
      EXPECT_EQ(off[i][1], 0.0f) << k.radius;
    }
    EXPECT_EQ(pairs, k.pairs) << k.radius;
    // Both sides of every pair: the fifteen taps, the centre split in two.
    EXPECT_NEAR(2 * (w[0] + w[1] + w[2] + w[3]), 1.0, 1e-4) << k.radius;
    // Pair 0 merges half the centre with the first neighbour.
    EXPECT_GT(off[0][0], 0.0f) << k.radius;
    EXPECT_LT(off[0][0], 1.0f) << k.radius;
  }
}

}  // namespace
