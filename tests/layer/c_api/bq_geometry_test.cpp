// Frames of C-API layers and the conversion of points, rectangles and times
// between layers of a tree.
#include <gtest/gtest.h>

#include "helvin/LVBQ.h"
#include "helvin/LVTransform3DFunctions.h"

namespace {

// Both layers keep the default anchor in the middle, so the child's 100 by 100 bounds at position
// (50, 50) put its corner at 50 - 0.5 * 100 = 0 on either axis, right on the root's corner. A test
// that changes nothing therefore sees the same numbers in both spaces.
class BQGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    root = LVBQLayerCreate(kLVBQLayer);
    child = LVBQLayerCreate(kLVBQLayer);
    LVBQLayerSetBounds(root, {{0, 0}, {400, 300}});
    LVBQLayerSetPosition(root, {200, 150});
    LVBQLayerSetBounds(child, {{0, 0}, {100, 100}});
    LVBQLayerSetPosition(child, {50, 50});
    LVBQLayerInsertSublayer(root, child, 0);
  }
  void TearDown() override {
    BQRelease(child);
    BQRelease(root);
  }
  LVBQLayerRef root = nullptr, child = nullptr;
};

TEST_F(BQGeometry, PointsMapThroughPositionAndAnchor) {
  const DXPoint p = {3, 4};
  const DXPoint same = LVBQLayerConvertPoint(child, child, p);
  EXPECT_EQ(same.x, 3);
  EXPECT_EQ(same.y, 4);
  const DXPoint up = LVBQLayerConvertPoint(child, root, p);
  EXPECT_DOUBLE_EQ(up.x, 3);
  EXPECT_DOUBLE_EQ(up.y, 4);
  // The corner moves to 60 - 50 = 10 and 70 - 50 = 20, which turns (3, 4) into (13, 24).
  LVBQLayerSetPosition(child, {60, 70});
  const DXPoint moved = LVBQLayerConvertPoint(child, root, p);
  EXPECT_DOUBLE_EQ(moved.x, 13);
  EXPECT_DOUBLE_EQ(moved.y, 24);
  const DXPoint back = LVBQLayerConvertPoint(root, child, moved);
  EXPECT_DOUBLE_EQ(back.x, 3);
  EXPECT_DOUBLE_EQ(back.y, 4);
  // A shift moves the origin from 0 to 10 and leaves the width alone, as nothing here scales.
  const DXRect r = LVBQLayerConvertRect(child, root, {{0, 0}, {10, 10}});
  EXPECT_DOUBLE_EQ(r.origin.x, 10);
  EXPECT_DOUBLE_EQ(r.size.width, 10);
}

TEST_F(BQGeometry, AFlippedLayerTurnsItsYAxis) {
  // The flip mirrors y within the height of 100, so y becomes 100 - y while x stays.
  LVBQLayerSetGeometryFlipped(child, true);
  const DXPoint top = LVBQLayerConvertPoint(child, root, {0, 0});
  EXPECT_DOUBLE_EQ(top.x, 0);
  EXPECT_DOUBLE_EQ(top.y, 100);
  const DXPoint bottom = LVBQLayerConvertPoint(child, root, {0, 100});
  EXPECT_DOUBLE_EQ(bottom.y, 0);
}

TEST_F(BQGeometry, APerspectiveLayerMapsUpAndBackDown) {
  LVTransform3D m = LVTransform3DMakeRotation(0.5, 0, 1, 0);
  // A nonzero m34 makes the mapping divide by a depth that varies over the layer. The way down
  // must undo that division for a point that arrives without its depth, hence the tolerance
  // instead of an exact match.
  m.m34 = -1.0 / 500;
  LVBQLayerSetTransform(child, m);
  const DXPoint p = {20, 30};
  const DXPoint up = LVBQLayerConvertPoint(child, root, p);
  EXPECT_NE(up.x, 20);
  const DXPoint down = LVBQLayerConvertPoint(root, child, up);
  EXPECT_NEAR(down.x, 20, 1e-6);
  EXPECT_NEAR(down.y, 30, 1e-6);
}

TEST_F(BQGeometry, Frames) {
  DXRect frame = LVBQLayerGetFrame(child);
  EXPECT_EQ(frame.origin.x, 0);
  EXPECT_EQ(frame.size.width, 100);
  // Without a transform neither the flip nor the bounds origin count.
  LVBQLayerSetGeometryFlipped(child, true);
  // Position (50, 50) minus half the size still gives 0, whatever the bounds origin says.
  LVBQLayerSetBounds(child, {{7, 7}, {100, 100}});
  frame = LVBQLayerGetFrame(child);
  EXPECT_EQ(frame.origin.x, 0);
  EXPECT_EQ(frame.origin.y, 0);
  // With one they do.
  LVBQLayerSetTransform(child, LVTransform3DIdentity);
  frame = LVBQLayerGetFrame(child);
  EXPECT_DOUBLE_EQ(frame.origin.x, 0);
  EXPECT_DOUBLE_EQ(frame.size.height, 100);
  // The scale works around the anchor at 50: the width doubles to 200 and the left edge lands at
  // 50 - 100 = -50.
  LVBQLayerSetTransform(child, LVTransform3DMakeScale(2, 2, 1));
  frame = LVBQLayerGetFrame(child);
  EXPECT_DOUBLE_EQ(frame.size.width, 200);
  EXPECT_DOUBLE_EQ(frame.origin.x, -50);

  LVBQLayerRef plain = LVBQLayerCreate(kLVBQLayer);
  // A width of -10 from x = 10 covers 0 to 10, so the bounds get a positive width of 10. In y the
  // position is 20 + 30 / 2 = 35.
  LVBQLayerSetFrame(plain, {{10, 20}, {-10, 30}});
  const DXRect bounds = LVBQLayerGetBounds(plain);
  EXPECT_EQ(bounds.size.width, 10);
  EXPECT_EQ(bounds.size.height, 30);
  const DXPoint position = LVBQLayerGetPosition(plain);
  EXPECT_EQ(position.x, 5);  // the standardised origin 0 plus half the width
  EXPECT_EQ(position.y, 35);
  BQRelease(plain);
}

TEST_F(BQGeometry, TimesMapThroughTheLayersOwnTimings) {
  // A null layer stands for the time outside the tree. With default timings on both layers the
  // value passes through unchanged.
  EXPECT_EQ(LVBQLayerConvertTime(nullptr, child, 5), 5);
  LVBQLayerSetSpeed(root, 2);
  LVBQLayerSetBeginTime(root, 1);
  EXPECT_DOUBLE_EQ(LVBQLayerConvertTime(nullptr, child, 5), 8);  // (5 - 1) * 2
  // The way back undoes the steps in reverse order: 8 / 2 + 1 = 5.
  EXPECT_DOUBLE_EQ(LVBQLayerConvertTime(child, nullptr, 8), 5);
  LVBQLayerSetDuration(child, 1);
  // Time 5 is still 8 in the root, well before the child begins at 100. The result is the marker
  // -1, not the difference 8 - 100 = -92.
  LVBQLayerSetBeginTime(child, 100);
  EXPECT_EQ(LVBQLayerConvertTime(nullptr, child, 5), -1) << "before the child's active period";
}

}  // namespace
