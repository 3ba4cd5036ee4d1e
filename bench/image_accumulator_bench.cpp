// 1,000 updates of 256 x 256 images (half transparent, premultiplied) at
// scattered places into a 4096 x 4096 accumulator, committed every 10
// updates, against cairo painting the same images with OVER into a 4096²
// image surface. Ten different images are cycled. Both sides run on the
// engine's processor count (JX_CPU_COUNT bounds it): cairo, which draws on
// one thread, paints on as many threads at once, each every update clipped
// to its band of rows of the one surface. ours_over_cairo is our time over
// cairo's, reported where the two pictures are the same (same_output:
// a mean difference of at most 0.5 level and at most 0.1% of the values
// more than 2 levels apart; max_diff, mean_diff and pct_over_2 say how far
// cairo's picture lies from ours); threads is the count and cpus_used the
// processors our run kept busy on average.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "bench/output_distance.h"

#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_context.h"
#include "image/api/jx_image.h"
#include "image/api/jx_image_accumulator.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "image/engine/system_queries.h"

namespace {

constexpr int kSide = 4096, kTile = 256, kUpdates = 1000, kCommitEvery = 10, kImages = 10;

struct Sources {
  std::vector<std::vector<uint32_t>> pixels;  // premultiplied 0xAARRGGBB
  std::vector<DXPoint> places;
  Sources() {
    std::mt19937 rng(11);
    for (int i = 0; i < kImages; i++) {
      std::vector<uint32_t> p(size_t(kTile) * kTile);
      for (int y = 0; y < kTile; y++)
        for (int x = 0; x < kTile; x++) {
          const uint32_t a = ((x + y + i * 13) & 1) ? 0xFF : 0x80;
          const uint32_t r = ((x * 3 + i * 20) & 0xFF) * a / 255, g = ((y * 5) & 0xFF) * a / 255, b = (i * 25) * a / 255;
          p[size_t(y) * kTile + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
      pixels.push_back(std::move(p));
    }
    for (int u = 0; u < kUpdates; u++)
      places.push_back(DXPointMake(double(rng() % (kSide - kTile)), double(rng() % (kSide - kTile))));
  }
};

const Sources& sources() {
  static const Sources s;
  return s;
}

void BM_AccumulatorUpdates(benchmark::State& state) {
  const Sources& s = sources();
  Ref<MRDictionary> unmatched =
      MRDictionary::dictionaryWithPairs({{MRString::stringWithUTF8String("color_space").get(), MRNull::null()}});
  std::vector<Ref<JXImage>> images;
  for (auto& p : s.pixels) {
    Ref<MRData> data = MRData::dataWithBytes(p.data(), p.size() * 4);
    images.push_back(JXImage::imageWithBitmapData(data.get(), kTile * 4, DXSizeMake(kTile, kTile), kJXFormatBGRA8,
                                                  unmatched.get()));
  }
  Ref<JXContext> context = JXContext::context();
  const int threads = std::max<int>(1, fe_system_processor_count());
  double ours = 0, ours_cpu = 0;
  // Our picture, top row first, read after the timed loop.
  std::vector<uint32_t> ours_pixels(size_t(kSide) * kSide, 0);
  for (auto _ : state) {
    MRAutoreleasePool pool;
    const double cpu = process_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    Ref<JXImageAccumulator> accum = JXImageAccumulator::imageAccumulatorWithExtent(
        DXRectMake(0, 0, kSide, kSide), kJXFormatBGRA8, unmatched.get());
    for (int u = 0; u < kUpdates; u++) {
      const DXPoint at = s.places[size_t(u)];
      Ref<JXImage> placed = images[size_t(u % kImages)]->imageByApplyingTransform(
          DXAffineTransformMake(1, 0, 0, 1, at.x, at.y));
      // The accumulator composites each update over what it holds.
      accum->setImage_dirtyRect(placed.get(), DXRectMake(at.x, at.y, kTile, kTile));
      if ((u + 1) % kCommitEvery == 0) accum->commitUpdates(context.get());
    }
    // The last updates land when the result is read.
    accum->commitUpdates(context.get());
    ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ours_cpu = process_cpu_seconds() - cpu;
    Ref<JXBitmapContext> reader = JXBitmapContext::contextWithBitmap(
        ours_pixels.data(), kSide * 4, DXRectMake(0, 0, kSide, kSide), kJXFormatBGRA8,
        MRDictionary::dictionaryWithPairs({{MRString::stringWithUTF8String("output_color_space").get(), MRNull::null()},
                                           {MRString::stringWithUTF8String("working_color_space").get(), MRNull::null()}})
            .get());
    reader->render(accum->image().get());
  }

  // cairo: the same images painted OVER at the same places, on as many
  // threads, each over its band of rows. Rows are top first there, so an
  // image placed at y (rows upwards) has its top row at kSide - kTile - y.
  double cairo = 0;
  // A new surface, its memory first touched in the timed part as the
  // accumulator's is.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  auto* cairo_pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
  {
    std::vector<cairo_surface_t*> tiles;
    for (auto& p : s.pixels)
      tiles.push_back(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(p.data())),
                                                          CAIRO_FORMAT_ARGB32, kTile, kTile, kTile * 4));
    const int band = (kSide + threads - 1) / threads;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
      const int y0 = t * band, y1 = std::min(kSide, y0 + band);
      if (y0 >= y1) break;
      workers.emplace_back([&, y0, y1] {
        cairo_surface_t* target = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(cairo_pixels + size_t(y0) * kSide), CAIRO_FORMAT_ARGB32, kSide,
            y1 - y0, kSide * 4);
        cairo_t* cr = cairo_create(target);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (int u = 0; u < kUpdates; u++) {
          const double top = kSide - kTile - s.places[size_t(u)].y - y0;
          if (top >= y1 - y0 || top + kTile <= 0) continue;
          cairo_set_source_surface(cr, tiles[size_t(u % kImages)], s.places[size_t(u)].x, top);
          cairo_paint(cr);
        }
        cairo_surface_flush(target);
        cairo_destroy(cr);
        cairo_surface_destroy(target);
      });
    }
    for (std::thread& w : workers) w.join();
    cairo = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto* t : tiles) cairo_surface_destroy(t);
  }
  const OutputDistance d = output_distance(reinterpret_cast<const uint8_t*>(ours_pixels.data()),
                                           reinterpret_cast<const uint8_t*>(cairo_pixels), size_t(kSide) * 4, 4, 0, 0,
                                           kSide, kSide);
  cairo_surface_destroy(surface);
  state.counters["max_diff"] = d.max;
  state.counters["mean_diff"] = d.mean;
  state.counters["pct_over_2"] = d.pct_over_2;
  state.counters["threads"] = threads;
  const bool same = d.mean <= 0.5 && d.pct_over_2 <= 0.1;
  state.counters["same_output"] = same ? 1 : 0;
  state.counters["cpus_used"] = ours > 0 ? ours_cpu / ours : 0;
  state.counters["ours_s"] = ours;
  state.counters["cairo_s"] = cairo;
  if (same) state.counters["ours_over_cairo"] = cairo > 0 ? ours / cairo : 0;
}

}  // namespace

BENCHMARK(BM_AccumulatorUpdates)->Unit(benchmark::kMillisecond)->Iterations(1);
