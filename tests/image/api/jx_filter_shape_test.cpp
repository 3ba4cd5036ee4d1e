/*
 * Checks the set arithmetic of filter shapes: union, intersection, subtraction, inset and
 * transform, both on shapes that return a new object and on mutable ones changed in place. Results
 * are read through extent() and DXSRegion(). A null region stands for the infinite shape, while an
 * empty shape has a region that is itself empty, so the two must be told apart before a region is
 * used. The last test passes shapes to the engine's region functions.
 */
#include "image/api/jx_filter_shape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "image/engine/region_object.h"
#include "platform/dizuzi/geometry.h"

namespace {

DXRect R(double x, double y, double w, double h) { return DXRect{{x, y}, {w, h}}; }

void expect_rect(DXRect got, DXRect want) {
  EXPECT_EQ(got.origin.x, want.origin.x);
  EXPECT_EQ(got.origin.y, want.origin.y);
  EXPECT_EQ(got.size.width, want.size.width);
  EXPECT_EQ(got.size.height, want.size.height);
}

// mutableCopy() is handled as a plain MRObject, so the unchecked cast relies on it returning the
// mutable class. The new Ref is made while copy still holds the object.
Ref<JXMutableFilterShape> mutable_shape(DXRect rect) {
  Ref<MRObject> copy = JXFilterShape::shapeWithRect(rect)->mutableCopy();
  return Ref<JXMutableFilterShape>(static_cast<JXMutableFilterShape*>(copy.get()));
}

Ref<JXMutableFilterShape> mutable_infinite() { return mutable_shape(DXRectInfinite); }

}  // namespace

TEST(JXFilterShape, RectanglesEnterIntegralAndInfiniteMeansNoRegion) {
  // The rectangle spans 0.5 to 1.5 on both axes and is widened outwards to 0 to 2.
  expect_rect(JXFilterShape::shapeWithRect(R(0.5, 0.5, 1, 1))->extent(), R(0, 0, 2, 2));
  Ref<JXFilterShape> infinite = JXFilterShape::shapeWithRect(DXRectInfinite);
  EXPECT_EQ(infinite->DXSRegion(), nullptr);
  EXPECT_TRUE(DXRectIsInfinite(infinite->extent()));
  EXPECT_EQ(JXFilterShape::shapeWithDXSRegion(nullptr)->DXSRegion(), nullptr);
}

TEST(JXFilterShape, UnionsAndIntersectionsWithTheInfiniteShape) {
  Ref<JXFilterShape> finite = JXFilterShape::shapeWithRect(R(0, 0, 4, 4));
  Ref<JXFilterShape> infinite = JXFilterShape::shapeWithRect(DXRectInfinite);
  Ref<JXFilterShape> meet = infinite->intersectWith(finite.get());
  ASSERT_NE(meet->DXSRegion(), nullptr);
  EXPECT_NE(meet->DXSRegion(), finite->DXSRegion());  // a copy
  expect_rect(meet->extent(), R(0, 0, 4, 4));
  EXPECT_EQ(finite->unionWith(infinite.get())->DXSRegion(), nullptr);
  EXPECT_EQ(infinite->unionWith(finite.get())->DXSRegion(), nullptr);
  // A null operand gives a null result; it is not taken for the infinite shape.
  EXPECT_FALSE(finite->unionWith(nullptr));
  EXPECT_FALSE(finite->intersectWith(nullptr));

  // The extent is a bounding box, so the gap between 4 and 10 counts: 0 to 12.
  expect_rect(finite->unionWith(JXFilterShape::shapeWithRect(R(10, 0, 2, 2)).get())->extent(), R(0, 0, 12, 4));
  expect_rect(finite->intersectWith(JXFilterShape::shapeWithRect(R(2, 2, 5, 5)).get())->extent(), R(2, 2, 2, 2));
  // 3.5 to 5.5 widens to 3 to 6 before the union, hence the width of 6.
  expect_rect(finite->unionWithRect(R(3.5, 0, 2, 1))->extent(), R(0, 0, 6, 4));
  EXPECT_EQ(finite->unionWithRect(DXRectInfinite)->DXSRegion(), nullptr);
  expect_rect(finite->intersectWithRect(DXRectInfinite)->extent(), R(0, 0, 4, 4));
  expect_rect(infinite->intersectWithRect(R(0.5, 0.5, 1, 1))->extent(), R(0, 0, 2, 2));
  EXPECT_EQ(infinite->intersectWithRect(DXRectInfinite)->DXSRegion(), nullptr);
}

TEST(JXFilterShape, InPlaceOperations) {
  // Intersecting an infinite mutable shape with a rectangle takes the
  // rectangle as it is: the region covers the pixels it touches.
  Ref<JXMutableFilterShape> s = mutable_infinite();
  s->intersectRect(R(0.5, 0.5, 1, 1));
  expect_rect(s->extent(), R(0, 0, 2, 2));

  Ref<JXFilterShape> infinite = JXFilterShape::shapeWithRect(DXRectInfinite);
  s = mutable_shape(R(0, 0, 4, 4));
  s->subtract(infinite.get());
  ASSERT_NE(s->DXSRegion(), nullptr);
  EXPECT_TRUE(DXSRegionIsEmpty(s->DXSRegion()));
  s = mutable_infinite();
  // An infinite shape has no region to cut from, so subtracting a finite one leaves it infinite.
  s->subtract(JXFilterShape::shapeWithRect(R(0, 0, 4, 4)).get());
  EXPECT_EQ(s->DXSRegion(), nullptr);

  s = mutable_shape(R(0, 0, 4, 4));
  s->subtract(JXFilterShape::shapeWithRect(R(0, 0, 2, 4)).get());
  expect_rect(s->extent(), R(2, 0, 2, 4));
  s->union_(JXFilterShape::shapeWithRect(R(8, 0, 1, 1)).get());
  expect_rect(s->extent(), R(2, 0, 7, 4));
  s->union_(infinite.get());
  EXPECT_EQ(s->DXSRegion(), nullptr);
  s->intersect(JXFilterShape::shapeWithRect(R(1, 1, 1, 1)).get());
  expect_rect(s->extent(), R(1, 1, 1, 1));
  s->intersect(infinite.get());  // unchanged
  expect_rect(s->extent(), R(1, 1, 1, 1));
  s->unionRect(R(1, 1, 3, 3));
  expect_rect(s->extent(), R(1, 1, 3, 3));
  s->intersectRect(R(2, 2, 9, 9));
  expect_rect(s->extent(), R(2, 2, 2, 2));
  s->unionRect(DXRectInfinite);
  EXPECT_EQ(s->DXSRegion(), nullptr);
  s->union_(nullptr);
  s->intersect(nullptr);
  s->subtract(nullptr);
  EXPECT_EQ(s->DXSRegion(), nullptr);
}

TEST(JXFilterShape, InsetsGrowAndShrink) {
  Ref<JXFilterShape> square = JXFilterShape::shapeWithRect(R(0, 0, 10, 10));
  // An inset applies to both sides: 10 - 2*2 = 6 wide and 10 - 2*3 = 4 high. Negative insets grow
  // the shape, and one that takes more than the size gives an empty region, not the null of an
  // infinite shape.
  expect_rect(square->insetByX(2, 3)->extent(), R(2, 3, 6, 4));
  expect_rect(square->insetByX(-2, -1)->extent(), R(-2, -1, 14, 12));
  EXPECT_TRUE(DXSRegionIsEmpty(square->insetByX(6, 0)->DXSRegion()));
  EXPECT_EQ(JXFilterShape::shapeWithRect(DXRectInfinite)->insetByX(1, 1)->DXSRegion(), nullptr);

  // An L-shaped region shrinks in both of its arms.
  Ref<JXMutableFilterShape> l = mutable_shape(R(0, 0, 10, 2));
  l->unionRect(R(0, 0, 4, 10));
  l->insetByX(0, 0);
  expect_rect(l->extent(), R(0, 0, 10, 10));
  // The qualified name picks the base class's method, which returns a new shape. The horizontal
  // arm, 0 to 10, becomes 1 to 9 and the upright one, 0 to 4, becomes 1 to 3, so the corner pixel
  // drops out.
  Ref<JXFilterShape> thin = l->JXFilterShape::insetByX(1, 0);
  const DXRect arm = R(1, 0, 8, 2), corner = R(0, 0, 1, 1);
  EXPECT_TRUE(DXSRectInRegion(thin->DXSRegion(), &arm));
  EXPECT_FALSE(DXSRectInRegion(thin->DXSRegion(), &corner));
  expect_rect(thin->extent(), R(1, 0, 8, 10));
}

TEST(JXFilterShape, TransformsCoverOrStayInside) {
  Ref<JXFilterShape> square = JXFilterShape::shapeWithRect(R(0, 0, 10, 10));
  const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);
  const DXAffineTransform rotation{c, s, -s, c, 0, 0};
  // With true the result must stay inside the rotated square, which here leaves nothing; with
  // false it must cover it. The turned square reaches 10/sqrt(2), about 7.07, to either side and
  // is 10*sqrt(2), about 14.14, high. A cover may be larger, so its bounds are tested with
  // inequalities.
  EXPECT_TRUE(DXSRegionIsEmpty(square->transformBy(rotation, true)->DXSRegion()));
  DXRect covering = square->transformBy(rotation, false)->extent();
  EXPECT_LE(covering.origin.x, -7.07);
  EXPECT_GE(covering.origin.x + covering.size.width, 7.07);
  EXPECT_GE(covering.size.height, 14.14);
  expect_rect(square->transformBy(DXAffineTransform{1, 0, 0, 1, 3, -2}, true)->extent(), R(3, -2, 10, 10));

  Ref<JXMutableFilterShape> m = mutable_shape(R(0, 0, 10, 10));
  m->transform(DXAffineTransform{2, 0, 0, 2, 0, 0}, false);
  expect_rect(m->extent(), R(0, 0, 20, 20));
  Ref<MRObject> copy = m->copy();
  EXPECT_EQ(copy->isa(), JXFilterShape::classRecord());
}

TEST(JXFilterShape, TheEngineReadsAShapeAsARegion) {
  Ref<JXFilterShape> shape = JXFilterShape::shapeWithRect(R(1, 2, 3, 4));
  EXPECT_EQ(BQGetTypeID(static_cast<MRObject*>(shape.get())), fe_region_type_id());
  EXPECT_EQ(shape->_bqTypeID(), fe_region_type_id());
  // This call lends the shape's own region, while fe_region_value below returns a copy that the
  // caller has to release.
  EXPECT_EQ(fe_region_dxs_region(shape.get()), shape->DXSRegion());
  DXSRegionRef copy = fe_region_value(shape.get());
  ASSERT_NE(copy, nullptr);
  DXRect bounds;
  DXSGetRegionBounds(copy, &bounds);
  expect_rect(bounds, R(1, 2, 3, 4));
  DXSReleaseRegion(copy);
  EXPECT_EQ(fe_region_value(JXFilterShape::shapeWithRect(DXRectInfinite).get()), nullptr);
}
