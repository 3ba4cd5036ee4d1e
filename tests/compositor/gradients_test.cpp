// The colour gradient of a Gstate and gradient layers, on the recording
// back end.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "compositor/context/context.h"
#include "compositor/pass/prepared_layer.h"
#include "compositor/primitives/gradients.h"
#include "compositor/primitives/rect_fills.h"
#include "compositor_fixture.h"
#include "helvin/LVAtom.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/layers/gradient_layer.h"

namespace LV::OGL {
namespace {

constexpr uint32_t kRed = 0xff0000ff, kBlue = 0xffff0000;  // memory order r, g, b, a

// Red at x 0, blue at x 256, identity mapping.
Gradient red_to_blue() {
  Gradient g{LVTransform3DIdentity, kRed, kBlue, 0, 0, 256, 0, 256.0 / (256.0 * 256.0)};
  return g;
}

TEST(GradientColor, InterpolatesClampsAndDims) {
  Gradient const g = red_to_blue();
  struct Case {
    double x;
    unsigned brightness;
    uint32_t want;
  } cases[] = {
      {127.5, 255, 0xff7f007f},  // parameter 128: half of each
      {127.5, 127, 0xff3f003f},  // red, green, blue by 128/256; alpha kept
      {0, 255, kRed},
      {255.5, 255, kBlue},
      // Outside the ramp the end colours hold instead of channels bleeding.
      {300, 255, kBlue},
      {1000, 255, kBlue},
      {-50, 255, kRed},
      {-1e12, 255, kRed},
  };
  for (Case const &k : cases) {
    SCOPED_TRACE(k.x);
    EXPECT_EQ(gradient_color(&g, k.x, 0, k.brightness), k.want);
  }
  Gradient flat = red_to_blue();  // coinciding points: no parameter
  flat.dx = flat.dy = 0;
  flat.scale = INFINITY;
  EXPECT_EQ(gradient_color(&flat, 10, 10, 255), kBlue);
}

struct Drawing {
  Drawing() : clip(LV::Bounds{0, 0, 400, 400}) {
    g.clip = &clip;
    g.transform = &identity;
    g.translation_only = true;
    g.blend_function = kBlendSourceOver;
    record.layer = layer.get();
    record.edge_blend = 0x20;
    scope.emplace(c, &g);
  }
  test::SurfaceRecordingContext c;
  LV::Shape clip;
  LVTransform3D identity = LVTransform3DIdentity;
  Gstate g;
  Ref<LV::Render::Layer> layer = test::make_layer(DXRect{{0, 0}, {64, 64}});
  Layer record;
  std::optional<Context::FrameScope> scope;
};

TEST(ColorGradient, EmittedQuadsTakeTheRampAtTheirCorners) {
  // A translation-only quad and one under a scale (the full transform):
  // the corners at layer x 0 are red and those at 256 blue.
  for (bool translation_only : {true, false}) {
    SCOPED_TRACE(translation_only);
    Drawing d;
    Gradient grad = red_to_blue();
    LVTransform3D m = LVTransform3DIdentity;
    if (!translation_only) {
      m = LVTransform3DMakeScale(0.5, 0.5, 1);
      LVTransform3DInvert_(&grad.matrix, &m);  // device back to layer space
    }
    d.g.transform = &m;
    d.g.translation_only = translation_only;
    d.g.color_gradient = &grad;
    DXRect const r{{0, 0}, {256, 8}};
    RectState rs;
    rs.rect = &r;
    rs.transform = &m;
    rs.translation_only = translation_only;
    d.c.pending_state().color = 0xffffffff;
    fill_rect(d.c, rs);
    ASSERT_FALSE(d.c.draws.empty());
    unsigned seen = 0;
    for (Vertex const &v : d.c.draws.back().vertices) {
      double const layer_x = translation_only ? v.x : v.x * 2;
      if (layer_x == 0) {
        EXPECT_EQ(v.color, kRed);
        seen++;
      }
      if (layer_x == 256) {
        EXPECT_EQ(v.color, kBlue);
        seen++;
      }
    }
    EXPECT_EQ(seen, 4u);
  }
}

Ref<LV::Render::GradientLayer> gradient_layer(char const *type, DXPoint start, DXPoint end) {
  Ref<LV::Render::GradientLayer> g = LV::Render::GradientLayer::new_gradient(2, false);
  float const colors[8] = {1, 0, 0, 1, 0, 0, 1, 1};
  for (int i = 0; i < 8; i++) g->colors()[i] = colors[i];
  g->set_gradient_type(LVInternAtomWithCString(type, true));
  g->set_start_point(start);
  g->set_end_point(end);
  return g;
}

TEST(GradientLayer, AxialVerticesTakeTheirProjectionOnTheAxis) {
  Drawing d;
  auto g = gradient_layer("axial", {0.5, 0}, {0.5, 1});
  d.layer->set_subclass(g.get());
  prepare_gradient(d.c, &d.record, g.get());
  EXPECT_TRUE(d.record.flags & kLayerGradient);
  render_gradient(d.c, &d.record, g.get());
  ASSERT_EQ(d.c.bound_images.size(), 1u);
  EXPECT_EQ(d.c.bound_images[0].flags, 0x47u);
  ASSERT_FALSE(d.c.draws.empty());
  for (auto const &draw : d.c.draws)
    for (Vertex const &v : draw.vertices) {
      EXPECT_FLOAT_EQ(v.s0, float(v.y / 64));  // the unit y alone
      EXPECT_FLOAT_EQ(v.t0, 0.5f);             // the middle of the row
    }
}

TEST(GradientLayer, RadialSamplesByLengthDuringItsFillOnly) {
  Drawing d;
  auto g = gradient_layer("radial", {0.5, 0.5}, {1, 1});
  render_gradient(d.c, &d.record, g.get());
  ASSERT_FALSE(d.c.draws.empty());
  for (auto const &draw : d.c.draws) EXPECT_EQ(draw.state.texcoord_mode[0], 1);
  EXPECT_EQ(d.c.pending_state().texcoord_mode[0], 0);
  // The corner (0, 0) lies at distance 1 from the centre in units of the
  // extent along each axis.
  Vertex const &v = d.c.draws[0].vertices[0];
  EXPECT_FLOAT_EQ(std::fabs(v.s0), 1.0f);
  EXPECT_FLOAT_EQ(std::fabs(v.t0), 1.0f);
}

TEST(GradientLayer, DegenerateGeometryFillsWithTheEndColour) {
  struct Case {
    char const *type;
    DXPoint start, end;
  } cases[] = {{"axial", {0.3, 0.3}, {0.3, 0.3}},
               {"radial", {0.5, 0.5}, {0.5, 1}},
               {"radial", {0.5, 0.5}, {1, 0.5}}};
  for (Case const &k : cases) {
    SCOPED_TRACE(k.type);
    Drawing d;
    auto g = gradient_layer(k.type, k.start, k.end);
    render_gradient(d.c, &d.record, g.get());
    ASSERT_FALSE(d.c.draws.empty());
    for (auto const &draw : d.c.draws) {
      EXPECT_EQ(draw.state.texcoord_mode[0], 0);
      for (Vertex const &v : draw.vertices) {
        EXPECT_FLOAT_EQ(v.s0, 1.0f);  // the ramp's end
        EXPECT_TRUE(std::isfinite(v.t0));
      }
    }
  }
}

}  // namespace
}  // namespace LV::OGL
