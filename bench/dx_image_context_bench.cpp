// A 2048 x 2048 image drawn at half size (bilinear) into a cairo image
// surface: through a 2D-graphics image context (the engine renders the
// image-provider image's block at device resolution, which is drawn into
// the surface), against cairo_paint of the same pixels with the same matrix
// and CAIRO_FILTER_BILINEAR. The engine runs on its processor count
// (fe_system_processor_count: JX_CPU_COUNT when set, else every processor),
// reported as "processors"; cairo draws on one thread. Run once with
// JX_CPU_COUNT=1 and once without for both figures. The two pictures are
// compared first; ours_over_cairo is our time over cairo's.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_dx_context.h"
#include "image/api/jx_image.h"
#include "image/engine/system_queries.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

constexpr int kSide = 2048, kHalf = kSide / 2;

struct Scene {
  std::vector<uint32_t> source;  // premultiplied 0xAARRGGBB, opaque
  Ref<JXImage> image;
  double cairo_seconds = 0;
  std::vector<uint32_t> cairo_picture;

  Scene() : source(size_t(kSide) * kSide) {
    std::mt19937 rng(5);
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++) {
        // Smooth with some noise, so that both filters are seen at work.
        const uint32_t r = uint32_t(128 + 100 * std::sin(x * 0.013)) + rng() % 20;
        const uint32_t g = uint32_t(128 + 100 * std::cos(y * 0.017)) + rng() % 20;
        const uint32_t b = uint32_t((x ^ y) & 0xFF);
        source[size_t(y) * kSide + x] = 0xFF000000u | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | b;
      }
    // The same bytes as the engine's BGRA_8 (cairo's order on little-endian).
    Ref<MRData> data = MRData::dataWithBytes(source.data(), source.size() * 4);
    Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs(
        {{MRString::stringWithUTF8String("color_space").get(), MRNull::null()}});
    image = JXImage::imageWithBitmapData(data.get(), kSide * 4, DXSizeMake(kSide, kSide), kJXFormatBGRA8,
                                         unmatched.get());
  }
};

Scene &scene() {
  static Scene s;
  return s;
}

void cairo_draw(const Scene &s, uint32_t *out) {
  cairo_surface_t *source = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char *>(const_cast<uint32_t *>(s.source.data())), CAIRO_FORMAT_ARGB32, kSide, kSide,
      kSide * 4);
  cairo_surface_t *target =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(out), CAIRO_FORMAT_ARGB32, kHalf, kHalf,
                                          kHalf * 4);
  cairo_t *cr = cairo_create(target);
  cairo_scale(cr, 0.5, 0.5);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  cairo_surface_destroy(source);
}

void ours_draw(Scene &s, uint32_t *out) {
  MRAutoreleasePool pool;
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  DXContextRef target = DXBitmapContextCreate(out, kHalf, kHalf, 8, kHalf * 4, rgb.get(),
                                              kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  DXContextScaleCTM(target, 0.5, 0.5);
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{MRString::stringWithUTF8String("output_color_space").get(), MRNull::null()},
       {MRString::stringWithUTF8String("working_color_space").get(), MRNull::null()}});
  Ref<JXContext> context = JXContext::contextWithDXContext(target, plain.get());
  const DXRect whole = DXRectMake(0, 0, kSide, kSide);
  context->drawImage(s.image.get(), whole, whole);
  DXContextFlush(target);
  context->invalidate();
  DXContextRelease(target);
}

void BM_CairoPaintHalf(benchmark::State &state) {
  Scene &s = scene();
  std::vector<uint32_t> out(size_t(kHalf) * kHalf);
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0);
    const auto start = std::chrono::steady_clock::now();
    cairo_draw(s, out.data());
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    runs++;
  }
  s.cairo_seconds = total / double(runs);
  s.cairo_picture = out;
}
BENCHMARK(BM_CairoPaintHalf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DXImageContextHalf(benchmark::State &state) {
  Scene &s = scene();
  std::vector<uint32_t> out(size_t(kHalf) * kHalf);
  ours_draw(s, out.data());  // the engine's kernels compiled, caches warm
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0);
    const auto start = std::chrono::steady_clock::now();
    ours_draw(s, out.data());
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    runs++;
  }
  state.counters["processors"] = double(fe_system_processor_count());
  if (s.cairo_seconds > 0 && !s.cairo_picture.empty()) {
    int largest = 0;
    for (size_t i = 0; i < out.size(); i++)
      for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(int((out[i] >> shift) & 0xFF) - int((s.cairo_picture[i] >> shift) & 0xFF)));
    state.counters["largest_difference"] = largest;
    state.counters["ours_over_cairo"] = total / double(runs) / s.cairo_seconds;
  }
}
BENCHMARK(BM_DXImageContextHalf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
