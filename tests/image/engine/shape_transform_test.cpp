/*
 * Checks how shapes and regions pass through affine transforms, how shapes unite and become
 * regions, and how a bounding shape gathers areas. The sign of the tolerance decides the rounding:
 * a positive one rounds outwards to cover the whole mapped area, while a negative one does not
 * enlarge it and may leave nothing. Raw region results are handed to Region wrappers, whose r
 * member is the pointer, and shapes that end up owning a region go through release().
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image/engine/shape_transform.h"
#include "platform/dizuzi/server/bounding_shape.h"
#include "tests/image/engine/engine_test_util.h"

using namespace engine_test;

namespace {

const DXAffineTransform kRotate45 = DXAffineTransformMakeRotation(M_PI / 4);

fe_shape rect_shape(double x, double y, double w, double h) { return fe_shape{nullptr, DXRectMake(x, y, w, h), 0}; }

// Tests the pointer as well as the flag, since a shape can lose its region and become a plain
// rectangle. Clearing the pointer makes a second call do nothing.
void release(fe_shape *shape) {
  if ((shape->flags & FE_SHAPE_OWNS_REGION) && shape->region != nullptr) DXSReleaseRegion(shape->region);
  shape->region = nullptr;
}

}  // namespace

TEST(ShapeTransform, LargeRotationGivesTiles) {
  fe_shape shape = rect_shape(0, 0, 1000, 1000);
  fe_shape_transform(&shape, &kRotate45, 100);
  ASSERT_NE(shape.region, nullptr);
  EXPECT_TRUE(shape.flags & FE_SHAPE_OWNS_REGION);
  // Tiles of side max(100, 1000 / 10) = 100, each rotated and rounded out.
  expect_rect(bounds(shape.region), -708, 0, 1416, 1415);
  EXPECT_FALSE(DXSRegionIsRectangular(shape.region));
  // The rotated square has its corners near (0, 0), (707, 707), (0, 1414) and (-707, 707). The
  // first probe sits at its middle; the second is inside the bounding box but far outside the
  // square, so a single box would fail the check.
  DXRect centre = DXRectMake(-10, 700, 20, 20), corner = DXRectMake(-700, 5, 5, 5);
  EXPECT_TRUE(DXSRectInRegion(shape.region, &centre));
  EXPECT_FALSE(DXSRectInRegion(shape.region, &corner));
  release(&shape);
}

TEST(ShapeTransform, RectangleCases) {
  // A small rotation: the rounded bounding box.
  fe_shape small = rect_shape(0, 0, 100, 100);
  // The corners land at x = -70.7 and 70.7 and at y = 0 and 141.4, which round out to -71, 71, 0
  // and 142.
  fe_shape_transform(&small, &kRotate45, 100);
  EXPECT_EQ(small.region, nullptr);
  expect_rect(small.rect, -71, 0, 142, 142);
  // An opaque area through a rotation is empty.
  fe_shape opaque = rect_shape(0, 0, 1000, 1000);
  fe_shape_transform(&opaque, &kRotate45, -100);
  EXPECT_TRUE(DXRectIsNull(opaque.rect));
  // Rectilinear transforms map the rectangle; a positive tolerance rounds out.
  DXAffineTransform scale = DXAffineTransformMakeScale(2, 2);
  fe_shape scaled = rect_shape(0.25, 0, 10, 10);
  // Scaling maps x from 0.25 and 10.25 to 0.5 and 20.5, rounded out to 0 and 21. With the negative
  // tolerance below, the 0.5 stays as it is.
  fe_shape_transform(&scaled, &scale, 100);
  expect_rect(scaled.rect, 0, 0, 21, 20);
  fe_shape exact = rect_shape(0.25, 0, 10, 10);
  fe_shape_transform(&exact, &scale, -100);
  expect_rect(exact.rect, 0.5, 0, 20, 20);
  // The infinite rectangle stays.
  fe_shape infinite{nullptr, DXRectInfinite, 0};
  fe_shape_transform(&infinite, &kRotate45, 100);
  EXPECT_TRUE(DXRectIsInfinite(infinite.rect));
}

TEST(ShapeTransform, RegionTransforms) {
  Region two(DXSNewRegionWithRect(0, 0, 10, 10));
  DXSRegionRef joined = nullptr;
  DXRect second = DXRectMake(20, 0, 10, 10);
  DXSUnionRegionWithRect(two.r, &second, &joined);
  Region source(joined);
  // A rects count of 0 marks a row whose result must be empty; its bounds are then not compared.
  struct row {
    DXAffineTransform m;
    int32_t tolerance;
    DXRect bounds;
    int rects;
  } rows[] = {
      {DXAffineTransformIdentity, 100, DXRectMake(0, 0, 30, 10), 2},
      {DXAffineTransformMakeTranslation(5, -3), 100, DXRectMake(5, -3, 30, 10), 2},
      {DXAffineTransformMakeTranslation(0.5, 0), 100, DXRectMake(0, 0, 31, 10), 2},
      {DXAffineTransformMakeTranslation(0.5, 0), -100, DXRectMake(1, 0, 29, 10), 2},
      {kRotate45, 0, DXRectNull, 0},
  };
  // For the shift by 0.5 the boxes start at 0.5 and 20.5. Rounded out they become [0, 11) and [20,
  // 31), 31 wide in all; rounded in they become [1, 10) and [21, 30), 29 wide in all.
  for (const row &r : rows) {
    DXSRegionRef out = nullptr;
    fe_DXSTransformRegion(source.r, &r.m, r.tolerance, &out);
    Region result(out);
    // An empty result is still a region object, so null is wrong even for the rotation.
    ASSERT_NE(out, nullptr);
    if (r.rects == 0) {
      EXPECT_TRUE(DXSRegionIsEmpty(out));
      continue;
    }
    DXRect b = bounds(out);
    EXPECT_TRUE(DXRectEqualToRect(b, r.bounds)) << b.origin.x << " " << b.size.width;
    EXPECT_EQ(rect_count(out), r.rects);
  }
}

TEST(ShapeUnion, Cases) {
  Region region(DXSNewRegionWithRect(0, 0, 10, 10));
  // Rectangle with rectangle: a region of both.
  fe_shape a = rect_shape(0, 0, 10, 10);
  fe_shape b = rect_shape(20, 0, 10, 10);
  fe_shape_union(&a, &b);
  ASSERT_NE(a.region, nullptr);
  EXPECT_EQ(rect_count(a.region), 2);
  // Region with an empty rectangle: unchanged; with the infinite rectangle: infinite.
  DXSRegionRef before = a.region;
  fe_shape empty{nullptr, DXRectNull, 0};
  fe_shape_union(&a, &empty);
  // The same pointer shows that the region was not even rebuilt.
  EXPECT_EQ(a.region, before);
  fe_shape infinite{nullptr, DXRectInfinite, 0};
  fe_shape_union(&a, &infinite);
  // The shape a has no region from here on, which is why only c and d are released at the end.
  EXPECT_EQ(a.region, nullptr);
  EXPECT_TRUE(DXRectIsInfinite(a.rect));
  // An infinite rectangle absorbs a region.
  fe_shape with_region{region.r, DXRectNull, 0};
  fe_shape_union(&a, &with_region);
  EXPECT_TRUE(DXRectIsInfinite(a.rect));
  // Rectangle with region: a region owned by the rectangle's shape.
  fe_shape c = rect_shape(20, 20, 5, 5);
  fe_shape_union(&c, &with_region);
  ASSERT_NE(c.region, nullptr);
  EXPECT_TRUE(c.flags & FE_SHAPE_OWNS_REGION);
  expect_rect(bounds(c.region), 0, 0, 25, 25);
  // Overlapping rectangles whose union is a rectangle still become a region of it.
  fe_shape d = rect_shape(0, 0, 10, 10);
  fe_shape e = rect_shape(0, 5, 10, 10);
  fe_shape_union(&d, &e);
  ASSERT_NE(d.region, nullptr);
  // Unlike an intersection, a union does not return to the rectangle form, even for this plain 10
  // by 15 result.
  EXPECT_TRUE(DXSRegionIsRectangular(d.region));
  release(&c);
  release(&d);
}

TEST(ShapeRegion, OfShapes) {
  fe_shape infinite{nullptr, DXRectInfinite, 0};
  // Null means infinite here, not empty.
  EXPECT_EQ(fe_shape_region(&infinite), nullptr);
  fe_shape rect = rect_shape(1, 2, 3, 4);
  Region made(fe_shape_region(&rect));
  expect_rect(bounds(made.r), 1, 2, 3, 4);
  fe_shape borrowed{made.r, DXRectNull, 0};
  Region copy(fe_shape_region(&borrowed));
  // The caller gets a new region even when the shape already has one, so releasing the result
  // leaves the shape's region alone.
  EXPECT_NE(copy.r, made.r);
  EXPECT_TRUE(DXSRegionInRegion(copy.r, made.r) && DXSRegionInRegion(made.r, copy.r));
}

TEST(BoundingShape, GathersRectanglesAndRegions) {
  DXSBoundingShapeRef shape = DXSNewBoundingShape();
  DXRect a = DXRectMake(0, 0, 10, 10), b = DXRectMake(5, 5, 10, 10), none = DXRectNull;
  EXPECT_TRUE(DXSAddRectToBoundingShape(shape, &a));
  EXPECT_TRUE(DXSAddRectToBoundingShape(shape, &b));
  // The null rectangle is accepted and adds nothing; the bounds below come from the other three
  // areas.
  EXPECT_TRUE(DXSAddRectToBoundingShape(shape, &none));
  Region extra(DXSNewRegionWithRect(100, 100, 1, 1));
  EXPECT_TRUE(DXSAddRegionToBoundingShape(shape, extra.r));
  Region all(DXSBoundingShapeGetRegion(shape));
  expect_rect(bounds(all.r), 0, 0, 101, 101);
  // The first probe lies in b. The second is within the 15 by 15 box around a and b but in
  // neither, so the shape must keep the exact areas and not just their bounds.
  DXRect inside = DXRectMake(8, 8, 4, 4), outside = DXRectMake(12, 0, 2, 2);
  EXPECT_TRUE(DXSRectInRegion(all.r, &inside));
  EXPECT_FALSE(DXSRectInRegion(all.r, &outside));
  // A reset drops the gathered areas but not the shape, which can still be asked for a region and
  // still has to be released.
  DXSResetBoundingShape(shape);
  Region empty(DXSBoundingShapeGetRegion(shape));
  EXPECT_TRUE(DXSRegionIsEmpty(empty.r));
  DXSReleaseBoundingShape(shape);
}
