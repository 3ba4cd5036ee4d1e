// LV::ScanConverter::render_mask against cairo filling an A8 image surface
// with its default antialiasing, on the same outlines: a line of glyph-like
// shapes, a 1000-segment star under both fill rules, and large ellipses.
// cairo runs first; the scan converter's runs then report their time over
// cairo's (ours_over_cairo, below 1: faster), how far their coverage lies from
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

#include "bench/scan_converter_prior_path.h"
#include "tests/toolkit/scan_converter_reference.h"
#include "toolkit/heap.h"
#include "toolkit/scan_converter.h"
#include "toolkit/scan_converter_math.h"
#include "toolkit/scan_converter_sort.h"
#include "bench/bench_timing.h"

namespace {

using LV::ScanConverter::FillRule;
using LV::ScanConverter::kFillRuleEvenOdd;
using LV::ScanConverter::kFillRuleNonZero;

using scan_reference::Outline;

// The sweep as it was before pixels crossed by several edges were given
// their exact coverage: each curve a straight piece within a row and the
// fill rule applied to the pixel's area-averaged winding. It is timed in
// the same run as the current one (ours_over_prior: current time / its time).
namespace prior {

using LV::ScanConverter::Curve;

// One curve's share of the current pixel row. Entries sit on two lists at once: next links all
// active curves by min_x, while next_crossing links those overlapping the current pixel by max_x.
// The fields below the curve pointer hold for one row and are recomputed by set_row.
struct Active {
  Active *next;
  Active *next_crossing;
  const Curve *curve;
  // Signed height of the curve within the row: 1 or -1 for a full crossing, a fraction where the
  // curve starts or ends inside the row.
  float weight;
  float min_x, max_x;
  float inverse_width;
};

// Clips the curve to the row from y to y + 1 and keeps the chord between its two x positions. A
// curve from 2.25 to 5 with direction 1 enters row 2 at 2.25 and leaves it at 3, so its weight is
// 0.75. The row must overlap the curve, or yb falls above ya.
void set_row(Active *r, float y) {
  const Curve &c = *r->curve;
  const float ya = y > c.top ? y : c.top;
  const float yb = y + 1 < c.bottom ? y + 1 : c.bottom;
  const float xa = c.x_at(ya);
  const float xb = c.x_at(yb);
  r->min_x = xa < xb ? xa : xb;
  r->max_x = xa < xb ? xb : xa;
  const float width = r->max_x - r->min_x;
  // The floor on the width keeps the reciprocal finite for vertical edges. An edge at x = 5.5 has
  // width 0, but in pixel 5 the term it scales has rr - l = 0, so the pixel gets (6 - 5.5) = 0.5
  // of the weight whatever the reciprocal is.
  r->inverse_width = LV::ScanConverter::reciprocal_estimate(width > 1e-6f ? width : 1e-6f);
  r->weight = (yb - ya) * c.direction;
}

// Turns a signed winding average into coverage from 0 to 1. Non-zero clamps the magnitude at 1.
// Even-odd folds it into a triangle wave: 1.25 gives k = 1, g = 0.25 and so 0.75, while 2.25 gives
// 0.25.
float fill_value(float v, bool even_odd) {
  const float f = std::fabs(v);
  if (!even_odd) return f >= 1 ? 1.0f : f;
  const float k = std::trunc(f);
  const float g = f - k;
  return std::fmod(k, 2.0f) == 1 ? 1 - g : g;
}

// Scales by just under 256 and truncates, so 1.0 gives 255 and 0.5 gives 127.
uint8_t coverage_byte(float value) {
  const float scaled = value * 255.99f;
  // Written as a negated test so that NaN also ends as 0 and never reaches the integer cast.
  if (!(scaled > 0)) return 0;
  if (scaled >= 255) return 255;
  return static_cast<uint8_t>(scaled);
}

// Walks one row from left to right. cover sums the weights of edges wholly left of the pixel, and
// crossing holds the edges that pass through it. Pixels with crossing edges are computed singly;
// stretches without them are filled as one run. The active list must be sorted by min_x for the
// row.
void sweep_row(Active *active, uint8_t *bytes, int32_t x0, int32_t x1, bool even_odd) {
  float cover = 0;
  Active *crossing = nullptr;
  Active *cursor = active;
  int32_t x = x0;
  while (x < x1) {
    const float fx = float(x);
    const float fx1 = fx + 1;
    // The crossing list is ordered by max_x, so the edges that now lie entirely to the left are at
    // its front and the loop can stop at the first that does not.
    while (crossing && crossing->max_x <= fx) {
      cover += crossing->weight;
      crossing = crossing->next_crossing;
    }
    // Takes in edges that begin before the pixel's right side. An edge that also ends by its left
    // side, such as one left of x0, goes straight into cover.
    while (cursor && cursor->min_x < fx1) {
      Active *r = cursor;
      // The cursor moves on while the entry stays linked through next, so the active list comes
      // out of the sweep intact for the next row.
      cursor = cursor->next;
      if (r->max_x <= fx)
        cover += r->weight;
      else
        LV::ScanConverter::insert_by_max_x(crossing, r);
    }
    if (crossing) {
      float v = cover;
      for (const Active *r = crossing; r; r = r->next_crossing) {
        const float l = fx > r->min_x ? fx : r->min_x;
        const float rr = fx1 < r->max_x ? fx1 : r->max_x;
        // Adds the area to the right of the edge within this pixel: the part beyond the edge
        // counts in full, the part under the chord by its mean height. An edge of weight 1 from x
        // = 2 to 4 gives pixel 2 the value 1 * (2.5 - 2) * 0.5 = 0.25 and pixel 3 the value 0.75;
        // from pixel 4 on it is in cover.
        v += r->weight * ((fx1 - rr) + (rr - l) * ((rr + l) * 0.5f - r->min_x) * r->inverse_width);
      }
      bytes[int64_t(x) - x0] = coverage_byte(fill_value(v, even_odd));
      x++;
      continue;
    }
    // With no edge in the pixel, coverage stays constant up to the pixel where the next edge
    // begins, or to the end of the row.
    int32_t end = x1;
    if (cursor && cursor->min_x < float(x1)) {
      const float next = std::floor(cursor->min_x);
      if (next < float(x1)) end = static_cast<int32_t>(next);
      if (end > x1) end = x1;
      // Guarantees progress of at least one pixel, even where floats are too coarse to tell x from
      // x + 1.
      if (end <= x) end = x + 1;
    }
    const float value = fill_value(cover, even_odd);
    // Zero coverage is skipped rather than written, so the bytes must be zero beforehand.
    if (value != 0) std::memset(bytes + (int64_t(x) - x0), coverage_byte(value), size_t(int64_t(end) - x));
    x = end;
  }
}

// Sweeps the rows y0 to y1 over curves taken in order of their top. The first byte of mask stands
// for pixel (x0, y0), and the caller must have cleared the mask, since empty rows and empty runs
// are left untouched.
void render_mask(const LV::ScanConverter::CurveAccumulator &path, FillRule rule, uint8_t *mask, int64_t row_bytes,
                 int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  LV::ScanConverter::SortedCurves sorted(path);
  if (!sorted.ok()) return;
  const uint32_t count = sorted.size();
  const bool even_odd = rule != kFillRuleNonZero;
  // Sized once for all curves. A curve is taken in at most once, so used cannot pass count, and
  // the vector never grows, which keeps the list pointers valid.
  std::vector<Active> pool(count);
  std::vector<Active *> free_list;
  size_t used = 0;
  Active *active = nullptr;
  uint32_t next = 0;
  int32_t y = y0;
  while (y < y1) {
    const float fy = float(y);
    // Walking by the address of the link lets an ended curve be unlinked without tracking its
    // predecessor. Its entry goes to the free list for a later curve.
    for (Active **link = &active; *link;) {
      Active *r = *link;
      if (r->curve->bottom <= fy) {
        *link = r->next;
        free_list.push_back(r);
      } else {
        set_row(r, fy);
        link = &r->next;
      }
    }
    // Curves can swap places between rows, so the kept ones are sorted again after their new
    // extents are known and before new ones are inserted into the ordered list.
    LV::ScanConverter::sort_by_min_x(active);
    while (next < count && sorted[next]->top < fy + 1) {
      const Curve *curve = sorted[next++];
      // Curves that end above the current row, for example above y0, are consumed without taking
      // an entry.
      if (curve->bottom <= fy) continue;
      Active *r;
      if (!free_list.empty()) {
        r = free_list.back();
        free_list.pop_back();
      } else {
        r = &pool[used++];
      }
      r->curve = curve;
      set_row(r, fy);
      LV::ScanConverter::insert_by_min_x(active, r);
    }
    // With nothing active, jumps straight to the row holding the next curve's top. A next top of
    // 40.7 resumes at row 40; one at or below y1 ends the sweep.
    if (!active) {
      if (next >= count) break;
      const float top = sorted[next]->top;
      // Checked before the cast below, so a top past the last row, or NaN, is never converted to
      // an integer.
      if (!(top < float(y1))) break;
      const int32_t row = static_cast<int32_t>(std::floor(top));
      y = row > y ? row : y + 1;
      continue;
    }
    sweep_row(active, mask + (int64_t(y) - y0) * row_bytes, x0, x1, even_odd);
    y++;
  }
}

}  // namespace prior

// The outlines are built on the first call and live until the program ends, so the returned
// references stay valid. Any index other than 0 or 1 selects the ellipses.
const Outline &outline(int which) {
  static const Outline glyphs = scan_reference::glyph_line(), stars = scan_reference::star(),
                       big = scan_reference::ellipses();
  return which == 0 ? glyphs : which == 1 ? stars : big;
}

using bench::seconds_since;

// Uses cairo's row alignment for the masks too, so a row can be longer than the width in pixels
// and must be stepped by the stride.
int stride_of(int width) { return cairo_format_stride_for_width(CAIRO_FORMAT_A8, width); }

// Path, rasterisation and all, into a zeroed mask.
void scan_convert(const Outline &o, FillRule rule, uint8_t *mask, int stride) {
  std::memset(mask, 0, size_t(stride) * o.height);
  // Gives the heap its first block on the stack. The array is declared outside the path's scope,
  // so it outlives both the path and the heap.
  alignas(16) char first_block[8192];
  x_heap *heap = x_heap_new_with_ptr(0, first_block, sizeof first_block);
  {
    LV::ScanConverter::Path p(heap);
    p.clip_box = {0, 0, double(o.width), double(o.height)};
    scan_reference::build_path(o, p);
    LV::ScanConverter::render_mask(p, rule, mask, stride, 0, 0, o.width, o.height);
  }
  // Comes after the inner scope has destroyed the path, which was constructed on this heap.
  x_heap_free(heap);
}

// Owns an A8 surface of the outline's size and a context drawing on it, both reused from fill to
// fill, so their creation stays outside the timed loops.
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
    // cairo needs a flush before its pixels are touched directly and a dirty mark after. The
    // clearing in between is part of each fill's time, as it is in scan_convert.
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
    // Completes any pending drawing, so that data() shows the finished fill.
    cairo_surface_flush(surface);
  }
  const uint8_t *data() { return cairo_image_surface_get_data(surface); }
};

// Per outline and rule: the supersampled reference, made once.
const std::vector<uint8_t> &reference(int which, FillRule rule) {
  // Keyed by outline and rule. Map nodes do not move when others are added, so returned references
  // survive later calls.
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

// Draws the outline once more with cairo and compares the two masks pixel by pixel. Each mask is
// indexed with its own stride, and the padding at the row ends is not visited.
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
      // Counts strictly more than 2 levels: a difference of 2 is left out, 3 is counted.
      if (d > 2) over2++;
    }
  const double pixels = double(o.width) * o.height;
  state.counters["mean_diff"] = sum / pixels;
  state.counters["max_diff"] = worst;
  state.counters["pct_over_2"] = 100.0 * double(over2) / pixels;
  // Total coverage of ours over cairo's, which shows a bias that the absolute differences hide. It
  // is 0 when cairo's mask is empty.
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
    state.counters["ours_over_cairo"] = (seconds_since(start) / double(state.iterations())) / it->second;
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
      // The clearing is inside the loop, so the reported time covers it as well as the mask.
      std::memset(mask.data(), 0, mask.size());
      LV::ScanConverter::render_mask(p, rule, mask.data(), stride, 0, 0, o.width, o.height);
      benchmark::DoNotOptimize(mask.data());
      benchmark::ClobberMemory();
    }
    state.counters["records"] = double(p.count);
  }
  x_heap_free(heap);
}

// The current scan converter and the prior one, in turn on the same
// outline within each iteration so that both see the same load: the prior
// one with its own path stage (bench/scan_converter_prior_path.h, tolerance
// 0.25) and sweep. Reports the
// current time over the prior time, for path and mask (ours_over_prior) and
// for the mask over a path built once (ours_over_prior_mask_only), path and
// mask over cairo's fill (ours_over_cairo), and the prior mask's distance
// from the reference (prior_ref_*).
void BM_ScanConverterVsPrior(benchmark::State &state) {
  const int which = int(state.range(0));
  const Outline &o = outline(which);
  const FillRule rule = FillRule(state.range(1));
  const int stride = stride_of(o.width);
  std::vector<uint8_t> mask(size_t(stride) * o.height), prior_mask(mask.size());
  x_heap *heap = x_heap_new(0);
  // Seconds summed over all iterations; index 0 is the current converter, index 1 the prior one.
  double full[2] = {0, 0}, mask_only[2] = {0, 0};
  {
    LV::ScanConverter::Path p(heap), q(heap);
    // The clip box and tolerance must be set before the paths are built, because flattening reads
    // them while it adds records.
    p.clip_box = q.clip_box = {0, 0, double(o.width), double(o.height)};
    q.tolerance = 0.25;
    scan_reference::build_path(o, p);
    prior_path::build_path(o, q);
    // Shared by both converters' heaps, which works because each heap is freed before the next one
    // is made.
    alignas(16) char first_block[8192];
    for (auto _ : state) {
      for (int k = 0; k < 2; k++) {
        uint8_t *m = k ? prior_mask.data() : mask.data();
        auto start = std::chrono::steady_clock::now();
        std::memset(m, 0, mask.size());
        x_heap *h = x_heap_new_with_ptr(0, first_block, sizeof first_block);
        {
          LV::ScanConverter::Path path(h);
          path.clip_box = {0, 0, double(o.width), double(o.height)};
          if (k) {
            path.tolerance = 0.25;
            prior_path::build_path(o, path);
          } else {
            scan_reference::build_path(o, path);
          }
          if (k)
            prior::render_mask(path, rule, m, stride, 0, 0, o.width, o.height);
          else
            LV::ScanConverter::render_mask(path, rule, m, stride, 0, 0, o.width, o.height);
        }
        x_heap_free(h);
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
        // Taken after the heap is freed, so the full time includes tearing the path down as well
        // as clearing, building and sweeping.
        full[k] += seconds_since(start);
        // Restarts the clock for the second measurement, which sweeps the paths p and q built
        // before the loop.
        start = std::chrono::steady_clock::now();
        std::memset(m, 0, mask.size());
        if (k)
          prior::render_mask(q, rule, m, stride, 0, 0, o.width, o.height);
        else
          LV::ScanConverter::render_mask(p, rule, m, stride, 0, 0, o.width, o.height);
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
        mask_only[k] += seconds_since(start);
      }
    }
    state.counters["records"] = double(p.count);
    state.counters["prior_records"] = double(q.count);
  }
  x_heap_free(heap);
  // Guards the divisions below when the loop did not run or the clock saw no time pass.
  if (state.iterations() && full[1] > 0 && mask_only[1] > 0) {
    state.counters["ours_over_prior"] = full[0] / full[1];
    state.counters["ours_over_prior_mask_only"] = mask_only[0] / mask_only[1];
    const double n = double(state.iterations());
    state.counters["full_us"] = 1e6 * full[0] / n;
    state.counters["prior_full_us"] = 1e6 * full[1] / n;
    auto it = g_cairo_seconds.find({which, int(rule)});
    // Needs cairo's run for the same outline and rule earlier in the process; without it the
    // counter is left out.
    if (it != g_cairo_seconds.end()) state.counters["ours_over_cairo"] = full[0] / n / it->second;
  }
  // Both masks still hold the last iteration's mask-only sweep, so the reference comparison costs
  // no timed work.
  report_reference(state, which, rule, mask.data(), stride);
  const scan_reference::Error e = scan_reference::compare(reference(which, rule), prior_mask.data(), o.width, o.height, stride);
  state.counters["prior_ref_mean"] = e.mean;
  state.counters["prior_ref_max"] = e.max;
  state.counters["prior_ref_pct_over_8"] = e.over_8;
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
  // The library may call this function several times with growing iteration counts; each call
  // overwrites the entry, so the last one stands. The time is taken before the reference report.
  if (state.iterations())
    g_cairo_seconds[{int(state.range(0)), int(rule)}] = seconds_since(start) / double(state.iterations());
  report_reference(state, int(state.range(0)), rule, cairo.data(), cairo_image_surface_get_stride(cairo.surface));
}

// The first argument picks the outline and the second is cast to FillRule. The star is the one
// outline run with both values.
#define SCAN_CASES ->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Unit(benchmark::kMicrosecond)
// Registered first because benchmarks run in registration order by default and the later ones look
// up the times stored here.
BENCHMARK(BM_CairoFillA8) SCAN_CASES;
BENCHMARK(BM_ScanConverter) SCAN_CASES;
BENCHMARK(BM_ScanConverterMaskOnly) SCAN_CASES;
BENCHMARK(BM_ScanConverterVsPrior) SCAN_CASES;

}  // namespace
