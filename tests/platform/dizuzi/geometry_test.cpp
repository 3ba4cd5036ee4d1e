/*
 * Checks the rectangle and affine transform helpers on small values whose results can be worked
 * out by hand. Rectangles may carry negative sizes, leave out their far edges, and have two
 * special values, null and infinite, that pass through the operations by rules of their own. In a
 * concatenation the first transform acts first. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/dizuzi/geometry.h"

namespace {

TEST(DXRect, NullAndInfinite) {
  EXPECT_TRUE(DXRectIsNull(DXRectNull));
  EXPECT_TRUE(DXRectIsEmpty(DXRectNull));
  EXPECT_FALSE(DXRectIsNull(DXRectInfinite));
  EXPECT_TRUE(DXRectIsInfinite(DXRectInfinite));
  EXPECT_FALSE(DXRectIsEmpty(DXRectInfinite));
  EXPECT_TRUE(DXRectIsEmpty(DXRectMake(1, 1, 0, 5)));
  // A negative width still covers ground: here x runs from -1 to 1, so the rectangle is not empty
  // as the zero width above is.
  EXPECT_FALSE(DXRectIsEmpty(DXRectMake(1, 1, -2, 5)));
  // The far edge is origin plus width, and that sum must not overflow to infinity.
  EXPECT_TRUE(std::isfinite(DXRectGetMaxX(DXRectInfinite)));
}

TEST(DXRect, StandardizeAndEdges) {
  DXRect r = DXRectStandardize(DXRectMake(10, 10, -4, -6));
  EXPECT_TRUE(DXRectEqualToRect(r, DXRectMake(6, 4, 4, 6)));
  // Equality compares the area covered, not the raw fields: 10 - 4 = 6 and 10 - 6 = 4 give the
  // same corner.
  EXPECT_TRUE(DXRectEqualToRect(DXRectMake(10, 10, -4, -6), r));
  EXPECT_EQ(DXRectGetMinX(DXRectMake(10, 0, -4, 1)), 6);
  EXPECT_EQ(DXRectGetMaxY(DXRectMake(0, 10, 1, -4)), 10);
  EXPECT_EQ(DXRectGetMidX(DXRectMake(0, 0, 4, 1)), 2);
  EXPECT_EQ(DXRectGetWidth(DXRectMake(0, 0, -4, 1)), 4);
}

TEST(DXRect, IntegralInsetOffset) {
  // Edges round outwards: x 0.5 to 1.5 becomes 0 to 2, and y -0.5 to 0.5 becomes -1 to 1.
  EXPECT_TRUE(DXRectEqualToRect(DXRectIntegral(DXRectMake(0.5, -0.5, 1, 1)), DXRectMake(0, -1, 2, 2)));
  EXPECT_TRUE(DXRectIsNull(DXRectIntegral(DXRectNull)));
  EXPECT_TRUE(DXRectIsInfinite(DXRectIntegral(DXRectInfinite)));
  EXPECT_TRUE(DXRectEqualToRect(DXRectInset(DXRectMake(0, 0, 10, 10), 2, 3), DXRectMake(2, 3, 6, 4)));
  // Taking 6 from both sides of a width of 10 leaves -2, which gives null and not a rectangle of
  // negative width.
  EXPECT_TRUE(DXRectIsNull(DXRectInset(DXRectMake(0, 0, 10, 10), 6, 0)));
  EXPECT_TRUE(DXRectEqualToRect(DXRectOffset(DXRectMake(1, 1, 2, 2), 3, -1), DXRectMake(4, 0, 2, 2)));
  EXPECT_TRUE(DXRectIsNull(DXRectOffset(DXRectNull, 3, 3)));
}

TEST(DXRect, UnionIntersectionContains) {
  DXRect a = DXRectMake(0, 0, 10, 10), b = DXRectMake(5, 5, 10, 10);
  EXPECT_TRUE(DXRectEqualToRect(DXRectUnion(a, b), DXRectMake(0, 0, 15, 15)));
  // Null changes nothing in a union, just as infinite changes nothing in an intersection.
  EXPECT_TRUE(DXRectEqualToRect(DXRectUnion(DXRectNull, b), b));
  EXPECT_TRUE(DXRectIsInfinite(DXRectUnion(a, DXRectInfinite)));
  EXPECT_TRUE(DXRectEqualToRect(DXRectIntersection(a, b), DXRectMake(5, 5, 5, 5)));
  EXPECT_TRUE(DXRectIsNull(DXRectIntersection(a, DXRectMake(20, 0, 1, 1))));
  EXPECT_TRUE(DXRectEqualToRect(DXRectIntersection(DXRectInfinite, b), b));
  // Sharing only the edge x = 10 is no intersection.
  EXPECT_FALSE(DXRectIntersectsRect(a, DXRectMake(10, 0, 5, 5)));
  EXPECT_TRUE(DXRectIntersectsRect(a, b));
  EXPECT_TRUE(DXRectContainsPoint(a, DXPointMake(0, 0)));
  EXPECT_FALSE(DXRectContainsPoint(a, DXPointMake(10, 5)));
  EXPECT_TRUE(DXRectContainsRect(a, DXRectMake(0, 0, 10, 10)));
  EXPECT_FALSE(DXRectContainsRect(a, b));
  EXPECT_FALSE(DXRectContainsRect(DXRectNull, DXRectNull));
}

TEST(DXAffineTransform, Basics) {
  DXAffineTransform s = DXAffineTransformMakeScale(2, 3);
  DXAffineTransform t = DXAffineTransformMakeTranslation(10, 20);
  // Scale first, then translate.
  DXPoint p = DXPointApplyAffineTransform(DXPointMake(1, 1), DXAffineTransformConcat(s, t));
  EXPECT_EQ(p.x, 12);
  EXPECT_EQ(p.y, 23);
  // Translate acts before the transform it is applied to.
  p = DXPointApplyAffineTransform(DXPointMake(1, 1), DXAffineTransformTranslate(s, 10, 20));
  // (1 + 10) * 2 = 22 and (1 + 20) * 3 = 63; the other order above gives 1 * 2 + 10 = 12.
  EXPECT_EQ(p.x, 22);
  EXPECT_EQ(p.y, 63);
  p = DXPointApplyAffineTransform(DXPointMake(1, 0), DXAffineTransformMakeRotation(M_PI / 2));
  // The cosine of M_PI / 2 is about 6e-17 in doubles, so an exact zero cannot be asked for.
  EXPECT_NEAR(p.x, 0, 1e-16);
  EXPECT_NEAR(p.y, 1, 1e-16);
  DXAffineTransform r = DXAffineTransformRotate(DXAffineTransformIdentity, 0.5);
  EXPECT_TRUE(DXAffineTransformEqualToTransform(r, DXAffineTransformMakeRotation(0.5)));
  EXPECT_TRUE(DXAffineTransformEqualToTransform(DXAffineTransformScale(DXAffineTransformIdentity, 2, 3), s));
}

TEST(DXAffineTransform, Invert) {
  DXAffineTransform m = DXAffineTransformMake(1, 2, 3, 5, 7, 11);
  DXAffineTransform i = DXAffineTransformInvert(m);
  DXAffineTransform id = DXAffineTransformConcat(m, i);
  EXPECT_NEAR(id.a, 1, 1e-12);
  EXPECT_NEAR(id.b, 0, 1e-12);
  EXPECT_NEAR(id.c, 0, 1e-12);
  EXPECT_NEAR(id.d, 1, 1e-12);
  EXPECT_NEAR(id.tx, 0, 1e-12);
  EXPECT_NEAR(id.ty, 0, 1e-12);
  // The determinant is 1 * 4 - 2 * 2 = 0. A matrix without an inverse comes back unchanged, with
  // no other sign of failure.
  DXAffineTransform singular = DXAffineTransformMake(1, 2, 2, 4, 5, 6);
  EXPECT_TRUE(DXAffineTransformEqualToTransform(DXAffineTransformInvert(singular), singular));
  EXPECT_TRUE(DXAffineTransformIsIdentity(DXAffineTransformIdentity));
}

}  // namespace
