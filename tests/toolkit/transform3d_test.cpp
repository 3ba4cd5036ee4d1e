/*
 * Checks the 4x4 transform functions against hand-worked numbers and against each other. Points
 * are row vectors, so translation sits in m41 to m43 and the first operand of a product acts
 * first. Results that must match exactly go through the library's own equality or memcmp, while
 * those open to rounding go through expect_near with a tolerance. The tests share no state, only
 * the builders make and general.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "helvin/LVTransform3DFunctions.h"
#include "toolkit/transform3d.h"

namespace {

// Fills the matrix in row order: m11, m12, m13, m14, m21 and so on. The list must hold exactly 16
// values, since the loop has no bound and any entry not given would stay uninitialised.
LVTransform3D make(std::initializer_list<double> v) {
  LVTransform3D t;
  double a[16];
  int i = 0;
  for (double x : v) a[i++] = x;
  std::memcpy(&t, a, sizeof a);
  return t;
}

// Walks both structs as arrays from m11, which relies on sixteen contiguous doubles in row order.
// Entry 12 in a failure message is therefore m41. With eps 0 the values must be equal, though -0
// still matches +0.
void expect_near(const LVTransform3D &a, const LVTransform3D &b, double eps) {
  const double *x = &a.m11, *y = &b.m11;
  for (int i = 0; i < 16; i++) EXPECT_NEAR(x[i], y[i], eps) << "entry " << i;
}

// A general transform with perspective, rotation, scale and translation.
LVTransform3D general() {
  // No entry is zero, and the fourth value of the first three rows gives perspective, so no affine
  // or sparse shortcut fits. The matrix must stay invertible for InvertGeneral.
  return make({2, 0.5, 0.1, 0.001, -0.3, 1.5, 0.2, 0.002, 0.4, -0.2, 3, 0.003, 10, 20, 30, 1});
}

TEST(Transform3D, IdentityAndMakers) {
  EXPECT_TRUE(LVTransform3DIsIdentity(LVTransform3DIdentity));
  LVTransform3D t = LVTransform3DMakeTranslation(1, 2, 3);
  EXPECT_EQ(t.m41, 1);
  EXPECT_EQ(t.m42, 2);
  EXPECT_EQ(t.m43, 3);
  EXPECT_EQ(t.m11, 1);
  LVTransform3D s = LVTransform3DMakeScale(2, 3, 4);
  EXPECT_EQ(s.m11, 2);
  EXPECT_EQ(s.m22, 3);
  EXPECT_EQ(s.m33, 4);
  EXPECT_EQ(s.m44, 1);
  DXAffineTransform a = {1, 2, 3, 4, 5, 6};
  LVTransform3D m = LVTransform3DMakeAffineTransform(a);
  // The affine a, b, c, d fill the upper left 2x2 block and tx, ty go to m41 and m42. The third
  // row and column stay those of the identity.
  EXPECT_TRUE(LVTransform3DEqualToTransform(
      m, make({1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1})));
  DXAffineTransform back = LVTransform3DGetAffineTransform(m);
  EXPECT_EQ(std::memcmp(&back, &a, sizeof a), 0);
}

TEST(Transform3D, RotationSnapsExactly) {
  // In doubles sin(M_PI) is about 1.2e-16, not 0, so the exact zeros below hold only because the
  // maker snaps such residues.
  LVTransform3D r = LVTransform3DMakeRotation(M_PI, 0, 0, 1);
  EXPECT_EQ(r.m11, -1.0);
  EXPECT_EQ(r.m22, -1.0);
  EXPECT_EQ(r.m12, 0.0);
  EXPECT_EQ(r.m21, 0.0);

  // A quarter turn about x takes y to z, so row 2 becomes (0, 0, 1) and row 3 becomes (0, -1, 0).
  LVTransform3D x = LVTransform3DMakeRotation(M_PI / 2, 1, 0, 0);
  EXPECT_EQ(x.m22, 0.0);
  EXPECT_EQ(x.m33, 0.0);
  EXPECT_EQ(x.m23, 1.0);
  EXPECT_EQ(x.m32, -1.0);

  LVTransform3D y = LVTransform3DMakeRotation(-M_PI / 2, 0, 1, 0);
  EXPECT_EQ(y.m11, 0.0);
  EXPECT_EQ(y.m13, 1.0);
  EXPECT_EQ(y.m31, -1.0);
}

TEST(Transform3D, RotationTurnsXTowardsY) {
  double angle = 0.3;
  // Row 1 is the image of the x axis, here (cos, sin, 0), so a positive angle leans x towards y.
  LVTransform3D r = LVTransform3DMakeRotation(angle, 0, 0, 1);
  EXPECT_DOUBLE_EQ(r.m11, std::cos(angle));
  EXPECT_DOUBLE_EQ(r.m12, std::sin(angle));
}

TEST(Transform3D, ShortAxesGiveIdentity) {
  for (double angle : {0.0, 0.5, M_PI, -2.0}) {
    EXPECT_TRUE(LVTransform3DIsIdentity(LVTransform3DMakeRotation(angle, 0, 0, 0)));
    // An axis this short has no dependable direction to normalise, so the angle is ignored.
    EXPECT_TRUE(LVTransform3DIsIdentity(LVTransform3DMakeRotation(angle, 1e-7, 0, 0)));
    // Ordered comparisons with NaN are false, so the length check has to be phrased so that NaN
    // also ends at the identity.
    EXPECT_TRUE(LVTransform3DIsIdentity(LVTransform3DMakeRotation(angle, NAN, 0, 0)));
  }
}

TEST(Transform3D, GeneralAxisIsNormalised) {
  expect_near(LVTransform3DMakeRotation(0.7, 0, 0, 2), LVTransform3DMakeRotation(0.7, 0, 0, 1),
              1e-15);
  // A general axis: the axis itself is fixed and rows stay orthonormal.
  LVTransform3D r = LVTransform3DMakeRotation(1.1, 1, 2, 3);
  double len = std::sqrt(14.0);
  double ax = 1 / len, ay = 2 / len, az = 3 / len;
  // These three sums are the axis, as a row vector, times the matrix. A rotation must give the
  // same axis back.
  EXPECT_NEAR(ax * r.m11 + ay * r.m21 + az * r.m31, ax, 1e-15);
  EXPECT_NEAR(ax * r.m12 + ay * r.m22 + az * r.m32, ay, 1e-15);
  EXPECT_NEAR(ax * r.m13 + ay * r.m23 + az * r.m33, az, 1e-15);
  // The dot product of rows 1 and 2 is zero when they are perpendicular.
  EXPECT_NEAR(r.m11 * r.m21 + r.m12 * r.m22 + r.m13 * r.m23, 0, 1e-15);
  EXPECT_EQ(r.m44, 1);
  EXPECT_EQ(r.m14, 0);
  EXPECT_EQ(r.m41, 0);
}

TEST(Transform3D, ConcatAppliesFirstOperandFirst) {
  LVTransform3D s = LVTransform3DMakeScale(2, 2, 2);
  LVTransform3D t = LVTransform3DMakeTranslation(10, 0, 0);
  // Scale then translate: (1, 0, 0) -> (2, 0, 0) -> (12, 0, 0).
  LVTransform3D st = LVTransform3DConcat(s, t);
  // m11 * 1 + m41 is the x of the transformed point (1, 0, 0).
  EXPECT_EQ(st.m11 * 1 + st.m41, 12);
  LVTransform3D ts = LVTransform3DConcat(t, s);
  // Translating first gives 1 -> 11 -> 22, because the scale also doubles the offset.
  EXPECT_EQ(ts.m11 * 1 + ts.m41, 22);
}

TEST(Transform3D, ConcatMayAliasItsInputs) {
  LVTransform3D a = general(), b = LVTransform3DMakeRotation(0.4, 1, 1, 0);
  LVTransform3D expected = LVTransform3DConcat(a, b);
  LVTransform3D x = a;
  // Output and left operand are the same object. Entries stored too early would feed into later
  // sums, so the function must read what it needs before overwriting it.
  LVTransform3DConcat_(&x, &x, &b);
  EXPECT_TRUE(LVTransform3DEqualToTransform(x, expected));
  LVTransform3D y = b;
  LVTransform3DConcat_(&y, &a, &y);
  EXPECT_TRUE(LVTransform3DEqualToTransform(y, expected));
}

// Products and right translations keep every sum as written, term by term
// in order of k, to the bit: negative zeros, infinities and NaNs included
// (a form that skipped zero terms would give +0 for −0 + +0 or lose an
// ∞ × 0 NaN).
TEST(Transform3D, ProductsKeepEverySumToTheBit) {
  const double inf = INFINITY;
  // The rows cover ordinary values, negative zeros, an infinity that meets zeros, and a NaN next
  // to a perspective entry.
  const LVTransform3D cases[][2] = {
      {general(), LVTransform3DMakeRotation(0.4, 1, 1, 0)},
      {make({-0.0, 1, 0, 0, 0, -0.0, 0, 0, 0, 0, 1, 0, -0.0, -0.0, 0, 1}), make({1, 0, 0, 0, 0, -0.0, 0, 0, 0, 0, -0.0, 0, -0.0, 0, 0, 1})},
      {make({inf, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), LVTransform3DMakeTranslation(1, -0.0, 3)},
      {make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -0.25, 5, -0.0, 7, 1}), make({2, 0, 0, NAN, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1})},
  };
  // Plain == would accept -0 for +0 and reject a NaN equal in every bit, so the bytes are
  // compared.
  auto same_bits = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  for (const auto &c : cases) {
    const double *a = &c[0].m11, *b = &c[1].m11;
    const LVTransform3D p = LVTransform3DConcat(c[0], c[1]);
    const double *r = &p.m11;
    for (int i = 0; i < 4; i++) {
      for (int j = 0; j < 4; j++) {
        // Floating-point addition is not associative, so regrouping these terms could change the
        // last bit.
        const double sum = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
        EXPECT_TRUE(same_bits(r[4 * i + j], sum)) << "product entry " << 4 * i + j;
      }
    }
    const double tx = b[12], ty = b[13], tz = b[14];
    const LVTransform3D t = LVTransform3DTranslateRight(c[0], tx, ty, tz);
    const double *q = &t.m11;
    for (int i = 0; i < 4; i++) {
      const double w = a[4 * i + 3];
      // A right translation adds w times the offset to each row and leaves w alone. In the last
      // case row 3 is (0, 0, 1, -0.25) and the offset (1, 2, 3), giving (-0.25, -0.5, 0.25,
      // -0.25).
      const double row[4] = {a[4 * i] + w * tx, a[4 * i + 1] + w * ty, a[4 * i + 2] + w * tz, w};
      for (int j = 0; j < 4; j++) EXPECT_TRUE(same_bits(q[4 * i + j], row[j])) << "translated entry " << 4 * i + j;
    }
  }
}

TEST(Transform3D, TranslateScaleRotateAreLeftProducts) {
  LVTransform3D t = general();
  // The new operation goes in front of t: a point is moved, scaled or turned first and then passes
  // through t.
  EXPECT_TRUE(LVTransform3DEqualToTransform(
      LVTransform3DTranslate(t, 1, 2, 3),
      LVTransform3DConcat(LVTransform3DMakeTranslation(1, 2, 3), t)));
  EXPECT_TRUE(LVTransform3DEqualToTransform(
      LVTransform3DScale(t, 2, 3, 4), LVTransform3DConcat(LVTransform3DMakeScale(2, 3, 4), t)));
  EXPECT_TRUE(LVTransform3DEqualToTransform(
      LVTransform3DRotate(t, 0.5, 0, 1, 1),
      LVTransform3DConcat(LVTransform3DMakeRotation(0.5, 0, 1, 1), t)));
  expect_near(LVTransform3DTranslateRight(t, 1, 2, 3),
              LVTransform3DConcat(t, LVTransform3DMakeTranslation(1, 2, 3)), 1e-12);
}

TEST(Transform3D, TranslateLeftAndRight) {
  LVTransform3D plain = LVTransform3DMakeTranslation(5, 6, 7);
  // Offsets of two pure translations simply add, so both sides give (6, 8, 10).
  EXPECT_TRUE(LVTransform3DEqualToTransform(LVTransform3DTranslate(plain, 1, 2, 3),
                                            LVTransform3DTranslateRight(plain, 1, 2, 3)));
  LVTransform3D scaled = LVTransform3DMakeScale(2, 2, 2);
  LVTransform3D left = LVTransform3DTranslate(scaled, 1, 2, 3);
  LVTransform3D right = LVTransform3DTranslateRight(scaled, 1, 2, 3);
  // The left offset passes through the scale (1 * 2 and 3 * 2), while the right one is added after
  // it and stays 1 and 3.
  EXPECT_EQ(left.m41, 2);
  EXPECT_EQ(left.m43, 6);
  EXPECT_EQ(right.m41, 1);
  EXPECT_EQ(right.m43, 3);
}

TEST(Transform3D, ConcatAffineTransform) {
  DXAffineTransform m = {1, 2, 3, 4, 5, 6};
  LVTransform3D t = general();
  expect_near(LVTransform3DConcatAffineTransform(m, t),
              LVTransform3DConcat(LVTransform3DMakeAffineTransform(m), t), 0);
  LVTransform3D out = t;
  // The output is also the second operand, so its old entries must survive until they are used.
  LVTransform3DConcatAffineTransform_(&out, &m, &out);
  expect_near(out, LVTransform3DConcatAffineTransform(m, t), 0);
}

TEST(Transform3D, InvertGeneral) {
  LVTransform3D t = general();
  LVTransform3D inv;
  // A failed inversion would leave inv unset, so the test stops here instead of comparing it.
  ASSERT_TRUE(LVTransform3DInvert_(&inv, &t));
  expect_near(LVTransform3DConcat(t, inv), LVTransform3DIdentity, 1e-13);
  expect_near(LVTransform3DConcat(inv, t), LVTransform3DIdentity, 1e-13);
  // In place.
  LVTransform3D same = t;
  ASSERT_TRUE(LVTransform3DInvert_(&same, &same));
  EXPECT_TRUE(LVTransform3DEqualToTransform(same, inv));
}

TEST(Transform3D, InvertAffinePath) {
  LVTransform3D t = LVTransform3DMakeAffineTransform(DXAffineTransform{2, 0, 0, 4, 6, 8});
  LVTransform3D inv = LVTransform3DInvert(t);
  // x' = 2x + 6 gives x = x' / 2 - 3, and y' = 4y + 8 gives y = y' / 4 - 2. These numbers are
  // exact in binary, so no tolerance is needed.
  EXPECT_TRUE(LVTransform3DEqualToTransform(
      inv, LVTransform3DMakeAffineTransform(DXAffineTransform{0.5, 0, 0, 0.25, -3, -2})));
  // A singular 2D part still takes the affine path and succeeds.
  LVTransform3D flat = LVTransform3DMakeScale(0, 1, 1);
  LVTransform3D out;
  // Only the return value is checked: true does not prove that the 2D part had an inverse.
  EXPECT_TRUE(LVTransform3DInvert_(&out, &flat));
}

TEST(Transform3D, InvertSingular) {
  LVTransform3D t = LVTransform3DMakeScale(1, 1, 0);  // not affine: m33 is 0
  // The sevens make a stray write visible, since a failed inversion must leave the output
  // untouched.
  LVTransform3D out = make({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
  LVTransform3D before = out;
  EXPECT_FALSE(LVTransform3DInvert_(&out, &t));
  EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
  // The form that returns a matrix cannot report failure and hands back its input, so callers who
  // need to know must use the pointer form.
  LVTransform3D back = LVTransform3DInvert(t);
  EXPECT_EQ(std::memcmp(&back, &t, sizeof t), 0);

  LVTransform3D nan = general();
  nan.m11 = NAN;
  // A NaN determinant is not equal to 0, so a bare zero test would miss this case.
  EXPECT_FALSE(LVTransform3DInvert_(&out, &nan));
}

TEST(Transform3D, Tests) {
  LVTransform3D t = LVTransform3DIdentity;
  // Even 1e-300 breaks the exact affine test, which has no tolerance. The 2D test passes because
  // m34 only matters for points with a depth.
  t.m34 = 1e-300;
  EXPECT_FALSE(LVTransform3DIsAffine(t));
  EXPECT_TRUE(LVTransform3DIs2DAffine(&t));
  EXPECT_TRUE(LVTransform3DIsAffine(LVTransform3DMakeAffineTransform({1, 2, 3, 4, 5, 6})));
  LVTransform3D z = LVTransform3DIdentity;
  z.m43 = 5;  // depth offsets are not 2D-affine-relevant but break exact affinity
  EXPECT_FALSE(LVTransform3DIsAffine(z));
  EXPECT_TRUE(LVTransform3DIs2DAffine(&z));

  LVTransform3D quarter = LVTransform3DMakeRotation(M_PI / 2, 0, 0, 1);
  // A quarter turn swaps the x and y directions, so upright rectangles stay upright.
  EXPECT_TRUE(LVTransform3DIsRectilinear(&quarter));
  LVTransform3D tilt = LVTransform3DMakeRotation(0.3, 0, 0, 1);
  EXPECT_FALSE(LVTransform3DIsRectilinear(&tilt));
  LVTransform3D persp = LVTransform3DIdentity;
  persp.m24 = 0.01;
  EXPECT_FALSE(LVTransform3DIsRectilinear(&persp));
  EXPECT_FALSE(LVTransform3DIs2DAffine(&persp));
}

TEST(Transform3D, EqualityFollowsFloatComparison) {
  LVTransform3D a = LVTransform3DIdentity, b = LVTransform3DIdentity;
  a.m41 = -0.0;
  b.m41 = 0.0;
  EXPECT_TRUE(LVTransform3DEqualToTransform(a, b));
  a.m23 = NAN;
  // A matrix holding NaN differs even from itself, which rules out a shortcut on equal addresses
  // or equal bytes.
  EXPECT_FALSE(LVTransform3DEqualToTransform(a, a));
  EXPECT_FALSE(LVTransform3DEqualToTransform_(&a, &a));
}

TEST(Transform3D, Transpose) {
  LVTransform3D t = general(), out;
  LVTransform3DTranspose(&out, &t);
  EXPECT_EQ(out.m12, t.m21);
  EXPECT_EQ(out.m41, t.m14);
  // In place, each mirrored pair must be swapped, as a plain copy would lose one half.
  LVTransform3DTranspose(&out, &out);
  EXPECT_TRUE(LVTransform3DEqualToTransform(out, t));
}

TEST(Transform3D, ScaleGetters) {
  double sx = 0, sy = 0;
  LVTransform3D id = LVTransform3DIdentity;
  EXPECT_EQ(LVTransform3DGetScale(&id, &sx, &sy), 1.0);
  EXPECT_EQ(sx, 1.0);
  EXPECT_EQ(sy, 1.0);

  LVTransform3D two = LVTransform3DMakeScale(2, 2, 1);
  // Either output pointer may be null when only the returned value is wanted.
  EXPECT_FLOAT_EQ(LVTransform3DGetScale(&two, nullptr, nullptr), 2.0);

  LVTransform3D s = LVTransform3DMakeScale(2, 3, 1);
  // The return value is the mean of the two factors: (2 + 3) / 2 = 2.5.
  EXPECT_FLOAT_EQ(LVTransform3DGetScale(&s, &sx, &sy), 2.5);
  EXPECT_FLOAT_EQ(sx, 2.0);
  EXPECT_FLOAT_EQ(sy, 3.0);
  double rx = 0, ry = 0;
  LVTransform3DGetScaleRecip(&s, &rx, &ry);
  EXPECT_FLOAT_EQ(rx, 0.5);
  EXPECT_FLOAT_EQ(ry, 1.0 / 3.0);

  // m44 divides the factors.
  LVTransform3D w = LVTransform3DMakeScale(4, 4, 1);
  w.m44 = 2;
  EXPECT_FLOAT_EQ(LVTransform3DGetScale(&w, &sx, nullptr), 2.0);
  LVTransform3D r = LVTransform3DMakeRotation(0.6, 0, 0, 1);
  // Row 1 is (cos 0.6, sin 0.6), with length 1. The factor is that length and not m11, which is
  // about 0.825.
  EXPECT_FLOAT_EQ(LVTransform3DGetScale(&r, nullptr, nullptr), 1.0);
}

}  // namespace
