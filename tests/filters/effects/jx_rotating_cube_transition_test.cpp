#include "filters/effects/jx_rotating_cube_transition.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/compute_3x3_matrix.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/transition_test_support.h"

using namespace transition_test;
using namespace distortion_test;

// The float form of the plane-to-square map agrees with the double one on
// corners that floats hold exactly.
TEST(JXRotatingCubeTransition, PerspectiveCoefficientsMatchTheDoubleForm) {
  const float corners[][8] = {{0, 0, 1, 0, 1, 1, 0, 1}, {10, 20, 50, 22, 47, 70, 8, 66}, {0, 0, 4, 0, 4, 3, 0, 3}};
  for (const auto& c : corners) {
    float m[9], want[9];
    perspectivecoefficients(m, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    JXCompute3x3Matrix(want, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(m[i], want[i]) << i;
    // Each corner goes to its corner of the unit square.
    const float square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; k++) {
      const double X = c[2 * k], Y = c[2 * k + 1];
      const double q = m[2] * X + m[5] * Y + m[8];
      EXPECT_NEAR((m[0] * X + m[3] * Y + m[6]) / q, square[k][0], 1e-5);
      EXPECT_NEAR((m[1] * X + m[4] * Y + m[7]) / q, square[k][1], 1e-5);
    }
  }
}

// The faces turn towards and away from the viewer with the time; either
// face's region stays within inputExtent.
TEST(JXRotatingCubeTransition, FacingFlagsShadesAndRegions) {
  MRAutoreleasePool pool;
  Pair images(24, 20);
  struct Case {
    double t, sourceFlag, targetFlag;
  } cases[] = {{0, 1, 0}, {1, 0, 1}, {0.5, 1, 1}, {0.25, 1, 1}};
  for (const Case& c : cases) {
    Ref<JXFilter> f = make("JXRotatingCubeTransition", images, {{"inputExtent", V(0, 0, 24, 20)}, {"inputTime", N(c.t)}});
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    const JXFilterApplication& a = out.only();
    const std::string what = "t = " + std::to_string(c.t);
    EXPECT_EQ(numberArgument(a, 9), c.sourceFlag) << what;
    EXPECT_EQ(numberArgument(a, 19), c.targetFlag) << what;
    const float theta = float(c.t * M_PI * 0.5), cs = std::cos(theta), sn = std::sin(theta);
    EXPECT_EQ(numberArgument(a, 10), double(cs * cs)) << what;
    EXPECT_EQ(numberArgument(a, 20), double(sn * sn)) << what;
    EXPECT_EQ(numberArgument(a, 11), 20) << what;
    auto* cube = static_cast<JXRotatingCubeTransition*>(f.get());
    MRObject* info = option(a, "user_info");
    for (int i : {0, 1})
      for (DXRect d : {DXRectMake(-100, -100, 400, 400), DXRectMake(5, 5, 3, 3), DXRectMake(11.5, 0, 1, 20)}) {
        const DXRect r = cube->regionOf(i, d, info);
        if (DXRectIsNull(r) || DXRectIsEmpty(r)) continue;
        EXPECT_GE(r.origin.x, -1e-3) << what;
        EXPECT_GE(r.origin.y, -1e-3) << what;
        EXPECT_LE(r.origin.x + r.size.width, 24 + 1e-3) << what;
        EXPECT_LE(r.origin.y + r.size.height, 20 + 1e-3) << what;
      }
  }
  // At time 0 the source face is the extent itself: the domain too.
  Ref<JXFilter> f = make("JXRotatingCubeTransition", images, {{"inputExtent", V(0, 0, 24, 20)}, {"inputTime", N(0)}});
  expectRect(definitionExtent(read(f.get()).only()), 0, 0, 24, 20);
}

// At time 0 the source face covers inputExtent, wherever it lies; the
// target face lies edge-on behind it.
TEST(JXRotatingCubeTransitionPixels, SourceFaceOverTheExtentAtTimeZero) {
  MRAutoreleasePool pool;
  const int w = 24, h = 20;
  Pair images(w, h);
  Ref<JXFilter> f = make("JXRotatingCubeTransition", images, {{"inputExtent", V(4, 2, 16, 12)}, {"inputTime", N(0)}});
  Output out = read(f.get());
  EXPECT_LE(worstError(out.image(), w, h,
                       [&](double x, double y) {
                         return x > 4 && x < 20 && y > 2 && y < 14 ? bilinear(images.source, x, y) : Pixel{0, 0, 0, 0};
                       }),
            1);
}
