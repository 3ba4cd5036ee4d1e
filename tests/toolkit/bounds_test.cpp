/*
 * Checks integer rectangles made from floating-point ones and the set operations on them. Two
 * special values, null_ and infinity_, stand for nothing and everything, and the cases follow them
 * through conversion, union, intersection, containment and inset.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/dizuzi/geometry.h"
#include "toolkit/bounds.h"

namespace {

using LV::Bounds;

// The origin rounds down and the far edge rounds up, so the size follows from both: x from -1.5 to
// 1.5 becomes -2 to 2, width 4. A zero or NaN size gives null_, and 3e9, more than a 32-bit int
// holds, gives infinity_.
TEST(Bounds, FromRect) {
  struct Case {
    DXRect r;
    Bounds enclosing;
  } cases[] = {
      {DXRectMake(0.5, 0.5, 1, 1), {0, 0, 2, 2}},
      {DXRectMake(-1.5, 2.25, 3, 1), {-2, 2, 4, 2}},
      {DXRectMake(0, 0, 0, 5), Bounds::null_},
      {DXRectMake(0, 0, 5, NAN), Bounds::null_},
      {DXRectMake(0, 0, INFINITY, 5), Bounds::infinity_},
      {DXRectMake(0, 0, 3e9, 1), Bounds::infinity_},
      {DXRectMake(3, 4, -2, 1), {3, 4, -2, 1}},  // negative sizes pass through
  };
  for (const Case &c : cases) {
    Bounds b(c.r);
    EXPECT_EQ(b, c.enclosing) << c.r.origin.x << " " << c.r.size.width;
  }
}

TEST(Bounds, HugeAndNaNOriginsAreDefined) {
  // Origins beyond the 64-bit range or NaN must not be undefined conversions.
  Bounds a(DXRectMake(1e300, 0, 1, 1));
  Bounds b(DXRectMake(-1e300, NAN, 1, 1));
  Bounds c(DXRectMake(NAN, 0, 1, 1));
  // A NaN coordinate becomes 0. The values that come from 1e300 and -1e300 are not pinned down.
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(b.y, 0);
  (void)a;
}

TEST(Bounds, Interior) {
  Bounds b;
  b.set_interior(DXRectMake(0.5, 0.5, 1, 1));
  // The interior rounds the other way: 0.5 to 1.5 becomes 1 to 1, size 0, and 0.5 to 2.5 becomes 1
  // to 2, size 1.
  EXPECT_EQ(b, Bounds(1, 1, 0, 0));
  b.set_interior(DXRectMake(0.5, 0.5, 2, 2));
  EXPECT_EQ(b, Bounds(1, 1, 1, 1));
  b.set_interior(DXRectMake(0, 0, INFINITY, 1));
  EXPECT_EQ(b, Bounds::infinity_);
}

TEST(Bounds, GetRect) {
  DXRect r;
  Bounds::infinity_.get_rect(r);
  EXPECT_TRUE(DXRectIsInfinite(r));
  Bounds::null_.get_rect(r);
  EXPECT_TRUE(DXRectIsNull(r));
  Bounds(1, 2, 3, 4).get_rect(r);
  EXPECT_TRUE(DXRectEqualToRect(r, DXRectMake(1, 2, 3, 4)));
  Bounds(1, 2, -3, 4).get_rect(r);
  // Reading the field directly shows that the rectangle was not normalized to origin -2 and width
  // 3.
  EXPECT_EQ(r.size.width, -3);
}

TEST(Bounds, Union) {
  Bounds a = Bounds::null_;
  EXPECT_FALSE(a.Union(Bounds::null_));
  EXPECT_TRUE(a.Union(Bounds(5, 5, 1, 1)));
  EXPECT_EQ(a, Bounds(5, 5, 1, 1));
  // The result does not tell whether a changed: an empty operand returns true here and leaves a as
  // it was.
  EXPECT_TRUE(a.Union(Bounds(0, 0, 0, 0)));
  EXPECT_EQ(a, Bounds(5, 5, 1, 1));
  EXPECT_TRUE(a.Union(Bounds(-1, 7, 2, 3)));
  // x runs from -1 to 6 and y from 5 to 10.
  EXPECT_EQ(a, Bounds(-1, 5, 7, 5));
  Bounds inf = Bounds::infinity_;
  EXPECT_TRUE(inf.Union(Bounds(0, 0, 10, 10)));
  EXPECT_EQ(inf, Bounds::infinity_);
}

TEST(Bounds, Intersect) {
  Bounds a(0, 0, 10, 10);
  // Rectangles that only share an edge do not intersect, and a failed intersect leaves its object
  // untouched.
  EXPECT_FALSE(a.intersect(Bounds(10, 0, 5, 5)));
  EXPECT_EQ(a, Bounds(0, 0, 10, 10));
  EXPECT_FALSE(a.intersects(Bounds(0, 10, 5, 5)));
  EXPECT_TRUE(a.intersects(Bounds(9, 9, 5, 5)));
  EXPECT_TRUE(a.intersect(Bounds(5, -5, 10, 10)));
  EXPECT_EQ(a, Bounds(5, 0, 5, 5));
  Bounds e = Bounds::null_;
  EXPECT_FALSE(e.intersects(Bounds(0, 0, 1, 1)));
  Bounds inf = Bounds::infinity_;
  EXPECT_TRUE(inf.intersect(Bounds(-3, -3, 6, 6)));
  EXPECT_EQ(inf, Bounds(-3, -3, 6, 6));
}

TEST(Bounds, Contains) {
  EXPECT_FALSE(Bounds::null_.contains(Bounds::null_));
  EXPECT_TRUE(Bounds(0, 0, 10, 10).contains(Bounds(0, 0, 10, 10)));
  // An empty rectangle counts as contained when it lies inside, but null_ does not contain even
  // itself.
  EXPECT_TRUE(Bounds(0, 0, 10, 10).contains(Bounds(3, 3, 0, 0)));
  EXPECT_FALSE(Bounds(0, 0, 10, 10).contains(Bounds(3, 3, 8, 1)));
  EXPECT_TRUE(Bounds::infinity_.contains(Bounds(-1000, 1000, 5, 5)));
}

TEST(Bounds, Inset) {
  Bounds inf = Bounds::infinity_;
  inf.inset(3, 3);
  EXPECT_EQ(inf, Bounds::infinity_);
  Bounds b(0, 0, 4, 4);
  b.inset(3, 3);
  // Each side moves by 3, so the size is 4 - 6 = -2. It is not clamped to 0, and is_empty must
  // accept negative sizes.
  EXPECT_EQ(b, Bounds(3, 3, -2, -2));
  EXPECT_TRUE(b.is_empty());
  b = Bounds(0, 0, 10, 10);
  b.inset(-2, 1);
  EXPECT_EQ(b, Bounds(-2, 1, 14, 8));
}

}  // namespace
