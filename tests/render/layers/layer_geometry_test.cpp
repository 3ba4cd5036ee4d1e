// Render-layer geometry: frame offsets and transforms, contents placement
// by gravity, orientations, corner matrices, reflection planes and the
// animation state.

#include <gtest/gtest.h>

#include <cmath>

#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/geometry.h"
#include "tests/render/render_layer_support.h"

namespace {

using namespace render_layer_test;

// A point goes in with z = 0 and comes back divided by w. CornerMatrix depends on that divide,
// since its general quadrilateral needs a projective matrix.
DXPoint map(const LVTransform3D &m, DXPoint p) { return LV_DXPointApplyTransform(p, m); }

// The position places the anchor, not the corner. The anchor keeps its default at the middle of
// the bounds, so a 20 by 10 layer at (100, 50) has its corner at (90, 45).
Ref<Layer> layer_at(DXPoint position, DXSize size) {
  Ref<Layer> layer = Layer::new_layer();
  layer->set_position(position);
  layer->set_bounds({{0, 0}, size});
  return layer;
}

TEST(RenderLayerGeometry, FrameOffsetIsTheFrameTransform) {
  Ref<Layer> layer = layer_at({100, 50}, {20, 10});
  double offset[3];
  // A true result means that the frame is a pure translation and the three offsets replace the
  // matrix: 100 - 20 / 2 = 90 and 50 - 10 / 2 = 45. The assertion stops the test before the
  // uninitialised array could be read.
  ASSERT_TRUE(layer->compute_frame_offset(nullptr, offset));
  EXPECT_EQ(offset[0], 90);
  EXPECT_EQ(offset[1], 45);
  EXPECT_EQ(offset[2], 0);
  LVTransform3D m;
  layer->compute_frame_transform(nullptr, &m, nullptr, nullptr);
  EXPECT_TRUE(LVTransform3DEqualToTransform(m, LVTransform3DMakeTranslation(90, 45, 0)));
}

TEST(RenderLayerGeometry, FlippedGeometryFlipsBeforeTheAnchor) {
  Ref<Layer> layer = layer_at({100, 50}, {20, 10});
  layer->set_geometry_flipped(true);
  double offset[3];
  // A flip can't be written as an offset, so the shortcut refuses and a caller has to build the
  // whole matrix.
  EXPECT_FALSE(layer->compute_frame_offset(nullptr, offset));
  LVTransform3D m;
  layer->compute_frame_transform(nullptr, &m, nullptr, nullptr);
  // The flip happens inside the bounds: y = 0 becomes 10, which is 5 past the anchor, and 50 + 5 =
  // 55. The x axis is untouched, so x is 90 as before.
  const DXPoint p = map(m, {0, 0});
  EXPECT_EQ(p.x, 90);
  EXPECT_EQ(p.y, 55);
  // With a bounds origin the bounds still fill the frame.
  layer->set_bounds({{5, 7}, {20, 10}});
  layer->compute_frame_transform(nullptr, &m, nullptr, nullptr);
  // The flip swaps the ends of the bounds, 7 and 17, rather than negating y. So 7 becomes 17,
  // which is 5 past the middle at 12, and lands on 55. A flip about zero would push the layer out
  // of its frame as soon as the bounds origin moved.
  EXPECT_EQ(map(m, {5, 7}).y, 55);
  EXPECT_EQ(map(m, {5, 17}).y, 45);
}

TEST(RenderLayerGeometry, TransformsParentSublayerTransformAndMirror) {
  Ref<Layer> layer = layer_at({10, 0}, {2, 2});
  const LVTransform3D scale = LVTransform3DMakeScale(2, 2, 1);
  // The vector takes 16 doubles starting at m11, so it relies on the matrix members lying in order
  // without gaps. The temporary Ref ends with this statement, and the layer has to keep what it
  // needs by itself.
  layer->set_transform(Vector::new_vector(16, &scale.m11).get());
  double offset[3];
  EXPECT_FALSE(layer->compute_frame_offset(nullptr, offset));
  LVTransform3D m;
  layer->compute_frame_transform(nullptr, &m, nullptr, nullptr);
  EXPECT_EQ(map(m, {2, 2}).x, 12);  // (1, 1) about the anchor, scaled, moved

  Ref<Layer> parent = layer_at({0, 0}, {100, 100});
  const LVTransform3D turn = LVTransform3DMakeScale(-1, 1, 1);
  parent->set_sublayer_transform(Vector::new_vector(16, &turn.m11).get());
  // With an empty size the anchor offset is zero, so mapping (0, 0) gives the child's position
  // directly. Here 60 lies 10 to the right of the parent's anchor and ends up 10 to its left.
  Ref<Layer> child = layer_at({60, 50}, {0, 0});
  // The child has no transform of its own. The parent's sublayer transform is enough to rule out
  // the plain offset.
  EXPECT_FALSE(child->compute_frame_offset(parent.get(), offset));
  child->compute_frame_transform(parent.get(), &m, nullptr, nullptr);
  EXPECT_EQ(map(m, {0, 0}).x, 40);  // mirrored about the parent's anchor x = 50

  // The mirror line is passed by pointer, so null means no mirror. A line at 10 sends y to 2 * 10
  // - y, which turns 50 into -30. The parent is null here, so its sublayer transform plays no
  // part.
  const double line = 10;
  child->compute_frame_transform(nullptr, &m, &line, nullptr);
  EXPECT_EQ(map(m, {0, 0}).y, -30);  // 50 mirrored about y = 10
  // A line at zero is still a mirror. Code that tested the value instead of the pointer would
  // leave y at 50.
  const double zero = 0;
  child->compute_frame_transform(nullptr, &m, &zero, nullptr);
  EXPECT_EQ(map(m, {0, 0}).y, -50);
}

TEST(RenderLayerGeometry, ContentsPlacementByGravity) {
  // The contents leave 80 by 40 free in this rectangle, so left, centre and right differ by steps
  // of 40 and bottom, centre and top by steps of 20. The non-zero origin shows whether it is
  // added.
  const DXRect r = {{10, 20}, {100, 50}};
  const DXSize c = {20, 10};
  // The matrix is listed as a, b, c, d, tx, ty.
  struct Case {
    uint32_t gravity;
    DXAffineTransform m;
  };
  // The y axis points up: bottom sits at the origin, 20, and top at 20 + 50 - 10 = 60. The three
  // resize modes agree because 100 / 20 and 50 / 10 are both 5; the checks after the loop tell
  // them apart. The last value is no known gravity and gives the identity, without even the
  // rectangle's origin.
  const Case cases[] = {
      {kGravityCenter, {1, 0, 0, 1, 50, 40}},
      {kGravityTop, {1, 0, 0, 1, 50, 60}},
      {kGravityBottom, {1, 0, 0, 1, 50, 20}},
      {kGravityLeft, {1, 0, 0, 1, 10, 40}},
      {kGravityRight, {1, 0, 0, 1, 90, 40}},
      {kGravityTopLeft, {1, 0, 0, 1, 10, 60}},
      {kGravityTopRight, {1, 0, 0, 1, 90, 60}},
      {kGravityBottomLeft, {1, 0, 0, 1, 10, 20}},
      {kGravityBottomRight, {1, 0, 0, 1, 90, 20}},
      {kGravityResize, {5, 0, 0, 5, 10, 20}},
      {kGravityResizeAspect, {5, 0, 0, 5, 10, 20}},
      {kGravityResizeAspectFill, {5, 0, 0, 5, 10, 20}},
      {12, {1, 0, 0, 1, 0, 0}},
  };
  for (const Case &k : cases) {
    DXAffineTransform m;
    Layer::compute_contents_transform(k.gravity, r, c, &m);
    EXPECT_TRUE(DXAffineTransformEqualToTransform(m, k.m)) << k.gravity << ": " << m.a << " " << m.tx << " " << m.ty;
  }
  DXAffineTransform m;
  // Plain resize scales the axes separately: 20 / 20 = 1 across and 30 / 10 = 3 up.
  Layer::compute_contents_transform(kGravityResize, {{0, 0}, {20, 30}}, {20, 10}, &m);
  EXPECT_TRUE(DXAffineTransformEqualToTransform(m, {1, 0, 0, 3, 0, 0}));
  // Aspect takes the smaller of the ratios 0.5 and 1. The contents become 100 by 50, and half of
  // the 50 left over gives ty = 25.
  Layer::compute_contents_transform(kGravityResizeAspect, {{0, 0}, {100, 100}}, {200, 100}, &m);
  EXPECT_TRUE(DXAffineTransformEqualToTransform(m, {0.5, 0, 0, 0.5, 0, 25}));
  // Aspect fill takes the larger ratio, 1. The contents stay 200 wide and overhang by 100, so half
  // of that, -50, centres them.
  Layer::compute_contents_transform(kGravityResizeAspectFill, {{0, 0}, {100, 100}}, {200, 100}, &m);
  EXPECT_TRUE(DXAffineTransformEqualToTransform(m, {1, 0, 0, 1, -50, 0}));
}

TEST(RenderLayerGeometry, LayerContentsTransforms) {
  Ref<Layer> layer = layer_at({0, 0}, {100, 100});
  layer->set_contents_gravity(kGravityCenter);
  DXAffineTransform m;
  layer->layer_contents_transform({50, 50}, &m);
  EXPECT_TRUE(DXAffineTransformEqualToTransform(m, {1, 0, 0, 1, 25, 25}));
  LVTransform3D t = LVTransform3DMakeTranslation(1, 1, 0);
  DXSize scale;
  // The placement is applied before what the matrix already holds: 25 from centring plus 1 gives
  // 26. Centring doesn't stretch, so the reported scale is 1.
  EXPECT_TRUE(layer->append_contents_transform(&t, true, {50, 50}, &scale));
  EXPECT_EQ(t.m41, 26);
  EXPECT_EQ(scale.width, 1);
  // The matrix accumulates, so the same 25 takes 26 to 51. The flag changes the result but not the
  // placement, and the scale pointer may be null.
  EXPECT_FALSE(layer->append_contents_transform(&t, false, {50, 50}, nullptr));
  EXPECT_EQ(t.m41, 51);
  layer->set_contents_transform(vector_of({2, 0, 0, 2, 0, 0}).get());
  // The contents transform comes after the gravity placement, so it doubles the offset as well: 25
  // * 2 = 50.
  layer->layer_contents_transform({50, 50}, &m);
  EXPECT_TRUE(DXAffineTransformEqualToTransform(m, {2, 0, 0, 2, 50, 50}));
  t = LVTransform3DIdentity;
  // Once the layer has a contents transform the result is false even with the flag set, and the
  // scale of 2 goes into the matrix itself.
  EXPECT_FALSE(layer->append_contents_transform(&t, true, {50, 50}, nullptr));
  EXPECT_EQ(t.m11, 2);
  EXPECT_EQ(t.m41, 50);
}

TEST(RenderLayerGeometry, SimpleTransforms) {
  DXRect r = {{1, 2}, {3, 4}};
  // Orientation 4 maps (x, y) to (-y, x). The y range 2 to 6 becomes x from -6 to -2, the x range
  // 1 to 4 becomes y, and width and height change places.
  Layer::apply_simple_transform(&r, 0, 0, 4);
  EXPECT_TRUE(DXRectEqualToRect(r, {{-6, 1}, {4, 3}}));
  r = {{1, 2}, {3, 4}};
  // Orientation 3 is a half turn and the offset is added after it: 10 - 4 = 6 and 20 - 6 = 14. The
  // far corner becomes the new origin.
  Layer::apply_simple_transform(&r, 10, 20, 3);
  EXPECT_TRUE(DXRectEqualToRect(r, {{6, 14}, {3, 4}}));
  // Each orientation moves a rectangle the way its transforms move points.
  for (uint32_t o = 0; o < 8; ++o) {
    DXAffineTransform a = DXAffineTransformIdentity;
    Layer::concat_simple_transform(&a, 5, 7, o);
    LVTransform3D m = LVTransform3DIdentity;
    Layer::concat_simple_transform(&m, 5, 7, o);
    EXPECT_TRUE(DXAffineTransformEqualToTransform(LVTransform3DGetAffineTransform(m), a)) << o;
    DXRect box = {{1, 2}, {3, 4}};
    Layer::apply_simple_transform(&box, 5, 7, o);
    // Two opposite corners are enough, because these orientations keep the edges parallel to the
    // axes.
    const DXPoint p0 = DXPointApplyAffineTransform({1, 2}, a);
    const DXPoint p1 = DXPointApplyAffineTransform({4, 6}, a);
    // A turn or mirror can swap the corners; orientation 4 gives a width of 2 - 6 = -4.
    // Standardizing makes the sizes positive before the comparison.
    const DXRect mapped = DXRectStandardize({p0, {p1.x - p0.x, p1.y - p0.y}});
    EXPECT_TRUE(DXRectEqualToRect(box, mapped)) << o;
  }
}

TEST(RenderLayerGeometry, CornerMatrix) {
  const double w = 40, h = 30;
  // Corners run round the rectangle from the origin, along the width first. A different order
  // would describe a twisted shape.
  const DXPoint square[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  LVTransform3D m;
  Layer::compute_corner_matrix(&m, square, {w, h}, {0, 0});
  EXPECT_TRUE(LVTransform3DIsIdentity(m));
  // A general quadrilateral: the corners of the rectangle land on it.
  const DXPoint quad[4] = {{10, 10}, {60, 5}, {70, 50}, {5, 40}};
  // This shape is no parallelogram: opposite corners sum to 80 and 65 in x. No affine matrix can
  // fit it, so the result has to carry perspective terms, and the corners are compared with a
  // tolerance.
  Layer::compute_corner_matrix(&m, quad, {w, h}, {0, 0});
  const DXPoint corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  for (int i = 0; i < 4; ++i) {
    const DXPoint p = map(m, corners[i]);
    EXPECT_NEAR(p.x, quad[i].x, 1e-9) << i;
    EXPECT_NEAR(p.y, quad[i].y, 1e-9) << i;
  }
}

TEST(RenderLayerGeometry, ReflectionPlane) {
  Ref<Layer> layer = layer_at({0, 0}, {10, 10});
  float plane[4];
  // The plane is stored as a, b, c, d with ax + by + cz + d = 0, so the line y = 3 becomes (0, 1,
  // 0, -3).
  layer->compute_reflection_plane(3, plane);
  EXPECT_EQ(plane[0], 0);
  EXPECT_EQ(plane[1], 1);
  EXPECT_EQ(plane[3], -3);
  const LVTransform3D up = LVTransform3DMakeTranslation(0, 2, 0);
  layer->set_sublayer_transform(Vector::new_vector(16, &up.m11).get());
  layer->compute_reflection_plane(3, plane);
  EXPECT_FLOAT_EQ(plane[1], 1);
  EXPECT_FLOAT_EQ(plane[3], -5);  // the plane moved with the sublayers
}

TEST(RenderLayerGeometry, OwnTimingEndsOrFills) {
  Ref<Layer> layer = Layer::new_layer();
  Ref<Timing> timing = Ref<Timing>::adopt(new Timing);
  timing->set_begin_time(1);
  timing->set_duration(2);
  layer->set_timing(timing.get());
  double next = 0;
  // The timing runs from 1 to 1 + 2 = 3. Before it starts, the next moment of interest is the
  // start; while it runs, it is the end, when the layer goes away.
  EXPECT_EQ(layer->is_animating(0, 1, 0, 1, &next), uint32_t(Layer::kAnimatingLater));
  EXPECT_EQ(next, 1);
  EXPECT_EQ(layer->is_animating(2, 1, 0, 1, &next), uint32_t(Layer::kAnimatingLater));
  EXPECT_EQ(next, 3);
  Ref<Timing> filling = Ref<Timing>::adopt(new Timing);
  filling->set_begin_time(1);
  filling->set_duration(2);
  // The first argument holds the flags to set and the second those to clear.
  filling->change_flags(Timing::kFlagFillsForwards, 0);
  layer->set_timing(filling.get());
  // A layer that fills forwards doesn't change at 3, so there is nothing to wait for and the next
  // time is infinite.
  EXPECT_EQ(layer->is_animating(2, 1, 0, 1, &next), 0u);
  EXPECT_TRUE(std::isinf(next));
  EXPECT_EQ(layer->is_animating(0, 0, 0, 1, &next), 0u);  // a stopped parent
}

TEST(RenderLayerGeometry, AnimationsSayWhatTheyAnimate) {
  Ref<Layer> layer = Layer::new_layer();
  Ref<TestAnimation> running = TestAnimation::make(0, 1);  // 0 to 1
  running->change_flags(Animation::kFlagBuiltinProperty, 0);
  Ref<TestAnimation> later = TestAnimation::make(5, 2);
  // This animation begins at 5, yet filling backwards gives it an effect at 0.5 already. That is
  // where the fills flag below comes from.
  later->timing()->change_flags(Timing::kFlagFillsBackwards, 0);
  Ref<TestAnimation> other = TestAnimation::make(0, 3);
  other->change_flags(Animation::kFlagNeedsRedisplay, 0);
  other->time_dependent = false;
  layer->set_animations(array_of({}).get());
  // These are plain pointers, and the three Refs above keep the objects alive. The list is used
  // again below to disable them.
  std::vector<Object *> list = {running.get(), later.get(), other.get()};
  layer->set_animations(Array::new_array(3, reinterpret_cast<const void *const *>(list.data()), true, 0).get());
  double next = 0;
  const uint32_t flags = layer->is_animating(0.5, 1, 0.5, 1, &next);
  EXPECT_EQ(flags, uint32_t(Layer::kAnimatingBuiltin | Layer::kAnimatingOther | Layer::kAnimatingRedisplay |
                            Layer::kAnimatingLater | Layer::kAnimatingFills));
  EXPECT_EQ(next, 0.5);  // the running one wants every frame
  // Disabled animations count for nothing.
  for (Object *a : list) a->change_flags(0, Animation::kFlagEnabled);
  // The layer isn't given a new array: it holds the same objects and reads their enabled flag anew
  // on this call.
  EXPECT_EQ(layer->is_animating(0.5, 1, 0.5, 1, &next), 0u);
}

}  // namespace
