/*
 * Checks the colours, quads and surfaces that the layer part functions produce for one 50 x 50
 * layer, by reading what a recording context collected instead of comparing pixels. A drawing test
 * builds a Drawing, sets properties on its render layer, sets the matching bits in record.flags by
 * hand, and calls the render function directly. The domain test uses the same setup but reads
 * bounds instead of draws. The frame scope stays open for the whole life of the Drawing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "compositor/context/context.h"
#include "compositor/pass/prepared_layer.h"
#include "compositor/primitives/layer_drawing.h"
#include "compositor/primitives/rect_fills.h"
#include "compositor_fixture.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/animation/interpolator.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "render/objects/pattern.h"

namespace LV::OGL {
namespace {

// Images made here share one static zeroed buffer, so w * h must stay within 64; the largest, 4 x
// 8, uses 32 words. The storage is never freed, hence the null release callback.
Ref<LV::Render::Image> image_of(uint32_t w, uint32_t h) {
  static uint32_t pixels[64] = {};
  size_t const rb = 4 * w;
  return LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, w, h, 1, nullptr, pixels, &rb,
                                      nullptr, nullptr);
}

// A prepared layer of 50 x 50 drawn under the pass's root state.
struct Drawing {
  Drawing() : clip(LV::Bounds{0, 0, 200, 200}) {
    // g keeps the addresses of the members clip and identity, so a Drawing has to stay where it
    // was built.
    g.clip = &clip;
    g.transform = &identity;
    g.translation_only = true;
    g.blend_function = kBlendSourceOver;
    record.layer = layer.get();
    record.edge_blend = 0x2f;
    // Built here rather than among the initialisers, so that g is filled in before the scope
    // receives it.
    scope.emplace(c, &g);
  }
  // The cell is as large as the steps, so neighbouring cells abut. The image is kept in the member
  // so that a test can compare the bound texture with it.
  Ref<LV::Render::Pattern> pattern(double sx, double sy) {
    image = image_of(2, 2);
    return LV::Render::Pattern::new_pattern(DXAffineTransform{1, 0, 0, 1, 0, 0},
                                            DXRect{{0, 0}, {sx, sy}}, sx, sy, 0, image.get());
  }
  test::SurfaceRecordingContext c;
  LV::Shape clip;
  LVTransform3D identity = LVTransform3DIdentity;
  Gstate g;
  Ref<LV::Render::Layer> layer = test::make_layer(DXRect{{0, 0}, {50, 50}});
  Ref<LV::Render::Image> image;
  Layer record;
  // Declared last and so destroyed first, while the context and g it was opened on still exist.
  std::optional<Context::FrameScope> scope;
};

// A quad is two triangles here, six indices.
unsigned quads(RecordingContext const &c) {
  unsigned n = 0;
  for (auto const &d : c.draws) n += unsigned(d.indices.size() / 6);
  return n;
}

TEST(LayerColour, TintAndBrightnessScaleTheBytes) {
  Gstate g;
  EXPECT_EQ(layer_part_color(0x11223380, false, g), 0x80332211u);  // no tint: bytes reversed
  g.brightness = 128;  // red, green and blue by 129 / 256, alpha kept
  // 0x33 is 51, and 51 * 129 / 256 = 25.7, cut to 0x19; likewise 0x22 gives 0x11 and 0x11 gives
  // 0x08.
  EXPECT_EQ(layer_part_color(0x11223380, false, g), 0x80191108u);
  g.brightness = 255;
  g.color = 0x80808080;
  EXPECT_EQ(layer_part_color(0xffffffff, false, g), 0x80808080u);
  EXPECT_EQ(layer_part_color(0x12345678, true, g), 0x80808080u);  // a pattern takes the tint
}

TEST(Patterns, StepsOfOneStretchOneCellAndOtherStepsTile) {
  struct Case {
    double sx, sy;
    unsigned quads;
  };
  // Along a side of 50, a step of 1 stretches one cell, 10 gives five cells and 20 gives three,
  // the last one partly outside. The two axes multiply: 20 x 1 is 3 * 1.
  for (Case k : {Case{1, 1, 1}, Case{1, 10, 5}, Case{10, 10, 25}, Case{20, 1, 3}}) {
    Drawing d;
    Ref<LV::Render::Pattern> p = d.pattern(k.sx, k.sy);
    d.layer->set_background_pattern(p.get());
    d.record.flags = kLayerBackground;
    d.c.pending_state().color = 0xffffffff;
    render_background(d.c, &d.record);
    EXPECT_EQ(quads(d.c), k.quads) << k.sx << " x " << k.sy;
    ASSERT_EQ(d.c.bound_images.size(), 1u);
    EXPECT_EQ(d.c.bound_images[0].texture, d.image.get());
    EXPECT_EQ(d.c.pending_state().function, 0);
  }
}

TEST(Patterns, StepsThatCannotTileDrawNothing) {
  // A step of 0 or below divides by zero; a tiny one asks for endless cells.
  for (double step : {0.0, -4.0, 1e-7, std::nan("")}) {
    // NaN compares false with everything, so a test for steps of 0 or below does not catch it by
    // itself.
    Drawing d;
    Ref<LV::Render::Pattern> p = d.pattern(step, 10);
    d.layer->set_background_pattern(p.get());
    d.record.flags = kLayerBackground;
    render_background(d.c, &d.record);
    EXPECT_TRUE(d.c.draws.empty()) << step;
  }
}

TEST(Patterns, RoundedPatternBackgroundGoesThroughASurface) {
  Drawing d;
  Ref<LV::Render::Pattern> p = d.pattern(10, 10);
  d.layer->set_background_pattern(p.get());
  d.layer->set_corner_radius(10);
  d.record.flags = kLayerBackground | kLayerRoundedCorners;
  d.c.debug_flags_ = kDebugColorOffscreen;
  render_background(d.c, &d.record);
  ASSERT_EQ(d.c.made.size(), 1u);
  EXPECT_EQ(d.c.made[0].width, 50);
  ASSERT_GE(d.c.draws.size(), 3u);
  // The white mask, its rounded corners cut from the circle.
  EXPECT_EQ(d.c.draws[0].state.image_kind[0], kImageCircle);
  EXPECT_EQ(d.c.draws[0].state.color, 0xffffffffu);
  // The surface composited, then the yellow-olive overlay.
  auto const &overlay = d.c.draws.back();
  // State colours hold the bytes of an RRGGBBAA value in reverse, so this is 0x80008080.
  EXPECT_EQ(overlay.state.color, __builtin_bswap32(0x80800080u));
  EXPECT_EQ(d.c.surface_top_, nullptr);
}

TEST(Borders, ThinBordersDrawNothingAndOthersStroke) {
  for (double width : {0.0005, 3.0}) {
    Drawing d;
    d.layer->set_border_width(width);
    d.layer->set_border_color(0x0000ffff);
    d.record.flags = kLayerBorder;
    render_border(d.c, &d.record);
    if (width < 0.001) {
      EXPECT_TRUE(d.c.draws.empty());
    } else {
      ASSERT_FALSE(d.c.draws.empty());
      EXPECT_EQ(d.c.draws[0].state.color, 0xffff0000u);
      EXPECT_TRUE(d.c.draws[0].state.blending());  // a frame is never taken as opaque
    }
  }
}

TEST(Backgrounds, OpaqueColourMarksItsCentreOpaque) {
  Drawing d;
  d.layer->set_background_color(0x336699ff);
  d.layer->set_corner_radius(8);
  d.record.flags = kLayerBackground | kLayerRoundedCorners;
  render_background(d.c, &d.record);
  ASSERT_FALSE(d.c.draws.empty());
  EXPECT_EQ(d.c.draws[0].state.color, 0xff996633u);
  // The rounded corners blend; the centre cell is drawn without blending.
  EXPECT_TRUE(d.c.draws[0].state.blending());
  // Corner cells come first and the centre last, which is why the two ends of the draw list
  // differ.
  EXPECT_FALSE(d.c.draws.back().state.blending());
}

TEST(ContentsDomain, InterpolatedContentsCoverBothImages) {
  Drawing d;
  // This gravity keeps each image's own size, so the two domains differ and their union is a real
  // test.
  d.layer->set_contents_gravity(LV::Render::kGravityTopLeft);
  Ref<LV::Render::Image> small = image_of(2, 2), tall = image_of(4, 8);
  Ref<LV::Render::Object> mix = LV::Render::Interpolator::new_interpolator(small.get(), tall.get(), 0.5f);
  ASSERT_TRUE(mix);
  LV::Bounds a, b, both;
  compute_contents_dod(a, &d.record, d.g, small.get());
  compute_contents_dod(b, &d.record, d.g, tall.get());
  compute_contents_dod(both, &d.record, d.g, mix.get());
  EXPECT_NE(a.height, b.height);
  LV::Bounds u = a;
  u.Union(b);
  EXPECT_EQ(std::vector<int>({both.x, both.y, both.width, both.height}),
            std::vector<int>({u.x, u.y, u.width, u.height}));
  LV::Bounds none;
  compute_contents_dod(none, &d.record, d.g, nullptr);
  EXPECT_TRUE(none.is_empty());
}

}  // namespace
}  // namespace LV::OGL
