// Pass two of a frame update: a perspective layer under a perspective
// parent is mapped through a transform operation, one transform after the
// other; the render-layer flags that tell the compositor whether the clip
// to a layer's bounds can be skipped and whether its sublayers need a
// group of their own; the area and opaque part of cross-fading contents.

#include <gtest/gtest.h>

#include <cmath>

#include "helvin/LVAtom.h"
#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/animation/interpolator.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "render/objects/filter.h"
#include "tests/server/update/update_test_support.h"
#include "toolkit/transform3d.h"

namespace {

using namespace update_test;

// A turn about the y (or x) axis seen in perspective from 400 units away:
// not affine.
LVTransform3D perspective_turn(double angle, bool about_y) {
  LVTransform3D turn, eye = LVTransform3DIdentity, t;
  LVTransform3DMakeRotation_(&turn, angle, about_y ? 0 : 1, about_y ? 1 : 0, 0);
  eye.m34 = -1.0 / 400;
  LVTransform3DConcat_(&t, &turn, &eye);
  return t;
}

DXRect mapped(DXRect r, const LVTransform3D &t) {
  LV_DXRectApplyTransform_(&r, &t);
  return r;
}

// The frame transform of a node (a translation by its offset without one).
LVTransform3D frame_of(const LayerNode *n) {
  if (n->frame_transform) return *n->frame_transform;
  LVTransform3D t;
  LVTransform3DMakeTranslation_(&t, n->frame_offset[0], n->frame_offset[1], n->frame_offset[2]);
  return t;
}

TEST(PassTwo, ANestedPerspectiveLayerIsMappedByEachTransformInTurn) {
  Tree tree;
  tree.commit(3, {DXRectMake(20, 10, 60, 40), 0x3366CCFF, {},
                  [](Layer *l) { l->set_transform(transform_vector(perspective_turn(1.0, true)).get()); }});
  tree.commit(2, {DXRectMake(40, 40, 120, 100), 0x20C040FF, {3},
                  [](Layer *l) { l->set_transform(transform_vector(perspective_turn(0.9, false)).get()); }});
  tree.commit(1, {DXRectMake(0, 0, 200, 200), 0xE8E4D8FF, {2}, nullptr});
  tree.set_root(1);
  Frame frame(tree.context.get(), 0, DXRectMake(-100, -100, 400, 400));
  LayerNode *root = frame.root();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(children(root).size(), 1u);
  LayerNode *parent = children(root)[0];
  ASSERT_EQ(children(parent).size(), 1u);
  LayerNode *child = children(parent)[0];

  LVTransform3D parent_total, product;
  const LVTransform3D root_frame = frame_of(root), parent_frame = frame_of(parent), child_frame = frame_of(child);
  LVTransform3DConcat_(&parent_total, &parent_frame, &root_frame);
  ASSERT_FALSE(LVTransform3DIsAffine_(&parent_total));
  ASSERT_FALSE(LVTransform3DIsAffine_(&child_frame));
  const DXRect bounds = DXRectMake(0, 0, 60, 40);

  // The child's rectangle by its own transform, then that rectangle by
  // the parent's: the enclosing integer bounds of the result.
  const LV::Bounds in_turn(mapped(mapped(bounds, child_frame), parent_total));
  EXPECT_EQ(tree.handle(3)->bounds(), in_turn);
  // Not what the product of the two maps the rectangle to at once.
  LVTransform3DConcat_(&product, &child_frame, &parent_total);
  EXPECT_NE(in_turn, LV::Bounds(mapped(bounds, product)));
  // The parent covers its own area and its sublayer's.
  LV::Bounds both(mapped(DXRectMake(0, 0, 120, 100), parent_total));
  both.Union(in_turn);
  EXPECT_EQ(tree.handle(2)->bounds(), both);
}

TEST(PassTwo, ANestedPerspectiveLayerFacesAwayByItsOwnTransform) {
  // One-sided layers under a parent turned past a quarter turn: a layer
  // whose transform joins the parent's (an affine one) faces away with it;
  // a perspective one under the perspective parent is tested by its own
  // transform, which faces the viewer, and is kept.
  struct Case {
    const char *what;
    bool perspective;
    bool kept;
  };
  for (Case k : {Case{"affine", false, false}, Case{"perspective", true, true}}) {
    Tree tree;
    tree.commit(3, {DXRectMake(20, 10, 60, 40), 0x3366CCFF, {}, [&k](Layer *l) {
                      l->set_double_sided(false);
                      LVTransform3D t = LVTransform3DIdentity;
                      if (k.perspective) t = perspective_turn(0.3, true);
                      l->set_transform(transform_vector(t).get());
                    }});
    tree.commit(2, {DXRectMake(40, 40, 120, 100), 0x20C040FF, {3},
                    [](Layer *l) { l->set_transform(transform_vector(perspective_turn(2.0, false)).get()); }});
    tree.commit(1, {DXRectMake(0, 0, 200, 200), 0, {2}, nullptr});
    tree.set_root(1);
    Frame frame(tree.context.get(), 0, DXRectMake(-100, -100, 400, 400));
    LayerNode *parent = children(frame.root())[0];
    EXPECT_EQ(children(parent).size(), k.kept ? 1u : 0u) << k.what;
  }
}

TEST(PassTwo, AShadowOfANestedPerspectiveLayerGrowsItInItsOwnCoordinates) {
  // The shadow operation comes before the transform operation: the layer's
  // bounds grow by the shadow in its own coordinates and are then mapped.
  Tree tree;
  tree.commit(3, {DXRectMake(20, 10, 60, 40), 0x3366CCFF, {}, [](Layer *l) {
                    l->set_transform(transform_vector(perspective_turn(0.7, true)).get());
                    l->set_shadow_opacity(1);
                    l->set_shadow_radius(4);
                    l->set_shadow_offset(DXSize{0, -3});
                    l->set_shadow_color(255);
                  }});
  tree.commit(2, {DXRectMake(40, 40, 120, 100), 0, {3},
                  [](Layer *l) { l->set_transform(transform_vector(perspective_turn(0.6, false)).get()); }});
  tree.commit(1, {DXRectMake(0, 0, 200, 200), 0, {2}, nullptr});
  tree.set_root(1);
  Frame frame(tree.context.get(), 0, DXRectMake(-100, -100, 400, 400));
  LayerNode *parent = children(frame.root())[0];
  LayerNode *child = children(parent)[0];
  LVTransform3D parent_total;
  const LVTransform3D root_frame = frame_of(frame.root()), parent_frame = frame_of(parent);
  LVTransform3DConcat_(&parent_total, &parent_frame, &root_frame);
  // (0, 0, 60, 40) outset by 2.8 × 4 = 11.2 and moved down by 3, united
  // with itself.
  // The growth starts from the integral bounds mapped back: within a pixel.
  const DXRect grown = DXRectMake(-11.2, -14.2, 82.4, 62.4);
  const LV::Bounds expected(mapped(mapped(grown, frame_of(child)), parent_total));
  const LV::Bounds b = tree.handle(3)->bounds();
  EXPECT_NEAR(b.x, expected.x, 1);
  EXPECT_NEAR(b.y, expected.y, 1);
  EXPECT_NEAR(b.x + b.width, expected.x + expected.width, 1);
  EXPECT_NEAR(b.y + b.height, expected.y + expected.height, 1);
}

TEST(PassTwo, TheFlagsItWritesAreHeldInTheHighHalfOfTheReferenceWord) {
  struct Case {
    const char *what;
    DXRect sublayer;     // inside the 100 x 100 clipping layer
    const char *blend;   // the sublayer's compositing filter, or none
    bool inside_interior;
    bool need_group;
  };
  const Case cases[] = {
      {"inside, source over", DXRectMake(10, 10, 50, 50), nullptr, true, false},
      {"sticking out", DXRectMake(60, 10, 50, 50), nullptr, false, false},
      {"multiply", DXRectMake(10, 10, 50, 50), "multiply", true, true},
      {"explicit source over", DXRectMake(10, 10, 50, 50), "sourceOver", true, false},
  };
  for (const Case &k : cases) {
    Tree tree;
    tree.commit(3, {k.sublayer, 0x3366CCFF, {}, [&k](Layer *l) {
                      if (!k.blend) return;
                      Ref<Filter> f = Filter::new_filter(LVInternAtomWithCString(k.blend, true), nullptr, 0, nullptr,
                                                         nullptr, false);
                      f->change_flags(Filter::kFlagEnabled, 0);
                      l->set_compositing_filter(f.get());
                    }});
    tree.commit(2, {DXRectMake(20, 20, 100, 100), 0xFFFFFFFF, {3}, [](Layer *l) { l->set_masks_to_bounds(true); }});
    tree.commit(1, {DXRectMake(0, 0, 200, 200), 0, {2}, nullptr});
    tree.set_root(1);
    Frame frame(tree.context.get());
    Layer *clipping = tree.layer(2);
    ASSERT_NE(clipping, nullptr) << k.what;
    EXPECT_EQ(clipping->inside_interior(), k.inside_interior) << k.what;
    EXPECT_EQ(clipping->sublayers_need_group(), k.need_group) << k.what;
    // The values the compositor tests: 0x400000 and 0x800000 of the word.
    const uint32_t word = clipping->reference_word();
    EXPECT_EQ((word & 0x400000u) != 0, k.inside_interior) << k.what;
    EXPECT_EQ((word & 0x800000u) != 0, k.need_group) << k.what;
    // The layer's other flags are kept.
    EXPECT_TRUE(clipping->masks_to_bounds()) << k.what;
  }
}

TEST(PassTwo, ALayerUnderANestedPerspectiveTransformHasNoInterior) {
  // Its coordinates are not the display's: whether its content lies
  // inside its bounds on the display is not known, so it keeps its clip.
  Tree tree;
  tree.commit(4, {DXRectMake(5, 5, 20, 20), 0x3366CCFF, {}, nullptr});
  tree.commit(3, {DXRectMake(10, 10, 60, 60), 0xFFFFFFFF, {4}, [](Layer *l) {
                    l->set_masks_to_bounds(true);
                    l->set_transform(transform_vector(perspective_turn(0.5, true)).get());
                  }});
  tree.commit(2, {DXRectMake(40, 40, 120, 100), 0, {3},
                  [](Layer *l) { l->set_transform(transform_vector(perspective_turn(0.4, false)).get()); }});
  tree.commit(1, {DXRectMake(0, 0, 200, 200), 0, {2}, nullptr});
  tree.set_root(1);
  Frame frame(tree.context.get(), 0, DXRectMake(-100, -100, 400, 400));
  EXPECT_FALSE(tree.layer(3)->inside_interior());
  EXPECT_FALSE(tree.handle(4)->bounds().is_empty());
}

TEST(PassTwo, CrossFadingContentsCoverBothSidesAndAreOpaqueWhereBothAre) {
  // An opaque image fading into one with alpha: the layer covers its
  // bounds, and nothing of it is opaque while the fade lasts; two opaque
  // images keep it opaque.
  static uint32_t texels[16] = {};
  const size_t rowbytes = 16;
  Ref<Image> solid = Image::new_image(kFormatXRGB8888, 4, 4, 1, nullptr, texels, &rowbytes, nullptr, nullptr);
  Ref<Image> clear = Image::new_image(kFormatBGRA8888, 4, 4, 1, nullptr, texels, &rowbytes, nullptr, nullptr);
  ASSERT_TRUE(solid->flags() & Texture::kFlagOpaque);
  for (bool both_opaque : {false, true}) {
    SCOPED_TRACE(both_opaque);
    Ref<Object> fade = Interpolator::new_interpolator(solid.get(), both_opaque ? solid.get() : clear.get(), 0.5f);
    Tree tree;
    tree.commit(2, {DXRectMake(10, 10, 40, 40), 0, {}, [&](Layer *l) { l->set_contents(fade.get()); }});
    tree.commit(1, {DXRectMake(0, 0, 100, 100), 0, {2}, nullptr});
    tree.set_root(1);
    Frame frame(tree.context.get(), 0, DXRectMake(0, 0, 100, 100));
    ASSERT_NE(frame.root(), nullptr);
    std::vector<LayerNode *> kids = children(frame.root());
    ASSERT_EQ(kids.size(), 1u);  // the layer is drawn
    LV::Bounds opaque;
    if (kids[0]->opaque_shape) kids[0]->opaque_shape->get_bounds(opaque);
    if (both_opaque)
      EXPECT_EQ(opaque, LV::Bounds(10, 10, 40, 40));
    else
      EXPECT_TRUE(opaque.is_empty());
  }
}

}  // namespace
