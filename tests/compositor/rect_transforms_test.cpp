/*
 * Checks the helpers that join transforms, map rectangles through them and tell whether the result
 * needs filtering. Joining and mapping overwrite their first argument, so the tests keep a copy or
 * follow one rectangle through successive calls. Several helpers also take a flag saying that the
 * matrix only translates.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "compositor/primitives/rect_transforms.h"
#include "helvin/LVTransform3DFunctions.h"
#include "toolkit/shape.h"

namespace LV::OGL {
namespace {

TEST(RectTransforms, TwoPerspectivesJoinOnlyOverAFlatSecond) {
  LVTransform3D a = LVTransform3DMakeRotation(0.5, 0, 1, 0);
  a.m34 = -0.002;
  LVTransform3D const a0 = a;
  LVTransform3D tilted = LVTransform3DMakeRotation(0.3, 1, 0, 0);
  // The first transform has perspective and the second turns out of the plane, so the join is
  // refused. A caller can go on using the first one after a refusal, as it is left as it was.
  EXPECT_FALSE(maybe_concatenate(a, tilted));
  EXPECT_TRUE(LVTransform3DEqualToTransform_(&a, &a0));  // unchanged
  // A 2D affine transform with a z translation: the translation is dropped.
  LVTransform3D flat = LVTransform3DMakeScale(2, 2, 1);
  flat.m43 = 40;
  ASSERT_TRUE(maybe_concatenate(a, flat));
  LVTransform3D expected;
  LVTransform3D flat0 = LVTransform3DMakeScale(2, 2, 1);
  LVTransform3DConcat_(&expected, &a0, &flat0);
  EXPECT_TRUE(LVTransform3DEqualToTransform_(&a, &expected));
  // Either side affine always joins.
  LVTransform3D b = LVTransform3DMakeTranslation(3, 4, 0);
  EXPECT_TRUE(maybe_concatenate(b, tilted));
}

TEST(RectTransforms, FilterBitsSayWhereEdgesLeaveThePixelGrid) {
  DXRect const r{{0, 0}, {10, 10}};
  LVTransform3D const whole = LVTransform3DMakeTranslation(3, 4, 0);
  EXPECT_EQ(rect_transform_filter_bits(r, whole, true), 0u);
  LVTransform3D const half = LVTransform3DMakeTranslation(3.5, 4, 0);
  EXPECT_EQ(rect_transform_filter_bits(r, half, true), 0x1u);
  DXRect const off{{0, 0.25}, {10, 10}};
  EXPECT_EQ(rect_transform_filter_bits(off, whole, true), 0x8u);
  LVTransform3D const shrink = LVTransform3DMakeScale(0.5, 2, 1);
  EXPECT_EQ(transform_filter_bits(shrink, false), 0x2u | 0x20u);
  LVTransform3D const turn = LVTransform3DMakeRotation(0.3, 0, 0, 1);
  EXPECT_EQ(transform_filter_bits(turn, false) & 0x9u, 0x9u);  // not rectilinear
}

TEST(RectTransforms, RectanglesMapBothWaysAndMeetTheClip) {
  LVTransform3D const m = LVTransform3DMakeScale(2, 3, 1);
  DXRect r{{1, 1}, {4, 4}};
  rect_apply_transform(r, m, false);
  EXPECT_EQ(r.origin.x, 2);
  EXPECT_EQ(r.size.height, 12);
  rect_unapply_inverse_transform(r, m, false);
  EXPECT_DOUBLE_EQ(r.origin.y, 1);
  EXPECT_DOUBLE_EQ(r.size.width, 4);
  LVTransform3D const t = LVTransform3DMakeTranslation(5, 6, 0);
  // The rectangle is back at 1 after the round trip, so removing the translation of 5 gives 1 - 5
  // = -4.
  rect_unapply_inverse_transform(r, t, true);
  EXPECT_DOUBLE_EQ(r.origin.x, -4);
  EXPECT_TRUE(transform_simple_p(t));
  EXPECT_FALSE(transform_simple_p(m));
  LV::Shape clip(LV::Bounds{0, 0, 10, 10});
  Gstate g;
  g.clip = &clip;
  EXPECT_TRUE(rect_intersects_clip_p(g, DXRect{{9.5, 9.5}, {1, 1}}));
  // Starting exactly at the clip's right edge, 10, shares no area with it and counts as outside.
  EXPECT_FALSE(rect_intersects_clip_p(g, DXRect{{10, 0}, {1, 1}}));
}

}  // namespace
}  // namespace LV::OGL
