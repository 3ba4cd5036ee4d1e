// LV::ScanConverter::render_mask against cairo filling an A8 image surface
// with its default antialiasing, on the same outlines: a line of glyph-like
// shapes, a 1000-segment star under both fill rules, and large ellipses.
// cairo runs first; the scan converter's runs then report their speed
// against it (vs_cairo above 1: faster), how far their coverage lies from
// cairo's (mean and largest difference in levels of 255, the share of
// pixels that differ by more than 2) and from the supersampled reference
// of the tests (ref_mean, ref_max, ref_pct_over_8); cairo's runs report
// their own distance from that reference.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "tests/toolkit/scan_converter_reference.h"
#include "toolkit/heap.h"
#include "toolkit/scan_converter.h"

namespace {

using LV::ScanConverter::FillRule;
using LV::ScanConverter::kFillRuleEvenOdd;
using LV::ScanConverter::kFillRuleNonZero;

using scan_reference::Outline;

const Outline &outline(int which) {
  static const Outline glyphs = scan_reference::glyph_line(), stars = scan_reference::star(),
                       big = scan_reference::ellipses();
  return which == 0 ? glyphs : which == 1 ? stars : big;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int stride_of(int width) { return cairo_format_stride_for_width(CAIRO_FORMAT_A8, width); }

// Path, rasterisation and all, into a zeroed mask.
void scan_convert(const Outline &o, FillRule rule, uint8_t *mask, int stride) {
  std::memset(mask, 0, size_t(stride) * o.height);
  alignas(16) char first_block[8192];
  x_heap *heap = x_heap_new_with_ptr(0, first_block, sizeof first_block);
  {
    LV::ScanConverter::Path p(heap);
    p.clip_box = {0, 0, double(o.width), double(o.height)};
    scan_reference::build_path(o, p);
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

// Per outline and rule: the supersampled reference, made once.
const std::vector<uint8_t> &reference(int which, FillRule rule) {
  static std::map<std::pair<int, int>, std::vector<uint8_t>> cache;
  auto key = std::make_pair(which, int(rule));
  auto it = cache.find(key);
  if (it == cache.end())
    it = cache.emplace(key, scan_reference::reference_mask(outline(which), rule != kFillRuleNonZero)).first;
  return it->second;
}

void report_reference(benchmark::State &state, int which, FillRule rule, const uint8_t *mask, int stride) {
  const Outline &o = outline(which);
  const scan_reference::Error e = scan_reference::compare(reference(which, rule), mask, o.width, o.height, stride);
  state.counters["ref_mean"] = e.mean;
  state.counters["ref_max"] = e.max;
  state.counters["ref_pct_over_8"] = e.over_8;
}

// cairo's time per fill, by outline and rule, from its run.
std::map<std::pair<int, int>, double> g_cairo_seconds;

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
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    scan_convert(o, rule, mask.data(), stride);
    benchmark::DoNotOptimize(mask.data());
    benchmark::ClobberMemory();
  }
  report_difference(state, o, rule, mask.data(), stride);
  report_reference(state, int(state.range(0)), rule, mask.data(), stride);
  auto it = g_cairo_seconds.find({int(state.range(0)), int(rule)});
  if (it != g_cairo_seconds.end() && state.iterations())
    state.counters["vs_cairo"] = it->second / (seconds_since(start) / double(state.iterations()));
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
    scan_reference::build_path(o, p);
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
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    cairo.fill(o, rule);
    benchmark::DoNotOptimize(cairo.data());
    benchmark::ClobberMemory();
  }
  if (state.iterations())
    g_cairo_seconds[{int(state.range(0)), int(rule)}] = seconds_since(start) / double(state.iterations());
  report_reference(state, int(state.range(0)), rule, cairo.data(), cairo_image_surface_get_stride(cairo.surface));
}

#define SCAN_CASES ->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_CairoFillA8) SCAN_CASES;
BENCHMARK(BM_ScanConverter) SCAN_CASES;
BENCHMARK(BM_ScanConverterMaskOnly) SCAN_CASES;

}  // namespace
