/*
 * Checks the operations on regions: union, intersection, difference, copying, containment,
 * transforms and enumeration. Inputs are mostly small integer rectangles whose results can be
 * worked out by hand. Results are read back as bounds, as a list of rectangles or by containment.
 * Operations return a status and hand a new region to the caller, who must release it, either
 * through the Region wrapper or directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/server/region.h"

namespace {

// Owns one region and releases it at the end of the scope, also when an ASSERT leaves the test
// early. Copying is deleted because two owners would release the same region twice.
struct Region {
  DXSRegionRef r;
  explicit Region(DXSRegionRef region) : r(region) {}
  ~Region() { DXSReleaseRegion(r); }
  Region(const Region &) = delete;
  Region &operator=(const Region &) = delete;
};

DXSRegionRef rect(int x, int y, int w, int h) { return DXSNewRegionWithRect(x, y, w, h); }

// Each rectangle is copied out before the enumerator moves on, so the list stays valid after the
// enumerator is released. A null pointer marks the end.
std::vector<DXRect> rects(DXSRegionRef region) {
  std::vector<DXRect> out;
  DXSRegionEnumeratorRef e = DXSRegionEnumerator(region);
  for (const DXRect *r = DXSNextRect(e); r; r = DXSNextRect(e)) out.push_back(*r);
  DXSReleaseRegionEnumerator(e);
  return out;
}

// Two regions that contain each other cover the same pixels, however each is divided into
// rectangles. The container is the first argument of DXSRegionInRegion.
bool same(DXSRegionRef a, DXSRegionRef b) {
  return DXSRegionInRegion(a, b) && DXSRegionInRegion(b, a);
}

DXRect bounds(DXSRegionRef r) {
  DXRect b;
  DXSGetRegionBounds(r, &b);
  return b;
}

TEST(DXSRegionOps, SetOperations) {
  Region a(rect(0, 0, 10, 10)), b(rect(5, 5, 10, 10));
  DXSRegionRef u = nullptr, i = nullptr, d = nullptr;
  ASSERT_EQ(DXSUnionRegion(a.r, b.r, &u), kDXSErrorSuccess);
  ASSERT_EQ(DXSIntersectRegion(a.r, b.r, &i), kDXSErrorSuccess);
  ASSERT_EQ(DXSDiffRegion(a.r, b.r, &d), kDXSErrorSuccess);
  Region ur(u), ir(i), dr(d);
  EXPECT_TRUE(DXRectEqualToRect(bounds(u), DXRectMake(0, 0, 15, 15)));
  // The squares overlap from 5 to 10, which gives three bands: x 0 to 10 for y 0 to 5, x 0 to 15
  // for y 5 to 10, and x 5 to 15 for y 10 to 15.
  EXPECT_EQ(rects(u).size(), 3u);
  EXPECT_TRUE(DXRectEqualToRect(bounds(i), DXRectMake(5, 5, 5, 5)));
  EXPECT_TRUE(DXSRegionIsRectangular(i));
  EXPECT_FALSE(DXSRegionIsRectangular(d));
  // The cast allows taking the address of a temporary, which lives until the end of the full
  // expression and so through the call.
  EXPECT_FALSE(DXSRectInRegion(d, &(const DXRect &)DXRectMake(6, 6, 1, 1)));
  EXPECT_TRUE(DXSRectInRegion(d, &(const DXRect &)DXRectMake(0, 0, 5, 10)));
  // The inputs are unchanged.
  EXPECT_TRUE(DXRectEqualToRect(bounds(a.r), DXRectMake(0, 0, 10, 10)));
}

TEST(DXSRegionOps, RectanglesRoundOutward) {
  Region empty(DXSNewEmptyRegion());
  // Spans 0.5 to 1.5 on each axis, which touches pixels 0 and 1 and so gives a 2 by 2 region.
  DXRect r = DXRectMake(0.5, 0.5, 1, 1);
  DXSRegionRef u = nullptr;
  ASSERT_EQ(DXSUnionRegionWithRect(empty.r, &r, &u), kDXSErrorSuccess);
  Region ur(u);
  EXPECT_TRUE(DXRectEqualToRect(bounds(u), DXRectMake(0, 0, 2, 2)));
  // Null, empty and NaN rectangles have no pixels.
  const DXRect none[] = {DXRectNull, DXRectMake(1, 1, 0, 5), DXRectMake(NAN, 0, 1, 1)};
  for (const DXRect &n : none) {
    DXSRegionRef x = nullptr;
    ASSERT_EQ(DXSUnionRegionWithRect(empty.r, &n, &x), kDXSErrorSuccess);
    EXPECT_TRUE(DXSRegionIsEmpty(x));
    DXSReleaseRegion(x);
    // A rectangle without pixels counts as contained even in the empty region.
    EXPECT_TRUE(DXSRectInRegion(empty.r, &n));
  }
  // Negative sizes are standardised.
  DXRect neg = DXRectMake(10, 10, -4, -4);
  DXSRegionRef n = nullptr;
  ASSERT_EQ(DXSIntersectRegionWithRect(u, &neg, &n), kDXSErrorSuccess);
  EXPECT_TRUE(DXSRegionIsEmpty(n));
  DXSReleaseRegion(n);
  // Huge rectangles clamp to 32 bits.
  DXRect huge = DXRectMake(-1e12, -1e12, 2e12, 2e12);
  DXSRegionRef h = nullptr;
  ASSERT_EQ(DXSIntersectRegionWithRect(u, &huge, &h), kDXSErrorSuccess);
  EXPECT_TRUE(same(h, u));
  DXSReleaseRegion(h);
}

TEST(DXSRegionOps, NullArguments) {
  Region a(rect(0, 0, 1, 1));
  // Starts out non-null so that the check below proves the failed call cleared it. The region
  // itself still belongs to a.
  DXSRegionRef out = a.r;
  EXPECT_EQ(DXSUnionRegion(a.r, nullptr, &out), kDXSErrorIllegalArgument);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(DXSDiffRegion(nullptr, a.r, &out), kDXSErrorIllegalArgument);
  EXPECT_EQ(DXSCopyRegion(nullptr), nullptr);
  EXPECT_FALSE(DXSRegionInRegion(nullptr, a.r));
  EXPECT_FALSE(DXSRectInRegion(nullptr, &DXRectZero));
  EXPECT_TRUE(DXRectIsNull(bounds(nullptr)));
  EXPECT_EQ(DXSRegionEnumerator(nullptr), nullptr);
  EXPECT_EQ(DXSNextRect(nullptr), nullptr);
}

TEST(DXSRegionOps, CopyAndContainment) {
  Region a(rect(0, 0, 10, 10));
  Region c(DXSCopyRegion(a.r));
  ASSERT_NE(c.r, nullptr);
  EXPECT_NE(c.r, a.r);
  EXPECT_TRUE(same(a.r, c.r));
  // The second rectangle overlaps a from 8 to 10 but reaches to 13, so it is not contained.
  Region inner(rect(2, 2, 3, 3)), outside(rect(8, 8, 5, 5));
  EXPECT_TRUE(DXSRegionInRegion(a.r, inner.r));
  EXPECT_FALSE(DXSRegionInRegion(inner.r, a.r));
  EXPECT_FALSE(DXSRegionInRegion(a.r, outside.r));
  // The temporary wrapper lives until the full expression ends, so its region is still valid while
  // the bounds are read.
  EXPECT_TRUE(DXRectIsNull(bounds(Region(DXSNewEmptyRegion()).r)));
}

TEST(DXSRegionOps, Transform) {
  Region a(rect(0, 0, 10, 10));
  // The sign of the tolerance decides the rounding of partly covered pixels: positive takes them
  // in, negative leaves them out. With -1 the square turned by 45 degrees comes out empty.
  struct Case {
    DXAffineTransform t;
    int32_t tolerance;
    DXRect expected;  // bounds; null for empty
  } cases[] = {
      {DXAffineTransformMakeTranslation(3, -2), 1, DXRectMake(3, -2, 10, 10)},
      {DXAffineTransformMakeScale(0.25, 2), 1, DXRectMake(0, 0, 3, 20)},    // 2.5 up to 3
      {DXAffineTransformMakeScale(0.25, 2), -1, DXRectMake(0, 0, 2, 20)},   // 2.5 down to 2
      {DXAffineTransformMakeScale(-1, 1), 1, DXRectMake(-10, 0, 10, 10)},
      {DXAffineTransformMake(0, 1, 1, 0, 0, 0), 1, DXRectMake(0, 0, 10, 10)},  // swap x and y
      {DXAffineTransformMakeRotation(M_PI / 4), -1, DXRectNull},
  };
  for (const Case &c : cases) {
    DXSRegionRef out = nullptr;
    ASSERT_EQ(DXSTransformRegion(a.r, c.t, c.tolerance, &out), kDXSErrorSuccess);
    EXPECT_TRUE(DXRectEqualToRect(bounds(out), c.expected))
        << bounds(out).origin.x << " " << bounds(out).size.width;
    DXSReleaseRegion(out);
  }
  // A rotation with a positive tolerance covers the rotated square.
  DXSRegionRef out = nullptr;
  // Turned by 45 degrees, the corners lie at x = -7.07 and 7.07 and the top one at y = 14.14. The
  // bounds may be larger, so only the minimum cover is checked.
  ASSERT_EQ(DXSTransformRegion(a.r, DXAffineTransformMakeRotation(M_PI / 4), 1, &out),
            kDXSErrorSuccess);
  DXRect b = bounds(out);
  EXPECT_LE(b.origin.x, -7.07);
  EXPECT_GE(b.origin.x + b.size.width, 7.07);
  EXPECT_GE(b.size.height, 14.14);
  DXSReleaseRegion(out);
  EXPECT_EQ(DXSTransformRegion(a.r, DXAffineTransformMake(NAN, 0, 0, 1, 0, 0), 1, &out),
            kDXSErrorIllegalArgument);
  EXPECT_EQ(out, nullptr);
}

TEST(DXSRegionOps, EnumerationKeepsRegionAlive) {
  DXSRegionRef a = rect(0, 0, 4, 4);
  DXSRegionEnumeratorRef e = DXSRegionEnumerator(a);
  // The enumerator must hold the region itself, since the only other reference goes before the
  // first rectangle is read.
  DXSReleaseRegion(a);
  const DXRect *r = DXSNextRect(e);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(DXRectEqualToRect(*r, DXRectMake(0, 0, 4, 4)));
  EXPECT_EQ(DXSNextRect(e), nullptr);
  // Asking again past the end keeps returning null.
  EXPECT_EQ(DXSNextRect(e), nullptr);
  DXSReleaseRegionEnumerator(e);
}

}  // namespace
