/*
 * Checks that transforms can be split into parts, rebuilt from them and blended. The 3D tests
 * decompose into scale, skew, rotation, translation and perspective, then compose and expect the
 * input back, apart from a changed m44. The interpolation tests pick cases where blending parts
 * and blending raw entries differ, plus the fallback for ends that cannot be split. The affine
 * tests do the same for a 2D form with two scales, an angle and a remaining matrix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/geometry.h"
#include "toolkit/transform_decompose.h"

namespace {

void expect_near(const LVTransform3D &a, const LVTransform3D &b, double eps) {
  const double *x = &a.m11, *y = &b.m11;
  for (int i = 0; i < 16; i++) EXPECT_NEAR(x[i], y[i], eps) << "entry " << i;
}

void expect_near(const DXAffineTransform &a, const DXAffineTransform &b, double eps) {
  EXPECT_NEAR(a.a, b.a, eps);
  EXPECT_NEAR(a.b, b.b, eps);
  EXPECT_NEAR(a.c, b.c, eps);
  EXPECT_NEAR(a.d, b.d, eps);
  EXPECT_NEAR(a.tx, b.tx, eps);
  EXPECT_NEAR(a.ty, b.ty, eps);
}

// The order of scale, skew, rotation, translation matters: it lets the decomposition give back the
// scale 2 and the translation 5 as they were put in. The skew adds a quarter of y to x.
LVTransform3D sample() {
  LVTransform3D t = LVTransform3DMakeScale(2, 3, 0.5);
  LVTransform3D skew = LVTransform3DIdentity;
  skew.m21 = 0.25;
  t = LVTransform3DConcat(t, skew);
  t = LVTransform3DConcat(t, LVTransform3DMakeRotation(0.8, 1, 2, 3));
  t = LVTransform3DConcat(t, LVTransform3DMakeTranslation(5, -6, 7));
  return t;
}

TEST(TransformDecompose, Identity) {
  for (bool quaternion : {true, false}) {
    LVTransform3DDecomposition d;
    ASSERT_TRUE(LVTransform3DDecompose(&LVTransform3DIdentity, &d, quaternion));
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(d.scale[i], 1);
      EXPECT_EQ(d.skew[i], 0);
      EXPECT_EQ(d.translation[i], 0);
      EXPECT_EQ(d.perspective[i], 0);
      // Zero holds for both forms: three Euler angles, or the x, y, z of the unit quaternion (0,
      // 0, 0, 1).
      EXPECT_EQ(d.rotation[i], 0);
    }
    EXPECT_EQ(d.perspective[3], 1);
    EXPECT_EQ(d.quaternion, quaternion);
    if (quaternion) {
      EXPECT_EQ(d.rotation[3], 1);
    }
  }
}

TEST(TransformDecompose, EulerLeavesFourthFieldAlone) {
  LVTransform3DDecomposition d;
  // The marker shows that the Euler form writes three values only, so readers must check the
  // quaternion flag before using the fourth.
  d.rotation[3] = 42;
  ASSERT_TRUE(LVTransform3DDecompose(&LVTransform3DIdentity, &d, false));
  EXPECT_EQ(d.rotation[3], 42);
}

TEST(TransformDecompose, Mirror) {
  LVTransform3D m = LVTransform3DMakeScale(-1, 1, 1);
  LVTransform3DDecomposition d;
  ASSERT_TRUE(LVTransform3DDecompose(&m, &d, true));
  // A rotation cannot hold a mirror, so a negative determinant negates all three scales. What
  // remains of diag(-1, 1, 1) is diag(1, -1, -1), a half turn about x, which is the quaternion (1,
  // 0, 0, 0).
  EXPECT_EQ(d.scale[0], -1);
  EXPECT_EQ(d.scale[1], -1);
  EXPECT_EQ(d.scale[2], -1);
  EXPECT_EQ(d.rotation[0], 1);
  EXPECT_EQ(d.rotation[1], 0);
  EXPECT_EQ(d.rotation[2], 0);
  EXPECT_EQ(d.rotation[3], 0);
  LVTransform3D back;
  LVTransform3DCompose(&back, &d);
  expect_near(back, m, 0);
}

TEST(TransformDecompose, ComposeUndoesDecompose) {
  LVTransform3D t = sample();
  for (bool quaternion : {true, false}) {
    LVTransform3DDecomposition d;
    ASSERT_TRUE(LVTransform3DDecompose(&t, &d, quaternion));
    EXPECT_NEAR(d.translation[0], 5, 1e-15);
    EXPECT_NEAR(d.scale[0], 2, 1e-12);
    LVTransform3D back;
    LVTransform3DCompose(&back, &d);
    expect_near(back, t, 1e-12);
  }
}

TEST(TransformDecompose, Perspective) {
  LVTransform3D t = sample();
  LVTransform3D p = LVTransform3DIdentity;
  p.m34 = -1.0 / 500;
  // Applied after the z offset of 7, the perspective makes m44 equal 1 - 7 / 500 = 0.986, so the
  // round trip must also restore an m44 other than 1.
  t = LVTransform3DConcat(t, p);
  LVTransform3DDecomposition d;
  ASSERT_TRUE(LVTransform3DDecompose(&t, &d, true));
  LVTransform3D back;
  LVTransform3DCompose(&back, &d);
  expect_near(back, t, 1e-12);
}

TEST(TransformDecompose, M44IsNotDividedOut) {
  LVTransform3D t = sample();
  LVTransform3D u = t;
  u.m44 = 2;
  LVTransform3DDecomposition a, b;
  ASSERT_TRUE(LVTransform3DDecompose(&t, &a, true));
  ASSERT_TRUE(LVTransform3DDecompose(&u, &b, true));
  // Only the bytes before the quaternion field are compared, which keeps any trailing padding out
  // of the check.
  EXPECT_EQ(std::memcmp(&a, &b, offsetof(LVTransform3DDecomposition, quaternion)), 0);
  LVTransform3D back;
  LVTransform3DCompose(&back, &b);
  // The 2 is lost, so composing does not undo decomposing for such a matrix.
  EXPECT_EQ(back.m44, 1);
}

TEST(TransformDecompose, Failures) {
  LVTransform3DDecomposition d;
  // A known pattern fills the struct so that the final memcmp can show that none of the four
  // failures wrote to it.
  std::memset(&d, 0x5a, sizeof d);
  LVTransform3DDecomposition before = d;
  LVTransform3D t = LVTransform3DIdentity;
  t.m44 = 0;
  EXPECT_FALSE(LVTransform3DDecompose(&t, &d, true));
  for (int axis = 0; axis < 3; axis++) {
    // One scale at a time is zero, so a collapsed axis is caught whichever it is.
    LVTransform3D z = LVTransform3DMakeScale(axis == 0 ? 0 : 1, axis == 1 ? 0 : 1, axis == 2 ? 0 : 1);
    EXPECT_FALSE(LVTransform3DDecompose(&z, &d, true));
  }
  EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0);
}

TEST(TransformInterpolate, HalfwayRotation) {
  LVTransform3D b = LVTransform3DMakeRotation(M_PI / 2, 0, 0, 1);
  LVTransform3D out;
  LVTransform3DInterpolate(&out, &LVTransform3DIdentity, &b, 0.5);
  // Blending the entries instead would give m11 = 0.5, where a real 45 degree turn has about
  // 0.707.
  expect_near(out, LVTransform3DMakeRotation(M_PI / 4, 0, 0, 1), 1e-6);
}

TEST(TransformInterpolate, ShortestPath) {
  // 170 and -170 degrees about z: the short way passes through 180 degrees.
  LVTransform3D a = LVTransform3DMakeRotation(170 * M_PI / 180, 0, 0, 1);
  LVTransform3D b = LVTransform3DMakeRotation(-170 * M_PI / 180, 0, 0, 1);
  LVTransform3D out;
  // Averaging the plain angles would give 0 degrees, the opposite direction. A quaternion and its
  // negative mean the same rotation, so the blend has to choose the sign with the shorter arc.
  LVTransform3DInterpolate(&out, &a, &b, 0.5);
  expect_near(out, LVTransform3DMakeRotation(M_PI, 0, 0, 1), 1e-6);
}

TEST(TransformInterpolate, EndsReproduceInputs) {
  LVTransform3D a = sample();
  LVTransform3D b = LVTransform3DConcat(LVTransform3DMakeRotation(-1.2, 0, 1, 0),
                                        LVTransform3DMakeTranslation(1, 2, 3));
  LVTransform3D out;
  LVTransform3DInterpolate(&out, &a, &b, 0);
  // The tolerance means callers should not expect the input bits back at 0 or 1.
  expect_near(out, a, 1e-9);
  LVTransform3DInterpolate(&out, &a, &b, 1);
  expect_near(out, b, 1e-9);
}

TEST(TransformInterpolate, TranslationAndScaleAreLinear) {
  LVTransform3D a = LVTransform3DMakeTranslation(0, 0, 0);
  LVTransform3D b = LVTransform3DConcat(LVTransform3DMakeScale(3, 3, 3),
                                        LVTransform3DMakeTranslation(10, 20, 30));
  LVTransform3D out;
  // Scale goes 1 + 0.25 * (3 - 1) = 1.5 and the offset is a quarter of (10, 20, 30).
  LVTransform3DInterpolate(&out, &a, &b, 0.25);
  expect_near(out,
              LVTransform3DConcat(LVTransform3DMakeScale(1.5, 1.5, 1.5),
                                  LVTransform3DMakeTranslation(2.5, 5, 7.5)),
              1e-12);
}

TEST(TransformInterpolate, UndecomposableEndBlendsEntries) {
  LVTransform3D a = LVTransform3DIdentity;
  LVTransform3D b = LVTransform3DMakeScale(0, 4, 1);  // singular: no decomposition
  LVTransform3D out;
  LVTransform3DInterpolate(&out, &a, &b, 0.5);
  // Entry by entry, (1 + 0) / 2 = 0.5 and (1 + 4) / 2 = 2.5.
  LVTransform3D expected = LVTransform3DMakeScale(0.5, 2.5, 1);
  expect_near(out, expected, 0);
  // With the ends swapped the fallback must still apply: 0 + 0.25 * 1 = 0.25 and 4 + 0.25 * (1 -
  // 4) = 3.25.
  LVTransform3DInterpolate(&out, &b, &a, 0.25);
  expect_near(out, LVTransform3DMakeScale(0.25, 3.25, 1), 0);
}

TEST(AffineDecompose, RoundTrip) {
  DXAffineTransform m = DXAffineTransformConcat(
      DXAffineTransformConcat(DXAffineTransformMakeScale(2, 3), DXAffineTransformMakeRotation(0.7)),
      DXAffineTransformMakeTranslation(4, 5));
  LV_DXAffineTransformParts p;
  LV_DXAffineTransformDecompose(&p, m);
  EXPECT_NEAR(p.scale_x, 2, 1e-12);
  EXPECT_NEAR(p.scale_y, 3, 1e-12);
  EXPECT_NEAR(p.angle, 0.7, 1e-12);
  // rest holds what is left once scale and rotation are taken out, here the translation alone.
  expect_near(p.rest, DXAffineTransformMakeTranslation(4, 5), 1e-12);
  DXAffineTransform back;
  LV_DXAffineTransformCompose(&back, &p);
  expect_near(back, m, 1e-12);
}

TEST(AffineDecompose, MirrorNegatesOneScale) {
  LV_DXAffineTransformParts p;
  // diag(-1, 1) could also be read as a y mirror with a half turn. The expected split puts the
  // sign on the axis that is really mirrored.
  LV_DXAffineTransformDecompose(&p, DXAffineTransformMakeScale(-1, 1));
  EXPECT_EQ(p.scale_x, -1);
  EXPECT_EQ(p.scale_y, 1);
  LV_DXAffineTransformDecompose(&p, DXAffineTransformMakeScale(1, -1));
  EXPECT_EQ(p.scale_x, 1);
  EXPECT_EQ(p.scale_y, -1);
}

TEST(AffineInterpolate, OppositeMirrorsAvoidZeroScale) {
  DXAffineTransform a = DXAffineTransformMakeScale(-1, 1);
  DXAffineTransform b = DXAffineTransformMakeScale(1, -1);
  // Blending the scales directly would take x from -1 to 1 and y from 1 to -1, both 0 at the
  // middle, and flatten the picture. The two mirrors differ by a half turn, so turning instead
  // keeps the determinant at -1 throughout.
  for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    DXAffineTransform m = LV_DXAffineTransformInterpolate(a, b, t);
    double det = m.a * m.d - m.b * m.c;
    EXPECT_NEAR(det, -1, 1e-12) << t;
  }
  expect_near(LV_DXAffineTransformInterpolate(a, b, 0), a, 1e-12);
  expect_near(LV_DXAffineTransformInterpolate(a, b, 1), b, 1e-12);
}

TEST(AffineInterpolate, AnglesTakeShortWay) {
  DXAffineTransform a = DXAffineTransformMakeRotation(3.0);
  DXAffineTransform b = DXAffineTransformMakeRotation(-3.0);
  // The short way from 3.0 to -3.0 crosses pi and spans about 0.28 radians. A plain average would
  // give 0.
  DXAffineTransform m = LV_DXAffineTransformInterpolate(a, b, 0.5);
  expect_near(m, DXAffineTransformMakeRotation(M_PI), 1e-12);
}

}  // namespace
