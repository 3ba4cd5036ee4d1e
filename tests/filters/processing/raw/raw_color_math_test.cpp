// The RAW white-balance colour math against known values, against lcms2's
// Bradford adaptation and daylight locus, in place, and with bad input.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <limits>

#include "filters/processing/raw/raw_color_math.h"

using namespace raw_color_math;

namespace {

// Compares the raw_color_math functions with fixed numbers and with lcms2, then feeds them aliased
// buffers and degenerate values. The tests follow the path of a white balance: temperature to a
// point on the locus, tint as an offset from it, the way back, and the matrix that results.
// Matrices are nine doubles in row order. The last test sets what callers may rely on with bad
// input: an untouched output, an identity or a finite result, depending on the function.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

void expectMatrixNear(const double* a, const double* b, double tol) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

TEST(RawColorMath, TemperatureLocusValues) {
  const struct {
    // The locus is held to 2000 to 50000: 1500 gives the point of 2000, and 60000 that of 50000.
    double T, x, y;
  } cases[] = {
      {5000, 0.345659, 0.358501}, {6500, 0.312720, 0.329025},   {2000, 0.527825, 0.415146},
      {1500, 0.527825, 0.415146}, {50000, 0.242731, 0.244783}, {60000, 0.242731, 0.244783},
  };
  for (const auto& c : cases) {
    double x, y;
    temp_to_xy(&x, &y, c.T);
    EXPECT_NEAR(x, c.x, 1e-5) << c.T;
    EXPECT_NEAR(y, c.y, 1e-5) << c.T;
  }
  // The angle is in radians; the tint test below passes it straight to cos and sin.
  EXPECT_NEAR(temp_to_angle(5000), -0.793956, 1e-5);
}

TEST(RawColorMath, MaxTintAndTintedPoints) {
  const struct {
    double T, max;
  } tints[] = {{2000, 14.058}, {3000, 64.206}, {4000, 134.056}, {4198, 150}, {6500, 150}};
  // The limit is 150 from about 4198 upwards and shrinks below that, down to 14.058 at 2000.
  for (const auto& c : tints) EXPECT_NEAR(maxTintForTemp(c.T), c.max, 1e-3) << c.T;

  const struct {
    double T, tint, x, y;
  } points[] = {{5000, 10, 0.346317, 0.365896}, {5000, -10, 0.345019, 0.351297}};
  // Tint moves the point across the locus: at 5000, +10 raises y from 0.358501 to 0.365896 and -10
  // lowers it to 0.351297.
  for (const auto& c : points) {
    double x, y;
    tempTint_to_xy(&x, &y, c.T, c.tint);
    EXPECT_NEAR(x, c.x, 1e-5);
    EXPECT_NEAR(y, c.y, 1e-5);
  }
  // Zero tint is the locus itself; a positive tint is rescaled before the
  // clamp, a negative one only clamped.
  const struct {
    // A positive same is the tint after rescaling and clamping; zero or a negative one is a tint
    // to pass in again. For 400 at 2000 the rescaled value is 400 x 14.058 / 150 = 37.488, already
    // inside the clamp of 150.
    double T, tint, same;
  } same[] = {{5000, 0, 0}, {5000, 400, 150}, {2000, 400, 400 * maxTintForTemp(2000) / 150}, {2000, -400, -150},
              {9000, -400, -150}};
  for (const auto& c : same) {
    double x, y, ex, ey;
    tempTint_to_xy(&x, &y, c.T, c.tint);
    // A positive value can't go back through tempTint_to_xy, which would rescale it a second time:
    // 37.488 at 2000 would shrink to about 3.51.
    if (c.same > 0) {
      // The already rescaled tint, as the locus offset it stands for.
      const double a = temp_to_angle(c.T);
      double lx, ly;
      temp_to_xy(&lx, &ly, c.T);
      // The offset is applied in CIE 1960 u, v, where 3000 tint units are a distance of 1, so the
      // limit of 150 moves the point by 0.05. The lines after it convert back to x, y.
      const double d = -2 * lx + 12 * ly + 3, u = 4 * lx / d - c.same * std::cos(a) / 3000,
                   v = 6 * ly / d - c.same * std::sin(a) / 3000, e = 2 * u - 8 * v + 4;
      ex = 3 * u / e;
      ey = 2 * v / e;
    } else {
      tempTint_to_xy(&ex, &ey, c.T, c.same);
    }
    EXPECT_NEAR(x, ex, 1e-12) << c.T << " " << c.tint;
    EXPECT_NEAR(y, ey, 1e-12) << c.T << " " << c.tint;
  }
}

TEST(RawColorMath, ChromaticityToTemperatureAndTint) {
  const struct {
    // These are the usual four-digit D50 and D65 chromaticities. They lie slightly off the locus,
    // hence the small tints and temperatures that are not round.
    double x, y, T, tint;
  } cases[] = {{0.3457, 0.3585, 4998.17, -0.049}, {0.3127, 0.329, 6501.38, -0.008}};
  for (const auto& c : cases) {
    double T, tint;
    xy_to_tempTint(&T, &tint, c.x, c.y);
    EXPECT_NEAR(T, c.T, 0.01);
    EXPECT_NEAR(tint, c.tint, 1e-3);
  }
}

TEST(RawColorMath, WhiteBalanceMatrices) {
  double m[9];
  rgb_to_xyz_matrix(m);
  // Each row sums to one component of the D50 white (0.9642, 1, 0.8249), so equal RGB of 1 maps to
  // that white.
  const double rgbxyz[9] = {0.454268, 0.353316, 0.156617, 0.241899, 0.673652,
                            0.084449, 0.014891, 0.090623, 0.719386};
  expectMatrixNear(m, rgbxyz, 1e-5);

  tempTint_to_matrix(m, 6500, 0);
  EXPECT_NEAR(m[0], 1.065836, 1e-5);
  EXPECT_NEAR(m[1], 0.087889, 1e-5);
  EXPECT_NEAR(m[2], 0.017961, 1e-5);
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  tempTint_to_matrix(m, 5000, 0);
  // The tolerance is wide because 5000 is only close to the reference white: the D50 chromaticity
  // above reads back as 4998.17.
  expectMatrixNear(m, identity, 4e-4);
}

TEST(RawColorMath, MatrixHelpersInPlace) {
  const double A[9] = {2, 1, 0, 0, 3, 1, 1, 0, 4};
  const double B[9] = {1, 2, 3, 0, 1, 4, 5, 6, 0};
  double expected[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      expected[3 * i + j] = 0;
      // The product is B x A, so MatrixMatrix(A, B, out) applies A first and B second. Its first
      // element is 1 x 2 + 2 x 0 + 3 x 1 = 5; A x B would give 2.
      for (int k = 0; k < 3; ++k) expected[3 * i + j] += B[3 * i + k] * A[3 * k + j];
    }
  double out[9], a[9], b[9];
  MatrixMatrix(A, B, out);
  // Small integers multiply and add exactly in double, so a tolerance of 0 holds in any order of
  // summing.
  expectMatrixNear(out, expected, 0);
  std::copy(A, A + 9, a);
  // Each input in turn doubles as the output, which fails if an element is written before its old
  // value has been used.
  MatrixMatrix(a, B, a);
  expectMatrixNear(a, expected, 0);
  std::copy(B, B + 9, b);
  MatrixMatrix(A, b, b);
  expectMatrixNear(b, expected, 0);

  double v[3] = {1, 2, 3}, w[3];
  // The separate output has to come first, since the next call overwrites v.
  VectorMatrix(v, A, w);
  VectorMatrix(v, A, v);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i], w[i]);

  double inv[9], m[9];
  ASSERT_EQ(InvertMatrix(A, inv), 0);
  std::copy(A, A + 9, m);
  ASSERT_EQ(InvertMatrix(m, m), 0);
  expectMatrixNear(m, inv, 0);
  MatrixMatrix(A, inv, out);
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  expectMatrixNear(out, identity, 1e-12);

  const double src[3] = {0.95047, 1.0, 1.08883};
  double ad[9], adIn[9];
  GetAdaptationMatrix(src, kD50, ad);
  std::copy(src, src + 3, adIn);
  // The in-place form: the output overlays the source white.
  double buf[9] = {src[0], src[1], src[2], 0, 0, 0, 0, 0, 0};
  GetAdaptationMatrix(buf, kD50, buf);
  expectMatrixNear(buf, ad, 0);
}

TEST(RawColorMath, BradfordMatchesLcms) {
  const double whites[][3] = {{0.95047, 1.0, 1.08883}, {1.09850, 1.0, 0.35585}, {0.9642, 1.0, 0.8249}};
  for (const auto& w : whites) {
    double ours[9];
    GetAdaptationMatrix(w, kD50, ours);
    cmsCIEXYZ src = {w[0], w[1], w[2]}, dst = {kD50[0], kD50[1], kD50[2]};
    // lcms2 adapts one XYZ at a time: the adapted unit vector j is
    // column j of the adaptation.
    for (int j = 0; j < 3; ++j) {
      cmsCIEXYZ unit = {j == 0 ? 1.0 : 0.0, j == 1 ? 1.0 : 0.0, j == 2 ? 1.0 : 0.0}, theirs;
      ASSERT_TRUE(cmsAdaptToIlluminant(&theirs, &src, &dst, &unit));
      EXPECT_NEAR(ours[j], theirs.X, 1e-3) << j;
      EXPECT_NEAR(ours[3 + j], theirs.Y, 1e-3) << j;
      EXPECT_NEAR(ours[6 + j], theirs.Z, 1e-3) << j;
    }
  }
}

TEST(RawColorMath, DaylightLocusMatchesLcms) {
  // The range stays within the 4000 to 25000 that cmsWhitePointFromTemp accepts; outside it the
  // call returns false and the assertion would stop the test.
  for (double T = 4500; T <= 25000; T += 250) {
    double x, y;
    temp_to_xy(&x, &y, T);
    cmsCIExyY theirs;
    ASSERT_TRUE(cmsWhitePointFromTemp(&theirs, T));
    EXPECT_NEAR(x, theirs.x, 2e-3) << T;
    EXPECT_NEAR(y, theirs.y, 2e-3) << T;
  }
}

TEST(RawColorMath, BadInputGivesDefinedOutput) {
  // Singular matrices leave the output as it was.
  const double singular[][9] = {{1, 2, 3, 2, 4, 6, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0}};
  for (const auto& s : singular) {
    // The sevens are a marker: any write to the output before the singularity is found would show.
    double out[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(InvertMatrix(s, out), -1);
    for (double e : out) EXPECT_EQ(e, 7);
  }
  // Collinear primaries, and a white with y = 0 or NaN, leave it too.
  const double primaries[][8] = {{0.1, 0.1, 0.2, 0.2, 0.3, 0.3, 0.3127, 0.329},
                                 {0.64, 0.33, 0.3, 0.6, 0.15, 0.06, 0.3127, 0.0},
                                 {0.64, 0.33, 0.3, 0.6, 0.15, 0.06, kNaN, kNaN}};
  for (const auto& p : primaries) {
    double out[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    phosphors_to_rgbxyz_matrix(out, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    for (double e : out) EXPECT_EQ(e, 7);
  }
  // Zero or non-finite whites adapt nothing: the identity, not NaN.
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double whites[][3] = {{0, 0, 0}, {kNaN, 1, kNaN}, {kInf, 1, 1}, {1, -kInf, 1}};
  for (const auto& w : whites) {
    double out[9];
    GetAdaptationMatrix(w, kD50, out);
    expectMatrixNear(out, identity, 0);
    // The sum is finite only for the zero white, which is therefore tried just as the source. The
    // whites with NaN or infinity are also tried as the destination.
    if (std::isfinite(w[0] + w[1] + w[2])) continue;
    GetAdaptationMatrix(kD50, w, out);
    expectMatrixNear(out, identity, 0);
  }
  // Non-finite temperatures and tints still give a finite matrix, and the
  // conversions neither hang nor crash.
  const double values[] = {kNaN, kInf, -kInf, 0, -1e300, 1e300};
  for (double T : values)
    for (double tint : values) {
      double m[9];
      tempTint_to_matrix(m, T, tint);
      for (double e : m) EXPECT_TRUE(std::isfinite(e)) << T << " " << tint;
      double x, y, t, n;
      tempTint_to_xy(&x, &y, T, tint);
      // The same bad values now stand in for x and y. The two bounds below also rule out NaN, as a
      // comparison with NaN is false.
      xy_to_tempTint(&t, &n, T, tint);
      EXPECT_GE(t, 2000);
      EXPECT_LE(t, 50000);
      (void)maxTintForTemp(T);
    }
}

}  // namespace
