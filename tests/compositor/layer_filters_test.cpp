// Preparing layer filters: chain and built-in items, the colour multiplies
// folded into the drawing state, depth cues, compositing filters and the
// Gaussian blur's callbacks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "compositor/context/context.h"
#include "compositor/filters/render_filter_hooks.h"
#include "compositor/nodes/node_kinds.h"
#include "compositor/pass/prepare_layers.h"
#include "compositor/prepare/filter_items.h"
#include "compositor/prepare/layer_image.h"
#include "compositor/prepare/multiply_gradient.h"
#include "compositor_fixture.h"
#include "jx_test_support.h"
#include "filters/builtin_filters.h"
#include "helvin/LVAtom.h"
#include "helvin/LVTransform3DFunctions.h"
#include "image/api/filters/jx_filter.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/string.h"
#include "render/objects/array.h"
#include "render/objects/filter.h"
#include "render/objects/vector.h"

namespace LV::OGL {
namespace {

using RFilter = LV::Render::Filter;
using test::image_filter;

// One frame on a recording back end under an identity root state.
struct Frame {
  // The hooks are installed for each frame because a test may run alone or in another order, and
  // so cannot count on an earlier one having done it.
  Frame() : clip(LV::Bounds{0, 0, 200, 200}) {
    install_render_filter_hooks();
    g.clip = &clip;
    g.transform = &identity;
    g.translation_only = true;
    g.blend_function = kBlendSourceOver;
    scope.emplace(c, &g);
  }
  // The scope is closed by hand before the node is released. Left to member destruction it would
  // close only after this body, when the node may already be gone.
  ~Frame() {
    scope.reset();
    if (node) node->unref();
  }
  // Call this once per Frame: the destructor releases only the node stored last. The Layer
  // returned is used while the frame is open.
  Layer *prepare(LV::Render::Layer *r) {
    node = test::make_node(r);
    return prepare_layer(c, node, root, g, 0);
  }
  test::SurfaceRecordingContext c;
  LV::Shape clip;
  LVTransform3D identity = LVTransform3D{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Gstate g;
  Layer root;
  LV::Render::LayerNode *node = nullptr;
  std::optional<Context::FrameScope> scope;
};

// keys[i] belongs to values[i], so both lists grow together. Each number list becomes a Vector,
// whether it is a radius, a point or a colour.
Ref<RFilter> builtin(char const *type, std::vector<std::pair<char const *, std::vector<double>>> inputs = {},
                    bool enabled = true) {
  std::vector<LVAtom> keys;
  std::vector<LV::Render::Object *> values;
  for (auto const &[k, v] : inputs) {
    keys.push_back(LVInternAtomWithCString(k, true));
    // leak() detaches the vector from its Ref, which would otherwise drop it at the end of this
    // statement, before new_filter has seen the pointer.
    values.push_back(LV::Render::Vector::new_vector(uint32_t(v.size()), v.data()).leak());
  }
  Ref<RFilter> f = RFilter::new_filter(LVInternAtomWithCString(type, true), nullptr, uint32_t(keys.size()),
                                     keys.data(), values.data(), false);
  // The first argument holds the bits to set and the second the bits to clear, so the same call
  // with the arguments exchanged disables a filter.
  if (enabled) f->change_flags(RFilter::kFlagEnabled, 0);
  return f;
}


Ref<LV::Render::Array> array_of(std::vector<Ref<RFilter>> const &filters) {
  std::vector<void const *> e;
  for (auto const &f : filters) e.push_back(f.get());
  return LV::Render::Array::new_array(uint32_t(e.size()), e.data(), true, 0);
}

Ref<LV::Render::Layer> filtered(std::vector<Ref<RFilter>> const &filters, bool background = false) {
  // The sides differ, so a calculation that mixes up x and y gives another result in the gradient
  // test.
  Ref<LV::Render::Layer> l = test::make_layer(DXRect{{0, 0}, {50, 40}});
  l->set_background_color(0xff0000ff);
  if (background) l->set_background_filters(array_of(filters).get());
  else l->set_filters(array_of(filters).get());
  return l;
}

// The items' filters in order: a chain item as its filters, a built-in one
// as itself.
std::vector<std::vector<RFilter *>> items_of(Filter *list) {
  std::vector<std::vector<RFilter *>> out;
  for (Filter *i = list; i; i = i->next) {
    std::vector<RFilter *> item;
    if (i->chain) {
      // Chain and single filter are alternatives: an item with a chain must leave its filter field
      // null.
      EXPECT_EQ(i->filter, nullptr);
      for (FilterChainLink *k = chain_of(*i); k; k = k->next) item.push_back(k->filter);
    } else {
      item.push_back(i->filter);
    }
    out.push_back(item);
  }
  return out;
}

// The blur of radius 0 vanishes, so it does not end a chain. The disabled filter between a and b
// is skipped without splitting them, while blur4 is a real item and forces cc into a new chain.
// Six filters thus become three items.
TEST(LayerFilters, ImageFiltersChainUntilABuiltInItemAndIdentityBlursVanish) {
  Frame f;
  Ref<RFilter> blur0 = builtin("gaussianBlur", {{"inputRadius", {0}}});
  Ref<RFilter> a = image_filter("JXColorControls"), b = image_filter("JXColorInvert");
  Ref<RFilter> off = image_filter("JXColorInvert");
  off->change_flags(0, RFilter::kFlagEnabled);
  Ref<RFilter> blur4 = builtin("gaussianBlur", {{"inputRadius", {4}}});
  Ref<RFilter> cc = image_filter("JXColorInvert");
  Ref<LV::Render::Layer> r = filtered({blur0, a, off, b, blur4, cc});
  // A bare Layer with only its render layer set is enough here, because these filters become list
  // items and do not touch a node's state.
  Layer l;
  l.layer = r.get();
  Filter *list = prepare_filters(f.c, l, false);
  using V = std::vector<std::vector<RFilter *>>;
  EXPECT_EQ(items_of(list), (V{{a.get(), b.get()}, {blur4.get()}, {cc.get()}}));
  // A blur without a radius or of a radius that is not above 0 is no item.
  for (double radius : {0.0, -3.0, std::nan("")}) {
    Ref<LV::Render::Layer> one = filtered({builtin("gaussianBlur", {{"inputRadius", {radius}}})});
    l.layer = one.get();
    EXPECT_EQ(prepare_filters(f.c, l, false), nullptr) << radius;
  }
  // With no inputRadius at all the filter counts as a blur of nothing.
  Ref<LV::Render::Layer> bare = filtered({builtin("gaussianBlur")});
  l.layer = bare.get();
  EXPECT_EQ(prepare_filters(f.c, l, false), nullptr);
}

// An id of 0 means none has been given yet. The second preparation has to find the first id and
// leave it alone, or anything stored under that id could no longer be found.
TEST(LayerFilters, CachedFiltersGetAnIdOnceAndKeepIt) {
  Frame f;
  Ref<RFilter> a = image_filter("JXColorInvert");
  a->change_flags(RFilter::kFlagCompositorCache, 0);
  Ref<LV::Render::Layer> r = filtered({a});
  Layer l;
  l.layer = r.get();
  prepare_filters(f.c, l, false);
  uint32_t const id = a->cache_id();
  EXPECT_NE(id, 0u);
  prepare_filters(f.c, l, false);
  EXPECT_EQ(a->cache_id(), id);
}

TEST(LayerFilters, MultiplyColorTintsTheLayerStateUnpremultiplied) {
  struct Case {
    std::vector<double> color;
    uint32_t gstate;
    bool translucent;
  };
  double const nan = std::numeric_limits<double>::quiet_NaN();
  // Inputs are red, green, blue, alpha, while the state word has alpha on top and red in the
  // lowest byte. An alpha of 0.5 is 127.5 and rounds to 0x80, and the colour bytes stay 0xff
  // because nothing is multiplied by it. A NaN red clears the lowest byte, a NaN alpha the
  // highest.
  Case const cases[] = {
      {{1, 1, 1, 0.5}, 0x80ffffff, true},
      {{1, 0, 1, 1}, 0xffff00ff, false},
      // A component that is not a number counts as 0.
      {{nan, 1, 1, 1}, 0xffffff00, false},
      {{1, 1, 1, nan}, 0x00ffffff, true},
  };
  for (Case const &k : cases) {
    Frame f;
    Layer *l = f.prepare(filtered({builtin("multiplyColor", {{"inputColor", k.color}})}).get());
    ASSERT_NE(l, nullptr);
    // The tint is stored on the layer's own node, which may lie below others, so the walk follows
    // first inputs until it meets that node.
    ImagingNode *n = l->head;
    while (n && !dynamic_cast<LayerNode *>(n)) n = n->inputs[0];
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->gstate.color, k.gstate) << k.color[3];
    EXPECT_EQ((l->flags & kLayerTranslucent) != 0, k.translucent);
    EXPECT_FALSE(l->flags & kLayerFilters) << "no node for a tint";
  }
}

// The points are fractions of the layer's 50 x 40 size. With scale = 256 / length squared, the dot
// product of (p - point0) with the ramp vector runs from 0 at point0 to 256 at point1. Coincident
// points would divide by zero, so the scale becomes 0 and color0 takes the value of color1.
TEST(LayerFilters, MultiplyGradientFoldsARampIntoTheState) {
  struct Case {
    std::vector<double> p0, p1;
    double scale;
    uint32_t color0;
  };
  Case const cases[] = {
      // (0, 0) to (50, 40): 256 / (50^2 + 40^2).
      {{0, 0}, {1, 1}, 256.0 / 4100, 0xff0000ff},
      // Coincident points: no ramp length, the end colour everywhere.
      {{0.5, 0.5}, {0.5, 0.5}, 0, 0xff00ff00},
  };
  for (Case const &k : cases) {
    Frame f;
    Ref<LV::Render::Layer> r = filtered({builtin("multiplyGradient", {{"inputPoint0", k.p0},
                                                                      {"inputPoint1", k.p1},
                                                                      {"inputColor0", {1, 0, 0, 1}},
                                                                      {"inputColor1", {0, 1, 0, 1}}})});
    Layer l;
    l.layer = r.get();
    // The ramp is folded into the head node's state, so unlike the chain tests this one needs a
    // head before preparing.
    LayerNode head(f.c, &l);
    head.gstate.transform = &l.transform;
    head.gstate.color = 0xffffffff;
    l.head = &head;
    EXPECT_EQ(prepare_filters(f.c, l, false), nullptr);
    auto const *g = static_cast<MultiplyGradient const *>(head.gstate.color_gradient);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(l.gradient, g);
    // The flat colour stays white, since the ramp is carried separately through color_gradient.
    EXPECT_EQ(head.gstate.color, 0xffffffffu);
    EXPECT_DOUBLE_EQ(g->scale, k.scale);
    EXPECT_TRUE(std::isfinite(g->scale));
    EXPECT_EQ(g->color0, k.color0);
    EXPECT_EQ(g->color1, 0xff00ff00u);
    EXPECT_DOUBLE_EQ(g->point0.x, 50 * k.p0[0]);
    // head is destroyed before l, being declared after it, so l must not go on pointing at it.
    l.head = nullptr;
  }
}

TEST(LayerFilters, DepthCuesInBackgroundFiltersHaveNoEffect) {
  Frame f;
  Ref<LV::Render::Layer> r = filtered({builtin("lighting", {{"inputScale", {2}}}), builtin("fog")}, true);
  Layer l;
  l.layer = r.get();
  EXPECT_EQ(prepare_filters(f.c, l, true), nullptr);
  EXPECT_EQ(l.lighting, nullptr);
  EXPECT_EQ(l.fog, nullptr);
  // The tints become items there.
  Ref<RFilter> tint = builtin("multiplyColor", {{"inputColor", {1, 0, 0, 1}}});
  // Among a layer's own filters this tint would fold into the state and leave no item. That state
  // colours the layer, not what lies behind it, so for the background the tint has to stay in the
  // list.
  Ref<LV::Render::Layer> b = filtered({tint}, true);
  l.layer = b.get();
  using V = std::vector<std::vector<RFilter *>>;
  EXPECT_EQ(items_of(prepare_filters(f.c, l, true)), (V{{tint.get()}}));
}

TEST(LayerFilters, CompositingFiltersChooseBlendAndFlags) {
  struct Case {
    char const *type;
    uint8_t blend;
    uint32_t flags;
  };
  Case const cases[] = {
      {"sourceOver", 2, 0},
      {"destOut", 8, kLayerNonDefaultCompositing},
      {"copy", 1, kLayerNonDefaultCompositing | kLayerUnboundedCompositing},
      {"madeUp", 2, 0},
  };
  // Flags are compared for equality, so each case starts from a fresh Layer. An unknown name ends
  // up the same as sourceOver, with blend 2 and no flags.
  for (Case const &k : cases) {
    Layer l;
    l.set_blend_function(2);
    prepare_compositing_filter(l, builtin(k.type).get());
    EXPECT_EQ(l.blend_function(), k.blend) << k.type;
    EXPECT_EQ(l.flags, k.flags) << k.type;
  }
  Layer l;
  l.set_blend_function(2);
  prepare_compositing_filter(l, image_filter("JXMultiplyBlendMode").get());
  // An image filter gets the same blend as copy, and the same two flags plus the one that marks
  // filter compositing.
  EXPECT_EQ(l.blend_function(), 1);
  EXPECT_EQ(l.flags, kLayerFilterCompositing | kLayerUnboundedCompositing | kLayerNonDefaultCompositing);
}

TEST(LayerFilters, TheBlurGrowsByItsReachAndScalesWithTheTransform) {
  install_render_filter_hooks();
  Ref<RFilter> blur = builtin("gaussianBlur", {{"inputRadius", {5}}});
  LV::Render::FilterCallbacks const *cb = blur->callbacks();
  ASSERT_TRUE(cb && cb->render && cb->dod && cb->roi && cb->identity);
  DXRect r = DXRectMake(0, 0, 10, 10);
  cb->roi(blur.get(), nullptr, &r);
  // A radius of 5 reaches 14 on each side, so the 10 x 10 rectangle becomes 38 x 38 starting at
  // (-14, -14).
  EXPECT_TRUE(DXRectEqualToRect(r, DXRectInset(DXRectMake(0, 0, 10, 10), -14, -14)));
  Ref<RFilter> endless = builtin("gaussianBlur", {{"inputRadius", {INFINITY}}});
  r = DXRectMake(0, 0, 10, 10);
  cb->dod(endless.get(), nullptr, &r);
  // An endless radius has to give the infinite rectangle itself, not the result of arithmetic with
  // infinities.
  EXPECT_TRUE(DXRectIsInfinite(r));

  // Drawn under a scale of (2, 1): radii (2r, r).
  struct Blurs : test::SurfaceRecordingContext {
    // Stands in for the real blur and keeps only the first size, the pair of radii along x and y.
    void blur_surface(Surface *, DXSize const *size, DXSize const *) override { sizes.push_back(*size); }
    std::vector<DXSize> sizes;
  } c;
  LV::Shape clip(LV::Bounds{0, 0, 100, 100});
  LVTransform3D scale = LVTransform3D{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  scale.m11 = 2;
  Gstate g;
  g.clip = &clip;
  g.transform = &scale;
  Context::FrameScope scope(c, &g);
  Surface s;
  s.bounds = LV::Bounds{0, 0, 10, 10};
  cb->render(blur.get(), &c, nullptr, &s);
  ASSERT_EQ(c.sizes.size(), 1u);
  // The radius 5 is multiplied by the x scale of 2 and the y scale of 1.
  EXPECT_DOUBLE_EQ(c.sizes[0].width, 10);
  EXPECT_DOUBLE_EQ(c.sizes[0].height, 5);
  EXPECT_EQ(c.pending_state().function, 0);
  // An infinite radius still reaches blur_surface; just the call is counted, not the size passed.
  cb->render(endless.get(), &c, nullptr, &s);
  EXPECT_EQ(c.sizes.size(), 2u);
}

}  // namespace
}  // namespace LV::OGL
