/*
 * Checks point and rectangle geometry under 4x4 transforms by comparing results with values worked
 * out by hand. Points are multiplied as row vectors and then divided by the resulting w, so the
 * cases start with that projection step and build up to whole rectangles. Exact comparison is used
 * where the arithmetic is exact, and a tolerance where rotations or inverses round. The last cases
 * cover corner points, bounding boxes and rounded-corner hit tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/geometry.h"
#include "toolkit/point_rect.h"

namespace {

// Gives w = 1 - z / d: points at z = 0 keep their size, z = d reaches w = 0, and anything beyond
// has negative w.
LVTransform3D perspective(double d) {
  LVTransform3D t = LVTransform3DIdentity;
  t.m34 = -1.0 / d;
  return t;
}

TEST(PointRect, ProjectionFactor) {
  double z = 0;
  DXPoint p = LVPointToDXPoint(LVPoint{2, 4, 6, 2}, &z);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 2);
  EXPECT_EQ(z, 3);

  // Near w = 1 the factor is w itself, not 1/w.
  p = LVPointToDXPoint(LVPoint{2, 4, 6, 1.0000001}, &z);
  EXPECT_EQ(p.x, 2 * 1.0000001);
  EXPECT_EQ(p.y, 4 * 1.0000001);
  EXPECT_EQ(z, 6 * 1.0000001);

  // Zero and negative w both give a factor of +infinity, so the sign of each result comes from the
  // coordinate itself. The depth pointer may be null.
  p = LVPointToDXPoint(LVPoint{1, 1, 0, 0}, nullptr);
  EXPECT_EQ(p.x, INFINITY);
  EXPECT_EQ(p.y, INFINITY);
  p = LVPointToDXPoint(LVPoint{1, -1, 0, -2}, nullptr);
  EXPECT_EQ(p.x, INFINITY);
  EXPECT_EQ(p.y, -INFINITY);
  EXPECT_TRUE(std::isnan(LVProjectionFactor(NAN)));
}

TEST(PointRect, PointProducts) {
  LVTransform3D t = LVTransform3DMakeTranslation(1, 2, 3);
  LVPoint p = LVPointApplyTransform(LVPoint{1, 1, 1, 1}, t);
  EXPECT_TRUE(LVPointEqualToPoint(p, LVPoint{2, 3, 4, 1}));
  // Translation is scaled by w, and w is 0 here, so the point stays put.
  EXPECT_TRUE(LVPointEqualToPoint(LVPointApplyTransform(LVPointZero, t), LVPointZero));

  struct Record {
    LVPoint p;
    int tag;
  } records[3] = {{{1, 0, 0, 1}, 7}, {{0, 1, 0, 1}, 8}, {{0, 0, 1, 1}, 9}};
  // The stride is the size of the whole record, so the points change in place and the tags between
  // them are stepped over.
  LVPointArrayApplyTransform(&records[0].p, sizeof(Record), 3, &t);
  EXPECT_TRUE(LVPointEqualToPoint(records[0].p, LVPoint{2, 2, 3, 1}));
  EXPECT_TRUE(LVPointEqualToPoint(records[2].p, LVPoint{1, 2, 4, 1}));
  EXPECT_EQ(records[1].tag, 8);
  // A count of 0 must touch nothing; another pass would have given {3, 4, 6, 1}.
  LVPointArrayApplyTransform(&records[0].p, sizeof(Record), 0, &t);
  EXPECT_TRUE(LVPointEqualToPoint(records[0].p, LVPoint{2, 2, 3, 1}));
}

TEST(PointRect, DXPointThroughPerspective) {
  LVTransform3D t = LVTransform3DConcat(LVTransform3DMakeTranslation(0, 0, 0), perspective(500));
  // Makes w depend on x: 100 * 0.001 + 1 = 1.1. The m34 term adds nothing because z is 0.
  t.m14 = 0.001;
  DXPoint p = LV_DXPointApplyTransform(DXPoint{100, 50}, t);
  double w = 100 * 0.001 + 1;
  EXPECT_DOUBLE_EQ(p.x, 100 / w);
  EXPECT_DOUBLE_EQ(p.y, 50 / w);
}

TEST(PointRect, UnapplyInverseLandsOnLayerPlane) {
  // A layer rotated about y and seen in perspective: unapplying the inverse
  // must give the layer-plane point that the forward transform maps there.
  LVTransform3D t = LVTransform3DConcat(LVTransform3DMakeRotation(0.5, 0, 1, 0), perspective(800));
  LVTransform3D inv;
  ASSERT_TRUE(LVTransform3DInvert_(&inv, &t));
  DXPoint layer = {30, -20};
  DXPoint parent = LV_DXPointApplyTransform(layer, t);
  // The projected point has lost its depth, so running it through the inverse at z = 0 would
  // generally miss the layer plane.
  DXPoint back = LV_DXPointUnapplyInverseTransform(parent, inv);
  EXPECT_NEAR(back.x, layer.x, 1e-9);
  EXPECT_NEAR(back.y, layer.y, 1e-9);
}

TEST(PointRect, RectsThroughTransforms) {
  LVTransform3D any = LVTransform3DMakeRotation(0.3, 1, 1, 0);
  EXPECT_TRUE(DXRectIsNull(LV_DXRectApplyTransform(DXRectNull, any)));
  EXPECT_TRUE(DXRectIsInfinite(LV_DXRectApplyTransform(DXRectInfinite, any)));
  EXPECT_TRUE(DXRectIsNull(LV_DXRectUnapplyInverseTransform(DXRectNull, any)));

  // A quarter turn sends (x, y) to (-y, x), so x spans -1 to 0 and y spans 0 to 2.
  DXRect r = LV_DXRectApplyTransform(DXRectMake(0, 0, 2, 1), LVTransform3DMakeRotation(M_PI / 2, 0, 0, 1));
  EXPECT_NEAR(r.origin.x, -1, 1e-15);
  EXPECT_NEAR(r.origin.y, 0, 1e-15);
  EXPECT_NEAR(r.size.width, 1, 1e-15);
  EXPECT_NEAR(r.size.height, 2, 1e-15);

  // A corner behind the eye makes the whole result infinite.
  LVTransform3D p = perspective(100);
  // The far edge x = 1000 turns to z of about 866, giving w = 1 - 8.66, which is negative, while
  // the edge at x = 0 keeps w = 1.
  LVTransform3D tilt = LVTransform3DConcat(LVTransform3DMakeRotation(-M_PI / 3, 0, 1, 0), p);
  EXPECT_TRUE(DXRectIsInfinite(LV_DXRectApplyTransform(DXRectMake(0, 0, 1000, 10), tilt)));

  DXRect in_place = DXRectMake(1, 2, 3, 4);
  LV_DXRectApplyTransform_(&in_place, &LVTransform3DIdentity);
  EXPECT_TRUE(DXRectEqualToRect(in_place, DXRectMake(1, 2, 3, 4)));
}

TEST(PointRect, CornersAndBoundingBox) {
  // The negative width puts the second corner at 10 - 4 = 6; the bounding box then comes out with
  // positive width.
  DXRect r = DXRectMake(10, 0, -4, 2);
  DXPoint c[4];
  LV_DXRectToCornerPoints(&r, c);
  EXPECT_EQ(c[1].x, 6);
  EXPECT_EQ(c[2].y, 2);
  DXRect box;
  LV_DXPointArrayToRect(&box, 4, c);
  EXPECT_TRUE(DXRectEqualToRect(box, DXRectMake(6, 0, 4, 2)));

  DXPoint one = {3, 4};
  LV_DXPointArrayToRect(&box, 1, &one);
  EXPECT_EQ(box.origin.x, 3);
  EXPECT_EQ(box.size.width, 0);

  DXPoint with_nan[2] = {{0, 0}, {NAN, 1}};
  LV_DXPointArrayToRect(&box, 2, with_nan);
  EXPECT_TRUE(DXRectIsInfinite(box));
  DXPoint with_inf[2] = {{0, 0}, {1, INFINITY}};
  LV_DXPointArrayToRect(&box, 2, with_inf);
  EXPECT_TRUE(DXRectIsInfinite(box));
}

TEST(PointRect, RoundRectHitTest) {
  DXRect r = DXRectMake(0, 0, 10, 10);
  // With radius 5 the shape is a circle about (5, 5): 1.5 lies 4.95 away and is inside, 1.4 lies
  // 5.09 away and is outside. The top edge counts as inside, the right edge does not.
  struct Case {
    double x, y;
    bool inside;
  } cases[] = {{10, 5, false}, {0, 0, false}, {5, 0, true},  {1.5, 1.5, true},
               {1.4, 1.4, false}, {9.9, 9.9, false}, {5, 9.99, true}, {-0.1, 5, false}};
  for (const Case &c : cases) {
    DXPoint p = {c.x, c.y};
    EXPECT_EQ(LV_DXRoundRectContainsPoint(&r, &p, 5), c.inside) << c.x << "," << c.y;
  }
  DXPoint corner = {0, 0};
  EXPECT_TRUE(LV_DXRoundRectContainsPoint(&r, &corner, 0));
  EXPECT_TRUE(LV_DXRoundRectContainsPoint(&r, &corner, -1));
  // A negative width is not normalized here, so even the middle point misses.
  DXRect flipped = DXRectMake(10, 0, -10, 10);
  DXPoint mid = {5, 5};
  EXPECT_FALSE(LV_DXRoundRectContainsPoint(&flipped, &mid, 0));
}

TEST(PointRect, UnitRect) {
  EXPECT_TRUE(DXRectEqualToRect(LV_DXRectUnit, DXRectMake(0, 0, 1, 1)));
}

}  // namespace
