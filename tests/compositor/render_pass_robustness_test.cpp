/*
 * Renders random layer trees with extreme values and checks that the context ends each frame with
 * nothing left open. RandomTrees supplies the values, layers and nodes; the test fills in its
 * image, pattern and filters first, then builds three trees a round into an Update and renders it
 * in a new context. The totals over all rounds show that the trees really get drawn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "compositor/context/context.h"
#include "compositor_fixture.h"
#include "helvin/LVAtom.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "render/objects/filter.h"
#include "render/objects/pattern.h"
#include "server/update/update.h"
#include "toolkit/link.h"

namespace LV::OGL {
namespace {

// Layer trees come from other processes: every value a layer can carry,
// sane or not, must draw or be skipped without a fault.
struct RandomTrees {
  // The fixed seed repeats the same trees on each run. Values are taken with a modulus rather than
  // a standard distribution, whose results differ between libraries. An added or removed draw from
  // the generator changes every tree after it.
  std::mt19937 rng{20261228};
  double pick(std::vector<double> const &v) { return v[rng() % v.size()]; }
  double any() {
    return pick({0, 1, -1, 0.5, 3, 10, 37.25, 200, 1e6, 1e300, -1e300,
                 std::numeric_limits<double>::infinity(), std::nan("")});
  }
  // For radii, widths and opacities: mostly plausible sizes, with a negative, a huge and a
  // not-a-number value among them.
  double small() { return pick({0, 0.0005, 0.5, 1, 2.5, 8, 30, 1e9, -3, std::nan("")}); }

  // Each property is set by its own chance, so unusual combinations turn up and the rest stay at
  // the layer's defaults.
  Ref<LV::Render::Layer> layer() {
    Ref<LV::Render::Layer> l = test::make_layer(DXRect{{any() / 10, any() / 10}, {any(), any()}});
    if (rng() % 2) l->set_background_color(uint32_t(rng()));
    if (rng() % 3 == 0) l->set_corner_radius(small());
    if (rng() % 3 == 0) {
      l->set_border_width(small());
      l->set_border_color(uint32_t(rng()));
    }
    if (rng() % 4 == 0) l->set_contents(image.get());
    if (rng() % 5 == 0) l->set_background_pattern(pattern.get());
    if (rng() % 5 == 0) l->set_border_pattern(pattern.get());
    if (rng() % 4 == 0) {
      l->set_shadow_opacity(float(small()));
      l->set_shadow_radius(small());
    }
    if (rng() % 5 == 0) l->set_compositing_filter(pick_filter());
    if (rng() % 6 == 0) l->set_masks_to_bounds(true);
    if (rng() % 8 == 0) l->set_hidden(true);
    if (rng() % 3 == 0) l->set_edge_antialiasing_mask(uint8_t(rng() % 16));
    return l;
  }
  // Needs at least one filter in the list, since an empty one would make the modulus divide by
  // zero.
  LV::Render::Filter *pick_filter() { return filters[rng() % filters.size()].get(); }

  // Builds a node and up to three children a level, so a depth of 3 gives at most 1 + 3 + 9 + 27 =
  // 40 nodes besides masks. The caller's keep list holds a reference to every layer made and has
  // to outlive the drawing.
  LV::Render::LayerNode *node(int depth, std::vector<Ref<LV::Render::Layer>> &keep) {
    keep.push_back(layer());
    LV::Render::LayerNode *n = test::make_node(keep.back().get());
    n->opacity = float(pick({1, 1, 0.5, 0, -1, 2, std::nan("")}));
    if (rng() % 4 == 0) n->color = uint32_t(rng());
    n->frame_offset[0] = any() / 100;
    n->frame_offset[1] = any() / 100;
    if (rng() % 4 == 0) {
      LVTransform3D t = LVTransform3DMakeRotation(any(), 0.3, 1, 0.1);
      // The distances give perspective from ordinary to absurd: 0.001 makes m34 -1000, while 1e9
      // makes it almost nothing.
      if (rng() % 2) t.m34 = -1 / pick({500, 0.001, 1e9});
      n->set_frame_transform(&t);
    }
    if (rng() % 6 == 0) {
      keep.push_back(layer());
      n->set_mask(test::make_node(keep.back().get()));
      // Drops the reference from make_node, leaving the mask to its owner n.
      n->mask->unref();
    }
    int const children = depth > 0 ? int(rng() % 4) : 0;
    for (int i = 0; i < children; i++) {
      LV::Render::LayerNode *child = node(depth - 1, keep);
      child->parent = n;
      n->push_back(child);
    }
    return n;
  }

  Ref<LV::Render::Image> image;
  Ref<LV::Render::Pattern> pattern;
  std::vector<Ref<LV::Render::Filter>> filters;
};

TEST(RenderPassRobustness, RandomTreesDrawWithoutFaults) {
  static uint32_t pixels[16] = {};
  size_t const rb = 16;
  RandomTrees r;
  r.image = LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, 4, 4, 1, nullptr, pixels,
                                         &rb, nullptr, nullptr);
  r.pattern = LV::Render::Pattern::new_pattern(DXAffineTransform{1, 0.2, 0, 1, 0, 0},
                                               DXRect{{0, 0}, {4, 4}}, 4, 1, 0, r.image.get());
  for (char const *type : {"sourceOver", "destIn", "multiply", "clear", "unknown"}) {
    r.filters.push_back(LV::Render::Filter::new_filter(LVInternAtomWithCString(type, true),
                                                       nullptr, 0, nullptr, nullptr, false));
    r.filters.back()->change_flags(LV::Render::Filter::kFlagEnabled, 0);
  }
  size_t draws = 0, surfaces = 0;
  for (int round = 0; round < 150; round++) {
    // Declared before the update and the context, so the layers are released after both are gone.
    std::vector<Ref<LV::Render::Layer>> keep;
    LV::Render::Update u(nullptr, 0, 1.0, nullptr, 0, LV::Bounds{0, 0, 300, 300});
    u.set_shape(DXRect{{0, 0}, {300, 300}});
    for (int i = 0; i < 3; i++) x_link_insert_before(&u.nodes, &r.node(3, keep)->link);
    // A new context each round keeps the counts below to that round and stops state from one set
    // of trees reaching the next.
    test::SurfaceRecordingContext c;
    c.render(&u);
    draws += c.draws.size();
    surfaces += c.made.size();
    EXPECT_EQ(c.heap_, nullptr);
    EXPECT_EQ(c.surface_top_, nullptr) << round;  // every surface pushed was popped
  }
  // The trees reach the drawing and the offscreen paths, not only the
  // refusals.
  EXPECT_GT(draws, 100u);
  EXPECT_GT(surfaces, 10u);
}

}  // namespace
}  // namespace LV::OGL
