// Drawing through the 2D-graphics contexts against cairo drawing the same
// shapes directly, and a backing store's partial update (copy forward and
// a clipped redraw) against cairo repainting the whole bitmap, which is
// what a layer without a store would do.
//
// Pairs: DXContext/RoundedRects vs Cairo/RoundedRects (the context's own
// cost over cairo: cairo runs first, and the context's run compares its
// picture with cairo's and reports ours_over_cairo, its time over cairo's,
// when they agree), BackingStore/PartialUpdate vs Cairo/FullRepaint (what a
// store saves: the two do different work by design, so no ratio).

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/output_distance.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/geometry.h"
#include "server/backing_store/backing_store.h"
#include "toolkit/round_rect_path.h"
#include "bench/bench_timing.h"

namespace {

constexpr int kCanvas = 256;
constexpr int kShapes = 200;

// cairo's time per iteration and its picture of the rounded rectangles.
double g_cairo_seconds = 0;
std::vector<uint8_t> g_cairo_picture;

using bench::seconds_since;

DXRect shape(int i) {
  const double x = (i * 37) % (kCanvas - 40), y = (i * 53) % (kCanvas - 30);
  return DXRectMake(x + 0.25, y + 0.5, 36, 26);
}


void cairoRoundRect(cairo_t* cr, DXRect r, double radius) {
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  cairo_new_path(cr);
  cairo_move_to(cr, x + radius, y);
  cairo_arc(cr, x + w - radius, y + radius, radius, 3 * M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void CairoRoundedRects(benchmark::State& state) {
  std::vector<uint8_t> pixels(kCanvas * kCanvas * 4);
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, kCanvas, kCanvas, kCanvas * 4);
  cairo_t* cr = cairo_create(surface);
  cairo_matrix_t flip;
  cairo_matrix_init(&flip, 1, 0, 0, -1, 0, kCanvas);
  cairo_set_matrix(cr, &flip);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kShapes; ++i) {
      cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, 0.7);
      cairoRoundRect(cr, shape(i), 6);
      cairo_fill(cr);
      cairo_set_source_rgba(cr, 0, 0, 0, 1);
      cairo_set_line_width(cr, 2);
      cairoRoundRect(cr, shape(i), 6);
      cairo_stroke(cr);
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(pixels.data());
  }
  if (state.iterations()) g_cairo_seconds = seconds_since(start) / double(state.iterations());
  g_cairo_picture = pixels;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(CairoRoundedRects)->Name("Cairo/RoundedRects");

void DXContextRoundedRects(benchmark::State& state) {
  std::vector<uint8_t> pixels(kCanvas * kCanvas * 4);
  Ref<DXColorSpace> space = DXColorSpaceCreateDeviceRGB();
  DXContextRef c = DXBitmapContextCreate(pixels.data(), kCanvas, kCanvas, 8, kCanvas * 4, space.get(),
                                         kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kShapes; ++i) {
      DXContextSetRGBFillColor(c, 0.2, 0.4, 0.8, 0.7);
      DXContextBeginPath(c);
      LV_DXContextAddRoundRect(c, 6, shape(i));
      DXContextFillPath(c);
      DXContextSetRGBStrokeColor(c, 0, 0, 0, 1);
      DXContextSetLineWidth(c, 2);
      DXContextBeginPath(c);
      LV_DXContextAddRoundRect(c, 6, shape(i));
      DXContextStrokePath(c);
    }
    DXContextFlush(c);
    benchmark::DoNotOptimize(pixels.data());
  }
  const double seconds = state.iterations() ? seconds_since(start) / double(state.iterations()) : 0;
  DXContextRelease(c);
  // Both draw the same shapes over and over onto the same start: the
  // translucent fills settle on the same colours within a few iterations,
  // so the pictures compare whatever the two iteration counts.
  if (g_cairo_picture.size() == pixels.size() &&
      report_distance(state,
                      output_distance(pixels.data(), g_cairo_picture.data(), kCanvas * 4, 4, 0, 0, kCanvas, kCanvas),
                      {0.5, 1.0}) &&
      g_cairo_seconds > 0)
    state.counters["ours_over_cairo"] = seconds / g_cairo_seconds;
  state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(DXContextRoundedRects)->Name("DXContext/RoundedRects");

constexpr int kStore = 512;

// The layer's drawing: a background and a grid of small squares.
void drawScene(DXContextRef c, void*) {
  DXContextSetRGBFillColor(c, 0.9, 0.9, 0.85, 1);
  DXContextFillRect(c, DXRectMake(0, 0, kStore, kStore));
  DXContextSetRGBFillColor(c, 0.3, 0.5, 0.2, 1);
  for (int y = 0; y < kStore; y += 32)
    for (int x = 0; x < kStore; x += 32) DXContextFillRect(c, DXRectMake(x + 4, y + 4, 20, 20));
}

void BackingStorePartialUpdate(benchmark::State& state) {
  Ref<LVBackingStore> store = LVBackingStoreCreate();
  LVBackingStoreInvalidate(store.get(), nullptr);
  LVBackingStoreUpdate(store.get(), kStore, kStore, 0, &drawScene, nullptr);
  int i = 0;
  for (auto _ : state) {
    const DXRect dirty = DXRectMake((i * 64) % (kStore - 64), (i * 96) % (kStore - 64), 64, 64);
    ++i;
    LVBackingStoreInvalidate(store.get(), &dirty);
    LVBackingStoreUpdate(store.get(), kStore, kStore, 0, &drawScene, nullptr);
  }
}
BENCHMARK(BackingStorePartialUpdate)->Name("BackingStore/PartialUpdate");

void CairoFullRepaint(benchmark::State& state) {
  std::vector<uint8_t> pixels(kStore * kStore * 4);
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, kStore, kStore, kStore * 4);
  cairo_t* cr = cairo_create(surface);
  for (auto _ : state) {
    cairo_set_source_rgba(cr, 0.9, 0.9, 0.85, 1);
    cairo_rectangle(cr, 0, 0, kStore, kStore);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0.3, 0.5, 0.2, 1);
    // One fill per square, as the layer's drawing makes them.
    for (int y = 0; y < kStore; y += 32)
      for (int x = 0; x < kStore; x += 32) {
        cairo_rectangle(cr, x + 4, y + 4, 20, 20);
        cairo_fill(cr);
      }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(pixels.data());
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(CairoFullRepaint)->Name("Cairo/FullRepaint");

}  // namespace
