// Blend modes rendered through a bitmap context on the CPU back end against
// pixman_image_composite32 with the matching operator, on 4096 x 4096
// RGBA_8 images of random colour over random alpha (premultiplied): the
// foreground composited onto the background. One thread each: this program
// sets JX_CPU_COUNT=1 before the engine first reads it (pixman runs on the
// calling thread).
//
// The pixman run of a case comes first and compares its picture with ours
// (output_distance.h); ours reports ours_over_pixman, our time over
// pixman's (below 1: we are faster), when both made the same picture.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/output_distance.h"
#include "filters/builtin_filters.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

constexpr int kSide = 4096;

Ref<MRString> S(const char *text) { return MRString::stringWithUTF8String(text); }

// Random premultiplied RGBA_8 pixels, and the same as pixman's a8r8g8b8
// words.
struct Pixels {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> words;
  Ref<JXImage> image;

  explicit Pixels(uint32_t seed) : bytes(size_t(kSide) * kSide * 4), words(size_t(kSide) * kSide) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < words.size(); i++) {
      const uint32_t v = rng();
      const uint32_t a = (v >> 24) | 1;
      const uint32_t r = (v & 0xff) * a / 255, g = ((v >> 8) & 0xff) * a / 255, b = ((v >> 16) & 0xff) * a / 255;
      bytes[i * 4] = uint8_t(r), bytes[i * 4 + 1] = uint8_t(g), bytes[i * 4 + 2] = uint8_t(b);
      bytes[i * 4 + 3] = uint8_t(a);
      words[i] = a << 24 | r << 16 | g << 8 | b;
    }
    Ref<MRData> data = MRData::dataWithBytesNoCopy(bytes.data(), bytes.size(), false);
    Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
    image = JXImage::imageWithBitmapData(data.get(), kSide * 4, DXSizeMake(kSide, kSide), kJXFormatRGBA8,
                                         unmatched.get());
  }
};

Pixels &foreground() {
  static Pixels *p = new Pixels(7);
  return *p;
}
Pixels &background() {
  static Pixels *p = new Pixels(11);
  return *p;
}

struct Mode {
  const char *name;
  const char *filter;
  pixman_op_t op;
};

const Mode kModes[] = {{"Multiply", "JXMultiplyBlendMode", PIXMAN_OP_MULTIPLY},
                       {"SoftLight", "JXSoftLightBlendMode", PIXMAN_OP_SOFT_LIGHT},
                       {"Hue", "JXHueBlendMode", PIXMAN_OP_HSL_HUE}};

std::map<std::string, double> g_pixman_seconds;
std::map<std::string, std::vector<uint8_t>> g_ours;

void set_rate(benchmark::State &state) {
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// Our picture of the mode into bytes (RGBA_8), made once per mode through
// one context.
struct Ours {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kSide) * kSide * 4);
  Ref<JXBitmapContext> context;
  Ref<JXImage> result;

  explicit Ours(const Mode &m) {
    Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
        {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
    context = JXBitmapContext::contextWithBitmap(bytes.data(), kSide * 4, DXRectMake(0, 0, kSide, kSide),
                                                 kJXFormatRGBA8, plain.get());
    Ref<JXFilter> f = JXFilter::filterWithName(S(m.filter).get());
    f->setValue_forKey(foreground().image.get(), S("inputImage").get());
    f->setValue_forKey(background().image.get(), S("inputBackgroundImage").get());
    result = Ref<JXImage>(dynamic_cast<JXImage *>(f->valueForKey(S("outputImage").get()).get()));
  }
  void render() { context->render(result.get()); }
};

Ours &ours(const Mode &m) {
  static std::map<std::string, Ours *> all;
  Ours *&o = all[m.name];
  if (!o) {
    MRAutoreleasePool pool;
    o = new Ours(m);
    o->render();
  }
  return *o;
}

void BM_Pixman(benchmark::State &state, const Mode *m) {
  std::vector<uint32_t> dst(background().words);
  pixman_image_t *src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, foreground().words.data(), kSide * 4);
  pixman_image_t *dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dst.data(), kSide * 4);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(dst.data(), background().words.data(), dst.size() * 4);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    pixman_image_composite32(m->op, src, nullptr, dest, 0, 0, 0, 0, 0, 0, kSide, kSide);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  pixman_image_unref(src);
  pixman_image_unref(dest);
  set_rate(state);
  // pixman's words as RGBA_8 bytes, compared with our picture.
  std::vector<uint8_t> bytes(dst.size() * 4);
  for (size_t i = 0; i < dst.size(); i++) {
    bytes[i * 4] = uint8_t(dst[i] >> 16), bytes[i * 4 + 1] = uint8_t(dst[i] >> 8), bytes[i * 4 + 2] = uint8_t(dst[i]);
    bytes[i * 4 + 3] = uint8_t(dst[i] >> 24);
  }
  const OutputDistance d = output_distance(ours(*m).bytes.data(), bytes.data(), size_t(kSide) * 4, 4, 0, 0, kSide,
                                           kSide);
  // The same picture: every value within 2 levels.
  if (report_distance(state, d, {2.0, 0.0}) && state.iterations() > 0)
    g_pixman_seconds[m->name] = seconds / double(state.iterations());
}

void BM_Ours(benchmark::State &state, const Mode *m) {
  Ours &o = ours(*m);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) o.render();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
  set_rate(state);
  auto it = g_pixman_seconds.find(m->name);
  if (it != g_pixman_seconds.end() && it->second > 0) state.counters["ours_over_pixman"] = seconds / it->second;
}

}  // namespace

int main(int argc, char **argv) {
  // One thread: read by the engine on its first render.
  setenv("JX_CPU_COUNT", "1", 1);
  // The static library's filters are known by name once defined.
  JXBuiltinFiltersDefine();
  for (const Mode &m : kModes) {
    benchmark::RegisterBenchmark((std::string("BM_Blend_Pixman/") + m.name).c_str(), BM_Pixman, &m)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("BM_Blend_Ours/") + m.name).c_str(), BM_Ours, &m)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
