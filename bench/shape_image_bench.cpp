// Shape-image tiles of 512 × 512 against cairo filling the same outline
// into an A8 surface, one thread, in the same run: a line of 24 glyph-like
// shapes, a 100-point star and large ellipses. The shape-image runs report
// their time over cairo's (ours_over_cairo, below 1: faster) and how far
// the coverage that the path shader's rule gives from their bitmaps lies
// from the scan converter's exact mask (mean and largest difference in
// levels, share of pixels more than 2 levels off).

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "render/images/shape_image.h"
#include "render/objects/path.h"
#include "tests/render/images/shape_image_support.h"
#include "tests/toolkit/scan_converter_reference.h"

namespace {

using scan_reference::Outline;
constexpr int kTile = 512;

Ref<LV::Render::Path> render_path(const Outline &o) {
  std::vector<uint8_t> codes;
  std::vector<DXPoint> pts;
  for (const Outline::Element &e : o.elements) {
    switch (e.kind) {
      case Outline::kMove: codes.push_back(LV::Render::Path::kCodeMove); pts.push_back({e.p[0], e.p[1]}); break;
      case Outline::kLine: codes.push_back(LV::Render::Path::kCodeLine); pts.push_back({e.p[0], e.p[1]}); break;
      case Outline::kCubic:
        codes.push_back(LV::Render::Path::kCodeCubic);
        for (int i = 0; i < 3; ++i) pts.push_back({e.p[2 * i], e.p[2 * i + 1]});
        break;
      case Outline::kClose: codes.push_back(LV::Render::Path::kCodeClose); break;
    }
  }
  return shape_image_test::path_of(codes, pts);
}

Outline outline(int which) {
  switch (which) {
    case 0: return scan_reference::glyph_line(24);
    case 1: return scan_reference::star(100, 33, kTile);
    default: return scan_reference::ellipses(0.25);
  }
}

const char *kNames[] = {"glyphs", "star100", "ellipses"};

std::map<int, double> &cairo_seconds() {
  static std::map<int, double> m;
  return m;
}

void cairo_fill(const Outline &o, cairo_surface_t *s, bool even_odd) {
  cairo_t *cr = cairo_create(s);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  for (const Outline::Element &e : o.elements) {
    switch (e.kind) {
      case Outline::kMove: cairo_move_to(cr, e.p[0], e.p[1]); break;
      case Outline::kLine: cairo_line_to(cr, e.p[0], e.p[1]); break;
      case Outline::kCubic: cairo_curve_to(cr, e.p[0], e.p[1], e.p[2], e.p[3], e.p[4], e.p[5]); break;
      case Outline::kClose: cairo_close_path(cr); break;
    }
  }
  cairo_set_fill_rule(cr, even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
}

void BM_Cairo(benchmark::State &state) {
  const int which = int(state.range(0));
  const Outline o = outline(which);
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_A8, kTile, kTile);
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    cairo_fill(o, s, false);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++n;
  }
  cairo_surface_destroy(s);
  cairo_seconds()[which] = total / double(n);
  state.SetLabel(kNames[which]);
}

void BM_ShapeImage(benchmark::State &state) {
  const int which = int(state.range(0));
  const Outline o = outline(which);
  Ref<LV::Render::Path> path = render_path(o);
  const DXRect tile{{0, 0}, {double(kTile), double(kTile)}};
  double total = 0;
  int64_t n = 0;
  Ref<LV::Render::ShapeImage> last;
  for (auto _ : state) {
    last = nullptr;  // its bitmaps go back to the pool and are reused
    const auto t0 = std::chrono::steady_clock::now();
    last = LV::Render::ShapeImage::new_image(path.get(), kTile, kTile, tile, 1);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++n;
    benchmark::DoNotOptimize(last.get());
  }
  const double ours = total / double(n);
  if (cairo_seconds().count(which)) state.counters["ours_over_cairo"] = ours / cairo_seconds()[which];
  if (last) {
    const auto mask = shape_image_test::exact_mask(path.get(), kTile, kTile, 0);
    const shape_image_test::Agreement a = shape_image_test::compare_with_mask(last.get(), mask, false);
    state.counters["mean_levels"] = a.mean;
    state.counters["max_levels"] = a.worst;
    state.counters["pct_over_2"] = 100 * a.over_two;
  }
  state.SetLabel(kNames[which]);
}

BENCHMARK(BM_Cairo)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShapeImage)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
