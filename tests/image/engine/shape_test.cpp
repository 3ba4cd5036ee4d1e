/*
 * Tests shapes that are either a rectangle or a region, through intersection, iteration and
 * containment, and then the object that wraps a region and the conversion of values to regions.
 * When the region pointer is null the rect field is the shape; otherwise the region is. A flag
 * tells whether the shape owns its region, so owned results go through release() while borrowed
 * regions are released by the test that made them. An intersection that leaves a single rectangle
 * returns to the rectangle form, which is why many checks expect a null region.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/engine/region_object.h"
#include "image/engine/shape.h"
#include "image/engine/value_converters.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace {

// The caller owns the result. The gap from x = 10 to 20 matters: the bounds, 30 by 10, cover more
// than the region does, so tests can tell exact answers from answers by bounds.
DXSRegionRef two_boxes() {
  // [0, 10) x [0, 10) and [20, 30) x [0, 10)
  DXSRegionRef a = DXSNewRegionWithRect(0, 0, 10, 10);
  DXSRegionRef b = DXSNewRegionWithRect(20, 0, 10, 10);
  DXSRegionRef u = nullptr;
  EXPECT_EQ(DXSUnionRegion(a, b, &u), kDXSErrorSuccess);
  DXSReleaseRegion(a);
  DXSReleaseRegion(b);
  return u;
}

fe_shape rect_shape(DXRect r) { return fe_shape{nullptr, r, 0}; }

// For a rectangle shape the enumerator stays null and the loop ends after one rectangle. For a
// region the enumerator supplies the rest and has to be released afterwards.
std::vector<DXRect> rects_of(const fe_shape &s) {
  std::vector<DXRect> out;
  DXSRegionEnumeratorRef e = nullptr;
  for (const DXRect *r = fe_shape_iterator_init(&e, &s); r != nullptr;
       r = e ? DXSNextRect(e) : nullptr) {
    out.push_back(*r);
  }
  DXSReleaseRegionEnumerator(e);
  return out;
}

// A borrowed region is left for its creator to release.
void release(fe_shape &s) {
  if (s.flags & FE_SHAPE_OWNS_REGION) DXSReleaseRegion(s.region);
  s.region = nullptr;
}

TEST(Shape, RectWithSingleRectRegionBecomesRect) {
  fe_shape s = rect_shape(DXRectMake(0, 0, 100, 100));
  DXSRegionRef one = DXSNewRegionWithRect(10, 10, 20, 20);
  fe_shape other{one, DXRectNull, 0};
  _fe_shape_intersect(&s, &other);
  EXPECT_EQ(s.region, nullptr);
  EXPECT_TRUE(DXRectEqualToRect(s.rect, DXRectMake(10, 10, 20, 20)));
  EXPECT_TRUE(fe_shape_rectangular_p(&s));
  DXSReleaseRegion(one);
}

TEST(Shape, InfiniteRectKeepsRegion) {
  DXSRegionRef region = two_boxes();
  // The owner flag makes the shape give up a reference, so it needs one of its own besides the
  // test's.
  fe_shape s{DXSRetainRegion(region), DXRectNull, FE_SHAPE_OWNS_REGION};
  _fe_shape_intersect_rect(&s, &DXRectInfinite);
  ASSERT_NE(s.region, nullptr);
  // Containment in both directions means equal areas without demanding the same region object.
  EXPECT_TRUE(DXSRegionInRegion(s.region, region));
  EXPECT_TRUE(DXSRegionInRegion(region, s.region));
  EXPECT_FALSE(fe_shape_rectangular_p(&s));

  // A rectangle shape that is infinite takes the other's region whole.
  fe_shape inf = rect_shape(DXRectInfinite);
  fe_shape other{region, DXRectNull, 0};
  _fe_shape_intersect(&inf, &other);
  ASSERT_NE(inf.region, nullptr);
  EXPECT_TRUE(inf.flags & FE_SHAPE_OWNS_REGION);
  EXPECT_TRUE(DXSRegionInRegion(inf.region, region));
  release(inf);
  release(s);
  DXSReleaseRegion(region);
}

TEST(Shape, IntersectionCases) {
  fe_shape a = rect_shape(DXRectMake(0, 0, 10, 10));
  fe_shape b = rect_shape(DXRectMake(5, 5, 10, 10));
  _fe_shape_intersect(&a, &b);
  EXPECT_TRUE(DXRectEqualToRect(a.rect, DXRectMake(5, 5, 5, 5)));

  // Region with region, the result still two pieces.
  DXSRegionRef region = two_boxes();
  fe_shape r{DXSRetainRegion(region), DXRectNull, FE_SHAPE_OWNS_REGION};
  DXSRegionRef tall = DXSNewRegionWithRect(0, 2, 40, 5);
  fe_shape t{tall, DXRectNull, 0};
  // The band covers y from 2 to 7 across both boxes, so each box is cut to a height of 5.
  _fe_shape_intersect(&r, &t);
  ASSERT_NE(r.region, nullptr);
  std::vector<DXRect> pieces = rects_of(r);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_TRUE(DXRectEqualToRect(pieces[0], DXRectMake(0, 2, 10, 5)));
  EXPECT_TRUE(DXRectEqualToRect(pieces[1], DXRectMake(20, 2, 10, 5)));

  // With a rectangle over one piece only: a rectangle shape again.
  DXRect left = DXRectMake(-5, 0, 12, 4);
  // The rectangle spans x from -5 to 7 and y from 0 to 4. Against the left piece, [0, 10) x [2,
  // 7), that leaves [0, 7) x [2, 4).
  _fe_shape_intersect_rect(&r, &left);
  EXPECT_EQ(r.region, nullptr);
  EXPECT_TRUE(DXRectEqualToRect(r.rect, DXRectMake(0, 2, 7, 2)));

  // A borrowed region is not released; the result is owned.
  fe_shape borrowed{region, DXRectNull, 0};
  fe_shape_intersect_region(&borrowed, tall);
  EXPECT_TRUE(borrowed.flags & FE_SHAPE_OWNS_REGION);
  EXPECT_NE(borrowed.region, region);
  release(borrowed);

  // Intersecting a rectangle shape with a region.
  fe_shape plain = rect_shape(DXRectMake(25, 0, 100, 100));
  // Only the box from x = 20 to 30 is reached, and the part from 25 on remains.
  fe_shape_intersect_region(&plain, region);
  EXPECT_EQ(plain.region, nullptr);
  EXPECT_TRUE(DXRectEqualToRect(plain.rect, DXRectMake(25, 0, 5, 10)));

  // Disjoint: an empty region normalises to the null rectangle.
  fe_shape far = rect_shape(DXRectMake(100, 100, 5, 5));
  fe_shape_intersect_region(&far, region);
  EXPECT_EQ(far.region, nullptr);
  EXPECT_TRUE(DXRectIsNull(far.rect));

  DXSReleaseRegion(tall);
  DXSReleaseRegion(region);
}

TEST(Shape, Iteration) {
  fe_shape s = rect_shape(DXRectMake(1, 2, 3, 4));
  // A value that is not null beforehand, so that the check below proves the call itself writes
  // null.
  DXSRegionEnumeratorRef e = reinterpret_cast<DXSRegionEnumeratorRef>(1);
  // The pointer leads into the shape itself, so the shape must outlive it.
  EXPECT_EQ(fe_shape_iterator_init(&e, &s), &s.rect);
  EXPECT_EQ(e, nullptr);

  DXSRegionRef empty = DXSNewEmptyRegion();
  fe_shape es{empty, DXRectNull, 0};
  // A null first rectangle does not mean there is no enumerator: an empty region still creates
  // one, which the caller has to release.
  EXPECT_EQ(fe_shape_iterator_init(&e, &es), nullptr);
  EXPECT_NE(e, nullptr);
  DXSReleaseRegionEnumerator(e);
  DXSReleaseRegion(empty);

  DXSRegionRef region = two_boxes();
  fe_shape rs{region, DXRectNull, 0};
  EXPECT_EQ(rects_of(rs).size(), 2u);
  DXSReleaseRegion(region);
}

TEST(Shape, Containment) {
  DXSRegionRef region = two_boxes();
  fe_shape r{region, DXRectNull, 0};
  fe_shape inside = rect_shape(DXRectMake(1, 1, 5, 5));
  // Runs from x = 5 to 25. Both ends lie in a box and the whole lies within the bounds, but the
  // gap is not covered, so containment must fail.
  fe_shape across = rect_shape(DXRectMake(5, 1, 20, 5));
  fe_shape big = rect_shape(DXRectMake(-1, -1, 40, 40));
  fe_shape inf = rect_shape(DXRectInfinite);
  EXPECT_TRUE(fe_shape_contains_shape_p(&r, &inside));
  EXPECT_FALSE(fe_shape_contains_shape_p(&r, &across));
  EXPECT_FALSE(fe_shape_contains_shape_p(&r, &inf));
  EXPECT_TRUE(fe_shape_contains_shape_p(&big, &r));    // by the region's bounds
  EXPECT_FALSE(fe_shape_contains_shape_p(&inside, &r));
  EXPECT_TRUE(fe_shape_contains_shape_p(&inf, &r));
  EXPECT_TRUE(fe_shape_contains_shape_p(&r, &r));
  DXSRegionRef one = DXSNewRegionWithRect(20, 0, 10, 10);
  fe_shape part{one, DXRectNull, 0};
  EXPECT_TRUE(fe_shape_contains_shape_p(&r, &part));
  EXPECT_FALSE(fe_shape_contains_shape_p(&part, &r));
  DXSReleaseRegion(one);
  DXSReleaseRegion(region);
}

TEST(Shape, RectIntersectRegionBounds) {
  DXSRegionRef region = two_boxes();
  DXRect out;
  DXRect r = DXRectMake(5, 5, 20, 20);
  // The overlap is [5, 10) and [20, 25) in x, and the result is the bounds of both pieces, 5 to 25
  // with the gap included.
  fe_DXRectIntersectRegion(&out, region, &r);
  EXPECT_TRUE(DXRectEqualToRect(out, DXRectMake(5, 5, 20, 5)));
  DXRect miss = DXRectMake(11, 0, 8, 10);  // in the gap
  // This rectangle lies within the region's bounds yet touches neither box, so clipping against
  // the bounds would not give the null result.
  fe_DXRectIntersectRegion(&out, region, &miss);
  EXPECT_TRUE(DXRectIsNull(out));
  DXSReleaseRegion(region);
}

TEST(RegionObject, BoundsDescriptionAndValues) {
  Ref<MRObject> none = fe_region_new(nullptr);
  ASSERT_TRUE(none);
  DXRect b;
  fe_region_bounds(&b, none.get());
  EXPECT_TRUE(DXRectIsInfinite(b));
  // Null stands for the infinite region here. Values that cannot be converted give null too, as
  // the text below does, so the result alone does not tell the two apart.
  EXPECT_EQ(fe_region_value(none.get()), nullptr);

  DXSRegionRef region = two_boxes();
  Ref<MRObject> obj = fe_region_new(region);
  // This hands out the object's own region without a reference for the caller, unlike
  // fe_region_value below, whose result is a separate region to release.
  EXPECT_EQ(fe_region_dxs_region(obj.get()), region);
  fe_region_bounds(&b, obj.get());
  EXPECT_TRUE(DXRectEqualToRect(b, DXRectMake(0, 0, 30, 10)));
  char expected[64];
  snprintf(expected, sizeof expected, "<fe_region_t %p>", static_cast<const void *>(obj.get()));
  Ref<MRString> description = obj->description();
  EXPECT_STREQ(description->UTF8String(), expected);

  DXSRegionRef copy = fe_region_value(obj.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, region);
  EXPECT_TRUE(DXSRegionInRegion(copy, region) && DXSRegionInRegion(region, copy));
  DXSReleaseRegion(copy);

  EXPECT_TRUE(fe_rect_value(obj.get(), &b));
  EXPECT_TRUE(DXRectEqualToRect(b, DXRectMake(0, 0, 30, 10)));
  obj = Ref<MRObject>();  // the object's reference to the region goes
  DXSReleaseRegion(region);

  // The returned Ref is a temporary that lives until the end of the calling expression, long
  // enough for the pointer from get().
  auto numbers = [](std::vector<double> v) {
    Ref<MRMutableArray> a = MRMutableArray::array();
    for (double d : v) a->addObject(MRNumber::numberWithDouble(d).get());
    return a;
  };
  // An array of the wrong length gives an empty region, not null.
  DXSRegionRef three = fe_region_value(numbers({1, 2, 3}).get());
  ASSERT_NE(three, nullptr);
  EXPECT_TRUE(DXSRegionIsEmpty(three));
  DXSReleaseRegion(three);
  DXSRegionRef four = fe_region_value(numbers({1, 2, 3, 4}).get());
  DXSGetRegionBounds(four, &b);
  EXPECT_TRUE(DXRectEqualToRect(b, DXRectMake(1, 2, 3, 4)));
  DXSReleaseRegion(four);
  const DXRect &inf = DXRectInfinite;
  // The four numbers rebuild the infinite rectangle, which again comes back as null.
  EXPECT_EQ(fe_region_value(
                numbers({inf.origin.x, inf.origin.y, inf.size.width, inf.size.height}).get()),
            nullptr);
  Ref<MRString> text = MRString::stringWithUTF8String("x");
  EXPECT_EQ(fe_region_value(text.get()), nullptr);
  EXPECT_EQ(fe_region_value(nullptr), nullptr);
  EXPECT_EQ(fe_region_dxs_region(text.get()), nullptr);
}

}  // namespace
