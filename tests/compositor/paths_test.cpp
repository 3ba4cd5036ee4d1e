// Paths and shape layers on the recording back end: the runs of the run
// rasteriser against exact coverage and the scan converter's mask, and
// the choice between runs and the mask.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "compositor/context/context.h"
#include "compositor/pass/prepared_layer.h"
#include "compositor/primitives/paths.h"
#include "compositor/prepare/prepare_kinds.h"
#include "compositor_fixture.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "render/layers/shape_layer.h"
#include "render/objects/path.h"
#include "render/objects/pattern.h"
#include "toolkit/heap.h"
#include "toolkit/scan_converter.h"

namespace LV::OGL {
namespace {

constexpr int kSide = 64;

struct Drawing {
  Drawing() : clip(LV::Bounds{0, 0, kSide, kSide}) {
    c.hardware_scissor = true;
    g.clip = &clip;
    g.transform = &identity;
    g.translation_only = true;
    g.blend_function = kBlendSourceOver;
    record.layer = layer.get();
    scope.emplace(c, &g);
    c.pending_state().color = 0xffffffff;
  }
  // Coverage per pixel (the alpha of the runs), row by row.
  std::vector<int> coverage() const {
    std::vector<int> out(kSide * kSide, 0);
    for (size_t i = 0; i + 1 < c.lines.size(); i += 2) {
      LineVertex const &a = c.lines[i], &b = c.lines[i + 1];
      EXPECT_EQ(a.y, b.y);
      int const y = int(a.y), x0 = int(a.x), x1 = int(b.x);
      for (int x = x0; x < x1; x++)
        if (x >= 0 && x < kSide && y >= 0 && y < kSide) out[size_t(y) * kSide + size_t(x)] += int(a.color >> 24);
    }
    return out;
  }
  test::SurfaceRecordingContext c;
  LV::Shape clip;
  LVTransform3D identity = LVTransform3DIdentity;
  Gstate g;
  Ref<LV::Render::Layer> layer = test::make_layer(DXRect{{0, 0}, {kSide, kSide}});
  Layer record;
  std::optional<Context::FrameScope> scope;
};

// Closed polygons, one subpath each.
Ref<LV::Render::Path> polygons(std::vector<std::vector<DXPoint>> const &polys) {
  std::vector<uint8_t> codes;
  std::vector<DXPoint> points;
  uint32_t segments = 0;
  for (auto const &p : polys) {
    for (size_t i = 0; i < p.size(); i++) {
      codes.push_back(i ? 2 : 1);
      points.push_back(p[i]);
      segments += i ? 1 : 0;
    }
    codes.push_back(0);
    segments++;
  }
  return LV::Render::Path::new_path(uint32_t(codes.size()), codes.data(), uint32_t(points.size()),
                                    points.data(), segments);
}

std::vector<DXPoint> square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

void fill(Drawing &d, LV::Render::Path *p, FillRule rule) {
  fill_path(d.c, p, rule, d.g, LV::Bounds{0, 0, kSide, kSide});
}

TEST(RunRasteriser, AlignedSquareIsOneFullRunPerRow) {
  Drawing d;
  auto p = polygons({square(10, 10, 20, 20)});
  fill(d, p.get(), kFillNonZero);
  ASSERT_EQ(d.c.lines.size(), 20u);  // rows 10 to 19, one run each
  for (size_t i = 0; i < d.c.lines.size(); i += 2) {
    EXPECT_EQ(d.c.lines[i].x, 10.5f);
    EXPECT_EQ(d.c.lines[i + 1].x, 20.5f);
    EXPECT_EQ(d.c.lines[i].y, float(10 + i / 2) + 0.5f);
    EXPECT_EQ(d.c.lines[i].color, 0xffffffffu);
  }
  EXPECT_TRUE(d.c.draws.empty());  // no mask
}

TEST(RunRasteriser, HalfPixelEdgesGiveHalfCoverage) {
  Drawing d;
  auto p = polygons({square(10.5, 10, 20.5, 20)});
  fill(d, p.get(), kFillNonZero);
  ASSERT_EQ(d.c.lines.size(), 60u);  // three runs in each of ten rows
  for (size_t i = 0; i < d.c.lines.size(); i += 6) {
    EXPECT_EQ(d.c.lines[i].x, 10.5f);
    EXPECT_EQ(d.c.lines[i + 1].x, 11.5f);
    EXPECT_EQ(d.c.lines[i].color >> 24, 127u);
    EXPECT_EQ(d.c.lines[i + 2].x, 11.5f);
    EXPECT_EQ(d.c.lines[i + 3].x, 20.5f);
    EXPECT_EQ(d.c.lines[i + 2].color >> 24, 255u);
    EXPECT_EQ(d.c.lines[i + 4].x, 20.5f);
    EXPECT_EQ(d.c.lines[i + 5].x, 21.5f);
    EXPECT_EQ(d.c.lines[i + 4].color >> 24, 127u);
  }
}

TEST(RunRasteriser, RulesDecideTheOverlap) {
  struct Case {
    FillRule rule;
    int overlap;
  } cases[] = {{kFillNonZero, 255}, {kFillEvenOdd, 0}};
  for (Case const &k : cases) {
    SCOPED_TRACE(int(k.rule));
    Drawing d;
    auto p = polygons({square(10, 10, 30, 30), square(20, 20, 40, 40)});
    fill(d, p.get(), k.rule);
    std::vector<int> const cov = d.coverage();
    EXPECT_EQ(cov[25 * kSide + 25], k.overlap);
    EXPECT_EQ(cov[15 * kSide + 15], 255);
    EXPECT_EQ(cov[35 * kSide + 35], 255);
  }
}

// The scan converter's exact-coverage mask of the same path.
std::vector<int> reference_mask(LV::Render::Path const &path, FillRule rule) {
  std::vector<uint8_t> mask(kSide * kSide, 0);
  x_heap *heap = x_heap_new(8192);
  {
    LV::ScanConverter::Path sp(heap);
    sp.clip_box = {0, 0, kSide, kSide};
    DXPoint const *pts = path.points();
    uint32_t at = 0;
    for (uint32_t i = 0; i < path.element_count(); i++) {
      uint8_t const code = path.codes()[i];
      if (code == 1) sp.moveto(pts[at].x, pts[at].y, 1);
      if (code == 2) sp.lineto(pts[at].x, pts[at].y, 1);
      if (code == 0) sp.closepath();
      at += LV::Render::Path::points_of(code);
    }
    sp.closepath();
    LV::ScanConverter::render_mask(sp,
                                   rule == kFillEvenOdd ? LV::ScanConverter::kFillRuleEvenOdd
                                                        : LV::ScanConverter::kFillRuleNonZero,
                                   mask.data(), kSide, 0, 0, kSide, kSide);
  }
  x_heap_free(heap);
  return {mask.begin(), mask.end()};
}

// Runs sum each edge's signed share of a pixel, which is the exact area
// while the winding inside a pixel takes one non-zero value: simple
// (star-shaped) polygons of random size, place and turn, partly outside
// the box.
TEST(RunRasteriser, MatchesTheMaskOnRandomSimplePolygons) {
  std::mt19937 rng(82);
  std::uniform_real_distribution<double> centre(-4, kSide + 4), radius(2, 40), unit(0, 1);
  for (int trial = 0; trial < 60; trial++) {
    size_t const n = 3 + size_t(trial % 17);
    // Angles with gaps below a half turn keep the polygon simple.
    std::vector<double> angles(n);
    for (size_t i = 0; i < n; i++) angles[i] = (double(i) + 0.4 * unit(rng)) / double(n) * 2 * M_PI;
    if (trial & 1) std::reverse(angles.begin(), angles.end());  // either direction
    double const cx = centre(rng), cy = centre(rng);
    std::vector<DXPoint> poly;
    for (double a : angles) {
      double const r = radius(rng);
      poly.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    auto p = polygons({poly});
    for (FillRule rule : {kFillNonZero, kFillEvenOdd}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " rule " << int(rule));
      Drawing d;
      fill(d, p.get(), rule);
      std::vector<int> const got = d.coverage(), want = reference_mask(*p, rule);
      int worst = 0;
      for (size_t i = 0; i < got.size(); i++) worst = std::max(worst, std::abs(got[i] - want[i]));
      EXPECT_LE(worst, 1);
    }
  }
}

TEST(RunRasteriser, ManyEdgesComeFromTheArena) {
  // A star of 4000 spikes: far more active edges than any stack record
  // pool would hold; the fill must still cover the centre fully.
  std::vector<DXPoint> star;
  for (int i = 0; i < 8000; i++) {
    double const a = M_PI * i / 4000, r = (i & 1) ? 30 : 12;
    star.push_back({32 + r * std::cos(a), 32 + r * std::sin(a)});
  }
  auto p = polygons({star});
  Drawing d;
  fill(d, p.get(), kFillNonZero);
  std::vector<int> const cov = d.coverage();
  EXPECT_EQ(cov[32 * kSide + 32], 255);
  EXPECT_EQ(cov[1 * kSide + 1], 0);
}

TEST(RunRasteriser, LeavesTheVertexArrayOfTheDrawBeforeUndrawn) {
  // A quad drawn just before stays in the array; the runs must not draw it
  // a second time in their own state.
  Drawing d;
  d.c.array_check(1);
  d.c.array_rect(0, 0, 10, 10);
  d.c.array_flush();
  size_t const before = d.c.draws.size();
  auto p = polygons({square(10, 10, 20, 20)});
  fill(d, p.get(), kFillNonZero);
  EXPECT_EQ(d.c.draws.size(), before);
  EXPECT_FALSE(d.c.lines.empty());
}

TEST(FillPath, MaskPathWithClipPlanesOrWithoutScissor) {
  struct Case {
    bool planes, scissor;
  } cases[] = {{true, true}, {false, false}};
  for (Case const &k : cases) {
    SCOPED_TRACE(k.planes);
    Drawing d;
    ClipPlane plane;  // everything inside
    plane.d = 1;
    if (k.planes) d.g.clip_planes = &plane;
    d.c.hardware_scissor = k.scissor;
    auto p = polygons({square(10, 10, 20, 20)});
    fill(d, p.get(), kFillNonZero);
    EXPECT_TRUE(d.c.lines.empty());
    ASSERT_EQ(d.c.bound_images.size(), 1u);
    ASSERT_FALSE(d.c.draws.empty());
    // The mask's pixel box (10, 10)-(20, 20), its t running against y.
    for (Vertex const &v : d.c.draws[0].vertices) {
      EXPECT_TRUE(v.x == 10 || v.x == 20);
      EXPECT_TRUE(v.y == 10 || v.y == 20);
      EXPECT_EQ(v.s0, float(v.x - 10) / 10);
      EXPECT_EQ(v.t0, 1 - float(v.y - 10) / 10);
    }
  }
}

TEST(FillPath, UnusablePathsDrawNothing) {
  auto inf = polygons({{{10, 10}, {INFINITY, 10}, {20, 20}}});
  auto nan = polygons({{{10, 10}, {NAN, 10}, {20, 20}}});
  auto outside = polygons({square(100, 100, 120, 120)});
  for (LV::Render::Path *p : {inf.get(), nan.get(), outside.get()}) {
    Drawing d;
    if (p) fill(d, p, kFillNonZero);
    EXPECT_TRUE(d.c.lines.empty());
    EXPECT_TRUE(d.c.draws.empty());
  }
}

TEST(ShapeLayer, StrokeDrawnOnlyWithColourAndWidth) {
  struct Case {
    uint32_t stroke;
    double width;
    bool stroked;
  } cases[] = {{0, 2, false}, {0x000000ff, 0, false}, {0x000000ff, 2, true}};
  size_t fill_only = 0;
  for (Case const &k : cases) {
    SCOPED_TRACE(k.width);
    Drawing d;
    Ref<LV::Render::ShapeLayer> s = LV::Render::ShapeLayer::new_shape();
    auto p = polygons({square(10, 10, 30, 30)});
    s->set_path(p.get());
    s->set_fill_color(0xff0000ff);
    s->set_stroke_color(k.stroke);
    s->set_line_width(k.width);
    d.layer->set_subclass(s.get());
    prepare_shape(d.c, &d.record, s.get());
    EXPECT_TRUE(d.record.flags & kLayerSubclassContent);
    EXPECT_EQ((d.record.flags & kLayerSeveralParts) != 0, k.stroked);
    render_shape(d.c, &d.record, s.get());
    if (!k.stroked) {
      if (fill_only == 0) fill_only = d.c.lines.size();
      EXPECT_EQ(d.c.lines.size(), fill_only);
      EXPECT_EQ(fill_only, 40u);
    } else {
      EXPECT_GT(d.c.lines.size(), fill_only);
    }
  }
}

TEST(RenderPath, PatternFillsGoThroughASurfaceOfTheDeviceBounds) {
  Drawing d;
  static uint32_t pixels[4] = {0xffffffff, 0xff000000, 0xff000000, 0xffffffff};
  size_t const rb = 8;
  Ref<LV::Render::Image> image = LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, 2, 2, 1, nullptr,
                                                              pixels, &rb, nullptr, nullptr);
  Ref<LV::Render::Pattern> pattern = LV::Render::Pattern::new_pattern(
      DXAffineTransform{1, 0, 0, 1, 0, 0}, DXRect{{0, 0}, {2, 2}}, 2, 2, 0, image.get());
  auto p = polygons({square(10.5, 10, 30, 30.5)});
  render_path(d.c, &d.record, p.get(), kFillNonZero, DXRect{{10.5, 10}, {19.5, 20.5}}, 0, pattern.get());
  // One surface over the integral device bounds; the coverage (runs) is
  // drawn into it, then the pattern, then the surface is composited.
  ASSERT_EQ(d.c.made.size(), 1u);
  EXPECT_EQ(d.c.made[0], (LV::Bounds{10, 10, 20, 21}));
  EXPECT_FALSE(d.c.lines.empty());
  ASSERT_GE(d.c.draws.size(), 2u);
  EXPECT_EQ(d.c.gstate(), &d.g);  // the parent state is current again
  // Nothing is drawn without a pattern or colour, or for empty bounds.
  Drawing none;
  render_path(none.c, &none.record, p.get(), kFillNonZero, DXRect{{10, 10}, {20, 20}}, 0, nullptr);
  render_path(none.c, &none.record, p.get(), kFillNonZero, DXRect{{10, 10}, {0, 20}}, 0xff0000ff, nullptr);
  EXPECT_TRUE(none.c.lines.empty());
  EXPECT_TRUE(none.c.draws.empty());
  EXPECT_TRUE(none.c.made.empty());
}

}  // namespace
}  // namespace LV::OGL
