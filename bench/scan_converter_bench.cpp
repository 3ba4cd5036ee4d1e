// LV::ScanConverter::render_mask against cairo filling an A8 image surface
// with its default antialiasing, on the same outlines: a line of glyph-like
// shapes, a 1000-segment star under both fill rules, and large ellipses.
// Each pair reports its time; the scan converter's runs also report how
// far its coverage lies from cairo's (mean and largest difference in
// levels of 255, and the share of pixels that differ by more than 2).

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/heap.h"
#include "toolkit/scan_converter.h"

namespace {

using LV::ScanConverter::FillRule;
using LV::ScanConverter::kFillRuleEvenOdd;
using LV::ScanConverter::kFillRuleNonZero;

// An outline as plain elements, fed alike to both rasterisers.
struct Outline {
  enum Kind { kMove, kLine, kCubic, kClose };
  struct Element {
    Kind kind;
    double p[6];
  };
  std::vector<Element> elements;
  int width = 0, height = 0;

  void move(double x, double y) { elements.push_back({kMove, {x, y}}); }
  void line(double x, double y) { elements.push_back({kLine, {x, y}}); }
  void cubic(double x1, double y1, double x2, double y2, double x3, double y3) {
    elements.push_back({kCubic, {x1, y1, x2, y2, x3, y3}});
  }
  void close() { elements.push_back({kClose, {}}); }

  void ellipse(double cx, double cy, double rx, double ry, bool reverse = false) {
    const double k = 0.5522847498307936;
    const double s = reverse ? -1 : 1;
    move(cx + rx, cy);
    cubic(cx + rx, cy + s * k * ry, cx + k * rx, cy + s * ry, cx, cy + s * ry);
    cubic(cx - k * rx, cy + s * ry, cx - rx, cy + s * k * ry, cx - rx, cy);
    cubic(cx - rx, cy - s * k * ry, cx - k * rx, cy - s * ry, cx, cy - s * ry);
    cubic(cx + k * rx, cy - s * ry, cx + rx, cy - s * k * ry, cx + rx, cy);
    close();
  }
};

// Letter-like shapes 28 pixels high: a ring, an S of curves, an A with a
// counter, a lower-case e-like curl; a line of 24 of them on the half pixel
// and at fractional offsets, as text lands.
Outline glyph_line() {
  Outline o;
  o.width = 24 * 22 + 8;
  o.height = 40;
  for (int i = 0; i < 24; i++) {
    const double x = 4 + i * 22 + 0.37 * (i % 3);
    const double y = 6 + 0.25 * (i % 4);
    switch (i % 4) {
      case 0:  // O
        o.ellipse(x + 9, y + 14, 9, 14);
        o.ellipse(x + 9, y + 14, 5.5, 10.5, true);
        break;
      case 1:  // S
        o.move(x + 16, y + 4);
        o.cubic(x + 12, y - 1, x + 1, y, x + 1, y + 7);
        o.cubic(x + 1, y + 14, x + 15, y + 12, x + 15, y + 20);
        o.cubic(x + 15, y + 26, x + 5, y + 29, x + 1, y + 24);
        o.line(x + 3, y + 21.5);
        o.cubic(x + 6, y + 25, x + 12, y + 24, x + 12, y + 20);
        o.cubic(x + 12, y + 15, x - 2, y + 16, x - 2, y + 7);
        o.cubic(x - 2, y - 3, x + 13, y - 3, x + 18, y + 2);
        o.close();
        break;
      case 2:  // A
        o.move(x + 8, y);
        o.line(x + 11, y);
        o.line(x + 19, y + 28);
        o.line(x + 15.5, y + 28);
        o.line(x + 13.5, y + 20);
        o.line(x + 5.5, y + 20);
        o.line(x + 3.5, y + 28);
        o.line(x + 0, y + 28);
        o.close();
        o.move(x + 6.5, y + 17);
        o.line(x + 12.5, y + 17);
        o.line(x + 9.5, y + 5);
        o.close();
        break;
      default:  // e
        o.move(x + 1, y + 17);
        o.cubic(x + 1, y + 6, x + 17, y + 6, x + 17, y + 17);
        o.line(x + 4.5, y + 17);
        o.cubic(x + 5, y + 25, x + 13, y + 26, x + 16, y + 22);
        o.line(x + 17.5, y + 24.5);
        o.cubic(x + 12, y + 31, x + 1, y + 28, x + 1, y + 17);
        o.close();
        o.move(x + 4.6, y + 14.5);
        o.line(x + 13.4, y + 14.5);
        o.cubic(x + 12.5, y + 9, x + 5.5, y + 9, x + 4.6, y + 14.5);
        o.close();
        break;
    }
  }
  return o;
}

// 1000 points on a circle joined 333 apart: one closed outline whose
// windings climb towards the middle.
Outline star() {
  Outline o;
  o.width = o.height = 512;
  const int n = 1000, step = 333;
  for (int i = 0; i < n; i++) {
    const double a = 2 * M_PI * double((i * step) % n) / n;
    const double x = 256 + 250 * std::cos(a), y = 256 + 250 * std::sin(a);
    if (i == 0)
      o.move(x, y);
    else
      o.line(x, y);
  }
  o.close();
  return o;
}

Outline ellipses() {
  Outline o;
  o.width = 2048;
  o.height = 1536;
  o.ellipse(1024.3, 768.6, 1000, 740);
  o.ellipse(700.5, 500.25, 420, 300, true);
  o.ellipse(1400, 1000, 500, 380);
  return o;
}

const Outline &outline(int which) {
  static const Outline glyphs = glyph_line(), stars = star(), big = ellipses();
  return which == 0 ? glyphs : which == 1 ? stars : big;
}

int stride_of(int width) { return cairo_format_stride_for_width(CAIRO_FORMAT_A8, width); }

void build_path(const Outline &o, LV::ScanConverter::Path &p) {
  for (const Outline::Element &e : o.elements) {
    switch (e.kind) {
      case Outline::kMove: p.moveto(e.p[0], e.p[1], 1); break;
      case Outline::kLine: p.lineto(e.p[0], e.p[1], 1); break;
      case Outline::kCubic:
        p.cubeto(e.p[0], e.p[1], 1, e.p[2], e.p[3], 1, e.p[4], e.p[5], 1);
        break;
      case Outline::kClose: p.closepath(); break;
    }
  }
  p.closepath();
}

// Path, rasterisation and all, into a zeroed mask.
void scan_convert(const Outline &o, FillRule rule, uint8_t *mask, int stride) {
  std::memset(mask, 0, size_t(stride) * o.height);
  alignas(16) char first_block[8192];
  x_heap *heap = x_heap_new_with_ptr(0, first_block, sizeof first_block);
  {
    LV::ScanConverter::Path p(heap);
    p.clip_box = {0, 0, double(o.width), double(o.height)};
    build_path(o, p);
    LV::ScanConverter::render_mask(p, rule, mask, stride, 0, 0, o.width, o.height);
  }
  x_heap_free(heap);
}

struct CairoTarget {
  cairo_surface_t *surface;
  cairo_t *cr;
  explicit CairoTarget(const Outline &o) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_A8, o.width, o.height);
    cr = cairo_create(surface);
  }
  ~CairoTarget() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  void fill(const Outline &o, FillRule rule) {
    cairo_surface_flush(surface);
    std::memset(cairo_image_surface_get_data(surface), 0,
                size_t(cairo_image_surface_get_stride(surface)) * o.height);
    cairo_surface_mark_dirty(surface);
    cairo_new_path(cr);
    for (const Outline::Element &e : o.elements) {
      switch (e.kind) {
        case Outline::kMove: cairo_move_to(cr, e.p[0], e.p[1]); break;
        case Outline::kLine: cairo_line_to(cr, e.p[0], e.p[1]); break;
        case Outline::kCubic:
          cairo_curve_to(cr, e.p[0], e.p[1], e.p[2], e.p[3], e.p[4], e.p[5]);
          break;
        case Outline::kClose: cairo_close_path(cr); break;
      }
    }
    cairo_set_fill_rule(cr, rule == kFillRuleNonZero ? CAIRO_FILL_RULE_WINDING
                                                     : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    cairo_surface_flush(surface);
  }
  const uint8_t *data() { return cairo_image_surface_get_data(surface); }
};

void report_difference(benchmark::State &state, const Outline &o, FillRule rule,
                       const uint8_t *ours, int stride) {
  CairoTarget cairo(o);
  cairo.fill(o, rule);
  const uint8_t *theirs = cairo.data();
  const int their_stride = cairo_image_surface_get_stride(cairo.surface);
  double sum = 0, area_ours = 0, area_theirs = 0;
  int worst = 0;
  int64_t over2 = 0;
  for (int y = 0; y < o.height; y++)
    for (int x = 0; x < o.width; x++) {
      const int a = ours[size_t(y) * stride + x], b = theirs[size_t(y) * their_stride + x];
      const int d = std::abs(a - b);
      sum += d;
      area_ours += a;
      area_theirs += b;
      if (d > worst) worst = d;
      if (d > 2) over2++;
    }
  const double pixels = double(o.width) * o.height;
  state.counters["mean_diff"] = sum / pixels;
  state.counters["max_diff"] = worst;
  state.counters["pct_over_2"] = 100.0 * double(over2) / pixels;
  state.counters["area_ratio"] = area_theirs > 0 ? area_ours / area_theirs : 0;
}

// Arguments: outline (0 glyphs, 1 star, 2 ellipses), fill rule.
void BM_ScanConverter(benchmark::State &state) {
  const Outline &o = outline(int(state.range(0)));
  const FillRule rule = FillRule(state.range(1));
  const int stride = stride_of(o.width);
  std::vector<uint8_t> mask(size_t(stride) * o.height);
  for (auto _ : state) {
    scan_convert(o, rule, mask.data(), stride);
    benchmark::DoNotOptimize(mask.data());
    benchmark::ClobberMemory();
  }
  report_difference(state, o, rule, mask.data(), stride);
}

// render_mask alone over a path built once.
void BM_ScanConverterMaskOnly(benchmark::State &state) {
  const Outline &o = outline(int(state.range(0)));
  const FillRule rule = FillRule(state.range(1));
  const int stride = stride_of(o.width);
  std::vector<uint8_t> mask(size_t(stride) * o.height);
  x_heap *heap = x_heap_new(0);
  {
    LV::ScanConverter::Path p(heap);
    p.clip_box = {0, 0, double(o.width), double(o.height)};
    build_path(o, p);
    for (auto _ : state) {
      std::memset(mask.data(), 0, mask.size());
      LV::ScanConverter::render_mask(p, rule, mask.data(), stride, 0, 0, o.width, o.height);
      benchmark::DoNotOptimize(mask.data());
      benchmark::ClobberMemory();
    }
    state.counters["records"] = double(p.count);
  }
  x_heap_free(heap);
}

void BM_CairoFillA8(benchmark::State &state) {
  const Outline &o = outline(int(state.range(0)));
  const FillRule rule = FillRule(state.range(1));
  CairoTarget cairo(o);
  for (auto _ : state) {
    cairo.fill(o, rule);
    benchmark::DoNotOptimize(cairo.data());
    benchmark::ClobberMemory();
  }
}

#define SCAN_CASES ->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_ScanConverter) SCAN_CASES;
BENCHMARK(BM_ScanConverterMaskOnly) SCAN_CASES;
BENCHMARK(BM_CairoFillA8) SCAN_CASES;

}  // namespace
