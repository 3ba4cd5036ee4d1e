/*
 * Builds small render trees by hand, turns each into a prepared layer with prepare_layer, and
 * checks the imaging graph hanging from the layer's head: which node kinds appear, how they nest,
 * and which node carries the opacity. Most tests then draw that graph into a recording context and
 * check the surfaces made and the last quad drawn. State such as opacity, masks, transforms and
 * feature flags has to be set before preparation, since preparation picks the graph from it. A
 * prepared layer ends in either render_layers or dealloc_layer, not both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "compositor/context/context.h"
#include "compositor/nodes/node_kinds.h"
#include "compositor/pass/prepare_layers.h"
#include "compositor/prepare/layer_image.h"
#include "compositor_fixture.h"
#include "helvin/LVAtom.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "render/objects/filter.h"

namespace LV::OGL {
namespace {

using test::add_child;
using test::make_layer;
using test::make_node;

// One frame on a recording back end that makes surfaces, drawing into a
// 200 x 200 clip under the pass's root state.
struct Prep {
  Prep() : clip(LV::Bounds{0, 0, 200, 200}) {
    // The state points at members of this same object, so a Prep must stay where it was built; a
    // copy would keep pointing into the first one.
    g.clip = &clip;
    g.transform = &identity;
    g.translation_only = true;
    g.blend_function = kBlendSourceOver;
    g.culling_allowed = true;
    scope.emplace(c, &g);
  }
  ~Prep() {
    // Members are destroyed only after this body has run, so without the explicit reset the frame
    // would still be open while the nodes are released.
    scope.reset();
    for (auto *n : nodes) n->unref();
  }
  LV::Render::LayerNode *node(LV::Render::Layer *l) {
    // Keeps the reference that make_node returns; the destructor drops it once, so tests must not
    // unref these nodes themselves.
    nodes.push_back(make_node(l));
    return nodes.back();
  }
  // Reads g at the time of the call, so a test that changes p.g must do so first.
  Layer *prepare(LV::Render::LayerNode *n) { return prepare_layer(c, n, root, g, 0); }

  test::SurfaceRecordingContext c;
  LV::Shape clip;
  LVTransform3D identity = LVTransform3DIdentity;
  Gstate g;
  Layer root;
  std::vector<LV::Render::LayerNode *> nodes;
  std::optional<Context::FrameScope> scope;
};

// Gives null when the node is of another kind or is itself null, so one ASSERT_NE covers both.
// Unqualified LayerNode here is the imaging node of this namespace, not LV::Render::LayerNode of
// the render tree.
template <class T>
T *as(ImagingNode *n) {
  return dynamic_cast<T *>(n);
}

// Colours are written red first with alpha in the low byte, so the default is opaque red.
Ref<LV::Render::Layer> coloured(DXRect r, uint32_t rgba = 0xff0000ff) {
  Ref<LV::Render::Layer> l = make_layer(r);
  l->set_background_color(rgba);
  return l;
}

Ref<LV::Render::Image> tiny_image() {
  // Static storage keeps the pixels valid however long an image refers to them. A row is 2 pixels
  // of 4 bytes, hence 8.
  static uint32_t pixels[4] = {};
  size_t const rb = 8;
  return LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, 2, 2, 1, nullptr, pixels,
                                      &rb, nullptr, nullptr);
}

TEST(PrepareLayer, TranslucentSublayersDrawAsOneGroupWithTheOpacityOnTop) {
  Prep p;
  Ref<LV::Render::Layer> parent = make_layer(DXRect{{0, 0}, {100, 100}});
  Ref<LV::Render::Layer> a = coloured(DXRect{{0, 0}, {60, 60}});
  Ref<LV::Render::Layer> b = coloured(DXRect{{0, 0}, {60, 60}}, 0x00ff00ff);
  LV::Render::LayerNode *n = p.node(parent.get());
  n->opacity = 0.5f;
  add_child(n, a.get());
  // The second square covers x 30 to 90 and overlaps the first from 30 to 60. Drawn separately at
  // half opacity, the first would show through the second there, which is why a group is needed.
  add_child(n, b.get())->frame_offset[0] = 30;
  Layer *l = p.prepare(n);
  ASSERT_NE(l, nullptr);
  auto *group = as<CombineNode>(l->head);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->function, 2u);
  EXPECT_NE(as<LayerNode>(group->inputs[0]), nullptr);
  EXPECT_EQ(group->gstate.color, 0x80808080u);  // 255 x 129 >> 8 in each byte
  // The input keeps full white: were the opacity on both nodes, it would be applied twice and give
  // a quarter.
  EXPECT_EQ(group->inputs[0]->gstate.color, 0xffffffffu);
  EXPECT_EQ(l->flags & (kLayerOffscreenGroup | kLayerSeveralParts | kLayerTranslucent),
            kLayerOffscreenGroup | kLayerSeveralParts | kLayerTranslucent);

  // Drawn: both sublayers into one surface over their joint bounds (90 x 60),
  // then the surface once, at half opacity.
  render_layers(p.c, l, p.g);
  ASSERT_EQ(p.c.made.size(), 1u);
  // Growing 0..90 by a pixel gives -1..91; the clip starts at 0, which leaves x 0 and width 91.
  // The height goes from 60 to 61 the same way.
  EXPECT_EQ(std::vector<int>({p.c.made[0].x, p.c.made[0].width, p.c.made[0].height}),
            std::vector<int>({0, 91, 61}));  // the domain grown by a pixel, cut to the clip
  ASSERT_GE(p.c.draws.size(), 3u);
  auto const &last = p.c.draws.back();
  EXPECT_EQ(last.state.function, 2);
  EXPECT_EQ(last.state.color, 0x80808080u);
  EXPECT_EQ(last.state.image_kind[0], kImagePlain);
}

TEST(PrepareLayer, GroupOpacityCanBeTurnedOff) {
  // The node's own flag and the context's feature flags must lead to the same graph: no combine
  // node, with the opacity moved onto the layer node itself.
  for (bool by_node : {true, false}) {
    Prep p;
    Ref<LV::Render::Layer> parent = make_layer(DXRect{{0, 0}, {100, 100}});
    Ref<LV::Render::Layer> a = coloured(DXRect{{0, 0}, {60, 60}});
    LV::Render::LayerNode *n = p.node(parent.get());
    n->opacity = 0.5f;
    add_child(n, a.get());
    if (by_node)
      n->flags |= LV::Render::LayerNode::kGroupOpacityDisabled;
    else
      p.c.set_feature_flags(0x4);
    Layer *l = p.prepare(n);
    ASSERT_NE(as<LayerNode>(l->head), nullptr) << by_node;
    EXPECT_EQ(l->head->gstate.color, 0x80808080u);
    dealloc_layer(p.c, l);
  }
}

TEST(PrepareLayer, OnePartNeedsNoGroupButTwoDo) {
  Ref<LV::Render::Image> image = tiny_image();
  ASSERT_TRUE(image);
  // An image alone can take the opacity directly. With a border there are two parts, which would
  // blend with each other where they overlap.
  for (bool border : {false, true}) {
    Prep p;
    Ref<LV::Render::Layer> r = make_layer(DXRect{{0, 0}, {50, 50}});
    r->set_contents(image.get());
    if (border) {
      r->set_border_width(2);
      r->set_border_color(0x000000ff);
    }
    LV::Render::LayerNode *n = p.node(r.get());
    n->opacity = 0.5f;
    Layer *l = p.prepare(n);
    if (!border) {
      ASSERT_NE(as<LayerNode>(l->head), nullptr);
      EXPECT_EQ(l->head->gstate.color, 0x80808080u);
      // Drawn straight: the image through the back end, at half opacity.
      render_layers(p.c, l, p.g);
      ASSERT_EQ(p.c.bound_images.size(), 1u);
      EXPECT_EQ(p.c.bound_images[0].texture, image.get());
      ASSERT_EQ(p.c.draws.size(), 1u);
      EXPECT_EQ(p.c.draws[0].state.color, 0x80808080u);
      EXPECT_EQ(p.c.draws[0].state.function, 2);  // texture x colour
      EXPECT_TRUE(p.c.draws[0].state.blending());
      EXPECT_TRUE(p.c.made.empty());
      // Skips the dealloc_layer below, which is only for the layer that was not rendered.
      continue;
    } else {
      auto *group = as<CombineNode>(l->head);
      ASSERT_NE(group, nullptr);
      EXPECT_EQ(group->gstate.color, 0x80808080u);
      EXPECT_EQ(group->inputs[0]->gstate.color, 0xffffffffu);  // applied once
    }
    dealloc_layer(p.c, l);
  }
}

TEST(PrepareLayer, InvisibleLayersGetNoParts) {
  Prep p;
  Ref<LV::Render::Layer> r = coloured(DXRect{{0, 0}, {50, 50}});
  LV::Render::LayerNode *n = p.node(r.get());
  n->opacity = 0;
  Layer *l = p.prepare(n);
  // Comparing the masked flags with kLayerInvisible alone also proves that the other two are
  // clear. The head still exists, so rendering such a layer is valid and simply draws nothing.
  EXPECT_EQ(l->flags & (kLayerInvisible | kLayerBackground | kLayerDraws), kLayerInvisible);
  EXPECT_NE(as<LayerNode>(l->head), nullptr);
  render_layers(p.c, l, p.g);
  EXPECT_TRUE(p.c.draws.empty());
}

TEST(PrepareLayer, MaskLayerCombinesThroughItsAlpha) {
  Prep p;
  Ref<LV::Render::Layer> r = coloured(DXRect{{0, 0}, {50, 50}});
  Ref<LV::Render::Layer> m = coloured(DXRect{{0, 0}, {20, 20}});
  LV::Render::LayerNode *n = p.node(r.get());
  n->set_mask(make_node(m.get()));
  n->mask->unref();  // set_mask took its own reference
  Layer *l = p.prepare(n);
  auto *combine = as<CombineNode>(l->head);
  ASSERT_NE(combine, nullptr);
  EXPECT_EQ(combine->function, 3u);
  EXPECT_NE(as<LayerNode>(combine->inputs[0]), nullptr);
  auto *mask = as<MaskNode>(combine->inputs[1]);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->gstate.blend_function, 3);
  EXPECT_EQ(l->flags & kLayerHasMask, kLayerHasMask);
  // The mask's domain is its layer's.
  EXPECT_EQ(mask->dod().width, 20);
  // The layer is 50 wide, but nothing shows outside the mask, so the combine shrinks to the mask's
  // 20.
  EXPECT_EQ(combine->dod().width, 20);
  // The layer and its mask each go to a surface; the combine draws the
  // layer's surface through the mask's alpha.
  render_layers(p.c, l, p.g);
  ASSERT_EQ(p.c.made.size(), 2u);
  auto const &last = p.c.draws.back();
  EXPECT_EQ(last.state.function, 3);
  EXPECT_EQ(last.vertices.size(), 4u);
  EXPECT_EQ(last.vertices[2].x, 21);  // the mask's domain grown by a pixel
}

TEST(PrepareLayer, UnboundedCompositingWithAMaskReadsTheBackdrop) {
  struct Case {
    char const *type;
    unsigned head_function;
  };
  // Source-over leaves the backdrop alone where the source is transparent, so masking the source
  // is enough. Destination-in erases the backdrop there, so masking the source would wipe
  // everything outside the mask; instead the blended result and the untouched backdrop are mixed
  // through the mask, which takes three inputs.
  for (Case k : {Case{"sourceOver", 3}, Case{"destIn", 6}}) {
    Prep p;
    Ref<LV::Render::Layer> r = coloured(DXRect{{0, 0}, {50, 50}});
    Ref<LV::Render::Filter> f = LV::Render::Filter::new_filter(
        LVInternAtomWithCString(k.type, true), nullptr, 0, nullptr, nullptr, false);
    f->change_flags(LV::Render::Filter::kFlagEnabled, 0);
    r->set_compositing_filter(f.get());
    Ref<LV::Render::Layer> m = coloured(DXRect{{0, 0}, {20, 20}});
    LV::Render::LayerNode *n = p.node(r.get());
    n->set_mask(make_node(m.get()));
    n->mask->unref();
    Layer *l = p.prepare(n);
    auto *combine = as<CombineNode>(l->head);
    ASSERT_NE(combine, nullptr) << k.type;
    EXPECT_EQ(combine->function, k.head_function) << k.type;
    if (k.head_function == 6) {
      EXPECT_NE(as<BlendNode>(combine->inputs[0]), nullptr);
      auto *backdrop = as<BackdropNode>(combine->inputs[1]);
      ASSERT_NE(backdrop, nullptr);
      EXPECT_EQ(static_cast<ImagingNode *>(backdrop), l->backdrop);
      EXPECT_EQ(backdrop->refcount, 3);  // the layer, the blend and the combine
      EXPECT_EQ(combine->inputs[0]->gstate.blend_function, 7);  // destination-in
      // The combined result already contains the backdrop, so it replaces the destination;
      // blending it over would count the backdrop twice.
      EXPECT_EQ(combine->gstate.blend_function, kBlendCopy);
      EXPECT_NE(as<MaskNode>(combine->inputs[2]), nullptr);
    } else {
      EXPECT_EQ(l->backdrop, nullptr);
      EXPECT_EQ(combine->gstate.blend_function, kBlendSourceOver);
    }
    dealloc_layer(p.c, l);
  }
}

TEST(PrepareLayer, ThreeDimensionalLayerThatCannotJoinItsParentIsFlattened) {
  Prep p;
  LVTransform3D perspective = LVTransform3DIdentity;
  perspective.m34 = -1.0 / 500;
  p.g.transform = &perspective;
  p.g.translation_only = false;
  Ref<LV::Render::Layer> r = coloured(DXRect{{0, 0}, {50, 50}});
  LV::Render::LayerNode *n = p.node(r.get());
  LVTransform3D const turn = LVTransform3DMakeRotation(M_PI / 6, 0, 1, 0);
  n->set_frame_transform(&turn);
  Layer *l = p.prepare(n);
  auto *quad = as<QuadNode>(l->head);
  ASSERT_NE(quad, nullptr);
  // Compared by address: the quad uses the parent's own matrix, while the layer below it is drawn
  // flat.
  EXPECT_EQ(quad->gstate.transform, &perspective);
  auto *layer = as<LayerNode>(quad->inputs[0]);
  ASSERT_NE(layer, nullptr);
  EXPECT_FALSE(layer->gstate.culling_allowed);
  EXPECT_EQ(l->flags & kLayerFlatten, kLayerFlatten);
  // Drawn flat into a surface, which is then placed through the parent's
  // perspective.
  render_layers(p.c, l, p.g);
  ASSERT_EQ(p.c.made.size(), 1u);
  auto const &last = p.c.draws.back();
  ASSERT_EQ(last.vertices.size(), 4u);
  EXPECT_EQ(last.state.function, 1);
  // The parent's perspective leaves the plane z = 0 where it is.
  EXPECT_DOUBLE_EQ(last.vertices[1].x, p.c.made[0].x + p.c.made[0].width);
}

TEST(PrepareLayer, OffscreenDebugColourTintsGroupHeads) {
  Prep p;
  p.c.debug_flags_ = 0x20000;  // LV_COLOR_OFFSCREEN
  Ref<LV::Render::Layer> parent = make_layer(DXRect{{0, 0}, {100, 100}});
  Ref<LV::Render::Layer> a = coloured(DXRect{{0, 0}, {60, 60}});
  LV::Render::LayerNode *n = p.node(parent.get());
  n->opacity = 0.5f;
  add_child(n, a.get());
  Layer *l = p.prepare(n);
  render_layers(p.c, l, p.g);
  ASSERT_FALSE(p.c.draws.empty());
  // The literal is written red first, and the swap puts red in the low byte as the state holds it:
  // 0x80800080 becomes 0x80008080. Function 0 replaces the 2 that an untinted group draws with.
  EXPECT_EQ(p.c.draws.back().state.color, __builtin_bswap32(0x80800080u));
  EXPECT_EQ(p.c.draws.back().state.function, 0);
}

TEST(PrepareLayer, LightingDimsATurnedSublayer) {
  Prep p;
  LightingParams light;  // scale 1, bias 0.35
  Layer parent;
  // The lighting comes from the parent layer, so this test passes its own parent instead of using
  // p.prepare, whose root has none set.
  parent.lighting = &light;
  Ref<LV::Render::Layer> r = coloured(DXRect{{0, 0}, {50, 50}});
  LV::Render::LayerNode *n = p.node(r.get());
  // A turn of 60 degrees about y leaves cos 60 = 0.5 of the layer facing the viewer, the 0.5 in
  // the sum below.
  LVTransform3D const turn = LVTransform3DMakeRotation(M_PI / 3, 0, 1, 0);
  n->set_frame_transform(&turn);
  Layer *l = prepare_layer(p.c, n, parent, p.g, 0);
  ASSERT_NE(l, nullptr);
  // min(0.5 x 1 + 0.35, 1) = 0.85: ((217 + 1) x 255) >> 8.
  EXPECT_EQ(l->head->gstate.brightness, 217);
  dealloc_layer(p.c, l);
}

TEST(PrepareLayer, ColourArithmeticRoundsHalfUp) {
  // 0.5 x 255 = 127.5 goes up to 128, and 0.85 x 255 = 216.75 to 217.
  EXPECT_EQ(fraction_to_byte(0.5), 128u);
  EXPECT_EQ(fraction_to_byte(0.85), 217u);
  EXPECT_EQ(scale_color(0xffffffff, 128), 0x80808080u);
  // Each byte is multiplied by the factor plus one and shifted down by 8, so 255 multiplies by 256
  // and returns the colour unchanged, while 0 leaves at most 255 >> 8 = 0.
  EXPECT_EQ(scale_color(0x12345678, 255), 0x12345678u);
  EXPECT_EQ(scale_color(0xff00ff00, 0), 0u);
}

}  // namespace
}  // namespace LV::OGL
