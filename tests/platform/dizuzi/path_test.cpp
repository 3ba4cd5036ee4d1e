// Paths: building with transforms, immutability, bounding boxes,
// containment under both fill rules, arcs and stroked outlines.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/path.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Compares origin and size, each strictly within e. A NaN in the rectangle makes the result false.
bool near(DXRect r, double x, double y, double w, double h, double e = 1e-6) {
  return std::fabs(r.origin.x - x) < e && std::fabs(r.origin.y - y) < e && std::fabs(r.size.width - w) < e &&
         std::fabs(r.size.height - h) < e;
}

TEST(DXPath, ElementsTransformsAndImmutableCopies) {
  Ref<DXPath> path = DXPathCreateMutable();
  const DXAffineTransform shift = DXAffineTransformMakeTranslation(10, 20);
  // The transform applies to this point alone and is baked in when the element is added, so (0, 0)
  // is stored as (10, 20). The later calls pass null and their points are stored as given.
  DXPathMoveToPoint(path.get(), &shift, 0, 0);
  DXPathAddLineToPoint(path.get(), nullptr, 5, 5);
  DXPathAddCurveToPoint(path.get(), nullptr, 6, 6, 7, 7, 8, 8);
  DXPathCloseSubpath(path.get());
  ASSERT_EQ(path->elements().size(), 4u);
  EXPECT_EQ(path->elements()[0].points[0].x, 10);
  EXPECT_EQ(path->elements()[0].points[0].y, 20);
  EXPECT_EQ(path->elements()[3].type, kDXPathElementCloseSubpath);
  EXPECT_EQ(DXPathGetCurrentPoint(path.get()).x, 10);  // back at the start

  Ref<DXPath> copy = DXPathCreateCopy(path.get());
  EXPECT_FALSE(copy->isMutable());
  EXPECT_TRUE(DXPathEqualToPath(copy.get(), path.get()));
  // Adding to an immutable copy is silently ignored; the element count below is the only sign.
  DXPathAddLineToPoint(copy.get(), nullptr, 1, 1);  // refused
  EXPECT_EQ(copy->elements().size(), 4u);
  DXPathAddLineToPoint(path.get(), nullptr, 1, 1);  // a line after a close starts a subpath
  EXPECT_FALSE(DXPathEqualToPath(copy.get(), path.get()));
  // The path adds a move of its own at index 4, ahead of the line, so one call after a close
  // appends two elements.
  EXPECT_EQ(path->elements()[4].type, kDXPathElementMoveToPoint);

  int count = 0;
  // The lambda captures nothing, so it converts to a plain function pointer; the counter travels
  // through the info argument.
  DXPathApply(copy.get(), &count, [](void *info, const DXPathElement *) { ++*static_cast<int *>(info); });
  EXPECT_EQ(count, 4);

  DXRect r;
  // A negative width is normalised: from x = 1 going back 3 gives an origin of -2 and a width of
  // 3.
  Ref<DXPath> rect = DXPathCreateWithRect(DXRectMake(1, 2, -3, 4), nullptr);
  ASSERT_TRUE(DXPathIsRect(rect.get(), &r));
  EXPECT_TRUE(near(r, -2, 2, 3, 4));
  EXPECT_FALSE(DXPathIsRect(path.get(), nullptr));
}

TEST(DXPath, BoundingBoxesWithAndWithoutControlPoints) {
  Ref<DXPath> path = DXPathCreateMutable();
  DXPathMoveToPoint(path.get(), nullptr, 0, 0);
  // Halfway along, a cubic weighs its four points by 1/8, 3/8, 3/8 and 1/8, so y is 3/8 * 10 + 3/8
  // * 10 = 7.5. The box with control points reaches 10.
  DXPathAddCurveToPoint(path.get(), nullptr, 0, 10, 10, 10, 10, 0);
  EXPECT_TRUE(near(DXPathGetBoundingBox(path.get()), 0, 0, 10, 10));
  // The curve itself peaks at three quarters of the control height.
  EXPECT_TRUE(near(DXPathGetPathBoundingBox(path.get()), 0, 0, 10, 7.5));
  // An empty path has the null rectangle as its box, not a zero-sized one at the origin.
  EXPECT_TRUE(DXRectIsNull(DXPathGetBoundingBox(DXPathCreateMutable().get())));

  Ref<DXPath> circle = DXPathCreateWithEllipseInRect(DXRectMake(-1, -1, 2, 2), nullptr);
  EXPECT_TRUE(near(DXPathGetPathBoundingBox(circle.get()), -1, -1, 2, 2, 1e-3));
}

TEST(DXPath, ContainmentUnderBothRules) {
  Ref<DXPath> path = DXPathCreateMutable();
  DXPathAddRect(path.get(), nullptr, DXRectMake(0, 0, 10, 10));
  // Both rectangles run the same way round, so a point in the inner one has winding number 2. That
  // is not zero, so it is inside by the winding rule, but it is even, so it is outside by the
  // even-odd rule, chosen by passing true.
  DXPathAddRect(path.get(), nullptr, DXRectMake(3, 3, 4, 4));
  const DXPoint hole{5, 5}, ring{1, 1}, outside{11, 5};
  EXPECT_TRUE(DXPathContainsPoint(path.get(), nullptr, hole, false));
  EXPECT_FALSE(DXPathContainsPoint(path.get(), nullptr, hole, true));
  EXPECT_TRUE(DXPathContainsPoint(path.get(), nullptr, ring, true));
  EXPECT_FALSE(DXPathContainsPoint(path.get(), nullptr, outside, false));
  // The point goes through the transform first.
  const DXAffineTransform shift = DXAffineTransformMakeTranslation(-10, 0);
  // (11, 5) becomes (1, 5), which is inside the outer rectangle and left of the inner one.
  EXPECT_TRUE(DXPathContainsPoint(path.get(), &shift, outside, false));
  // An open subpath is filled as if closed.
  Ref<DXPath> open = DXPathCreateMutable();
  // The implied closing side is the line x + y = 10, so (2, 2) with sum 4 is inside and (8, 8)
  // with sum 16 is outside.
  DXPathMoveToPoint(open.get(), nullptr, 0, 0);
  DXPathAddLineToPoint(open.get(), nullptr, 10, 0);
  DXPathAddLineToPoint(open.get(), nullptr, 0, 10);
  EXPECT_TRUE(DXPathContainsPoint(open.get(), nullptr, DXPoint{2, 2}, false));
  EXPECT_FALSE(DXPathContainsPoint(open.get(), nullptr, DXPoint{8, 8}, false));
}

TEST(DXPath, ArcsRunByAngleAndDirection) {
  Ref<DXPath> path = DXPathCreateMutable();
  // With false the angle grows from 0 to a quarter turn, ending at (10 cos 90°, 10 sin 90°) = (0,
  // 10).
  DXPathAddArc(path.get(), nullptr, 0, 0, 10, 0, kPi / 2, false);
  DXPoint end = DXPathGetCurrentPoint(path.get());
  EXPECT_NEAR(end.x, 0, 1e-9);
  EXPECT_NEAR(end.y, 10, 1e-9);
  // The counter-clockwise quarter stays in the first quadrant.
  EXPECT_TRUE(near(DXPathGetPathBoundingBox(path.get()), 0, 0, 10, 10, 1e-3));
  Ref<DXPath> other = DXPathCreateMutable();
  // With true the angle falls instead, from 0 through -90° and -180° to -270°. It ends at the same
  // point but passes (0, -10) and (-10, 0), which gives the box its lower limits.
  DXPathAddArc(other.get(), nullptr, 0, 0, 10, 0, kPi / 2, true);
  const DXRect box = DXPathGetPathBoundingBox(other.get());
  EXPECT_NEAR(box.origin.x, -10, 1e-3);  // three quarters the other way
  EXPECT_NEAR(box.origin.y, -10, 1e-3);
}

TEST(DXPath, StrokedOutlinesCoverHalfTheWidthEachSide) {
  Ref<DXPath> line = DXPathCreateMutable();
  DXPathMoveToPoint(line.get(), nullptr, 0, 0);
  DXPathAddLineToPoint(line.get(), nullptr, 100, 0);
  // A width of 10 reaches 5 to each side of the line, so 4.5 is covered and 5.5 is not. The
  // arguments after the width are the cap, the join and the miter limit.
  Ref<DXPath> outline = DXPathCreateCopyByStrokingPath(line.get(), nullptr, 10, 0, 0, 10);
  ASSERT_TRUE(outline);
  EXPECT_TRUE(DXPathContainsPoint(outline.get(), nullptr, DXPoint{50, 4.5}, false));
  EXPECT_TRUE(DXPathContainsPoint(outline.get(), nullptr, DXPoint{50, -4.5}, false));
  EXPECT_FALSE(DXPathContainsPoint(outline.get(), nullptr, DXPoint{50, 5.5}, false));
  EXPECT_FALSE(DXPathContainsPoint(outline.get(), nullptr, DXPoint{-1, 0}, false));  // butt cap
  // Cap 2 carries the outline half the width, 5, past each end, so x = -4 is covered where the
  // butt cap above already misses x = -1.
  Ref<DXPath> square = DXPathCreateCopyByStrokingPath(line.get(), nullptr, 10, 2, 0, 10);
  EXPECT_TRUE(DXPathContainsPoint(square.get(), nullptr, DXPoint{-4, 0}, false));  // square cap
  // A closed square's outline is a ring.
  Ref<DXPath> box = DXPathCreateWithRect(DXRectMake(0, 0, 50, 50), nullptr);
  // A width of 4 covers 2 on each side of the edge. The centre must be outside even under the
  // winding rule used here, so the inner and outer borders have to cancel there.
  Ref<DXPath> ring = DXPathCreateCopyByStrokingPath(box.get(), nullptr, 4, 0, 0, 10);
  EXPECT_TRUE(DXPathContainsPoint(ring.get(), nullptr, DXPoint{1, 25}, false));
  EXPECT_FALSE(DXPathContainsPoint(ring.get(), nullptr, DXPoint{25, 25}, false));
  // This tells the joins apart: the point is about 2.12 from the corner, beyond the radius of 2
  // that a round join would cover, and only a miter reaches it. A right angle has a miter ratio of
  // about 1.41, well under the limit of 10.
  EXPECT_TRUE(DXPathContainsPoint(ring.get(), nullptr, DXPoint{-1.5, -1.5}, false));  // mitred corner
  EXPECT_FALSE(DXPathCreateCopyByStrokingPath(nullptr, nullptr, 1, 0, 0, 10));
}

}  // namespace
