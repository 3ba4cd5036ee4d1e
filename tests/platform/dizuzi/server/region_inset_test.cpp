/*
 * Checks how DXSInsetRegion moves the edges of a region, on a plain square and on a shape with a
 * narrow neck. Positive amounts shrink and negative ones grow, dx at the left and right and dy at
 * the top and bottom. Shapes are built by adding rectangles one at a time, and results are read
 * through their bounds or through containment. The tests own the regions they get and release
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/dizuzi/server/region.h"

namespace {

DXRect R(double x, double y, double w, double h) { return DXRect{{x, y}, {w, h}}; }

// Each union yields a new region, so the previous one is released before r moves on. The caller
// owns the result.
DXSRegionRef region(std::initializer_list<DXRect> rects) {
  DXSRegionRef r = DXSNewEmptyRegion();
  for (const DXRect& rect : rects) {
    DXSRegionRef next = nullptr;
    DXSUnionRegionWithRect(r, &rect, &next);
    DXSReleaseRegion(r);
    r = next;
  }
  return r;
}

DXRect bounds(DXSRegionRef r) {
  DXRect b;
  DXSGetRegionBounds(r, &b);
  return b;
}

}  // namespace

TEST(RegionInset, GrowsAndShrinksEachAxis) {
  DXSRegionRef square = region({R(0, 0, 10, 10)});
  // Both sides move: 10 - 2 * 2 = 6 wide and 10 - 2 * 3 = 4 high.
  struct Case {
    float dx, dy;
    DXRect want;
  } cases[] = {
      {2, 3, R(2, 3, 6, 4)}, {-2, -1, R(-2, -1, 14, 12)}, {0, 0, R(0, 0, 10, 10)},
      {-1, 2, R(-1, 2, 12, 6)}, {0.5f, 0, R(1, 0, 8, 10)},  // a fraction takes the whole pixel
  };
  for (const Case& c : cases) {
    DXSRegionRef out = nullptr;
    ASSERT_EQ(DXSInsetRegion(square, c.dx, c.dy, &out), kDXSErrorSuccess);
    DXRect b = bounds(out);
    EXPECT_EQ(b.origin.x, c.want.origin.x) << c.dx << " " << c.dy;
    EXPECT_EQ(b.origin.y, c.want.origin.y) << c.dx << " " << c.dy;
    EXPECT_EQ(b.size.width, c.want.size.width) << c.dx << " " << c.dy;
    EXPECT_EQ(b.size.height, c.want.size.height) << c.dx << " " << c.dy;
    EXPECT_TRUE(DXSRegionIsRectangular(out));
    DXSReleaseRegion(out);
  }
  DXSRegionRef out = nullptr;
  // Taking 5 from both sides leaves no width, which is a success with an empty region, not an
  // error.
  ASSERT_EQ(DXSInsetRegion(square, 5, 0, &out), kDXSErrorSuccess);
  EXPECT_TRUE(DXSRegionIsEmpty(out));
  DXSReleaseRegion(out);
  EXPECT_EQ(DXSInsetRegion(square, NAN, 0, &out), kDXSErrorIllegalArgument);
  // A refused call clears out, which still held the released region.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(DXSInsetRegion(nullptr, 1, 1, &out), kDXSErrorIllegalArgument);
  DXSReleaseRegion(square);
}

TEST(RegionInset, ShrinkingKeepsOnlyPixelsWhoseNeighbourhoodIsInside) {
  // Two squares joined by a one-pixel bridge: shrinking by 1 cuts the
  // bridge, growing by 1 joins the gap above it.
  DXSRegionRef shape = region({R(0, 0, 4, 4), R(4, 1, 1, 1), R(5, 0, 4, 4)});
  DXSRegionRef shrunk = nullptr, grown = nullptr;
  ASSERT_EQ(DXSInsetRegion(shape, 1, 1, &shrunk), kDXSErrorSuccess);
  // The bridge pixel (4, 1) goes because (4, 0) above it and (4, 2) below it lie outside the
  // shape.
  const DXRect left = R(1, 1, 2, 2), right = R(6, 1, 2, 2), bridge = R(4, 1, 1, 1);
  EXPECT_TRUE(DXSRectInRegion(shrunk, &left));
  EXPECT_TRUE(DXSRectInRegion(shrunk, &right));
  EXPECT_FALSE(DXSRectInRegion(shrunk, &bridge));
  ASSERT_EQ(DXSInsetRegion(shape, -1, -1, &grown), kDXSErrorSuccess);
  const DXRect gap = R(4, -1, 1, 6);
  EXPECT_TRUE(DXSRectInRegion(grown, &gap));
  DXSReleaseRegion(shrunk);
  DXSReleaseRegion(grown);
  DXSReleaseRegion(shape);
}
