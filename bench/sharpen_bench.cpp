// The sharpening filters on the same 4096 x 4096 RGBA_8 random opaque
// image, the same thread count on every side (fe_system_processor_count,
// JX_CPU_COUNT when set; OpenCV's and libvips's counts are set to it):
// - JXUnsharpMask at radius 2.5 and 10, intensity 0.5, against OpenCV
//   (GaussianBlur with a transparent border, then addWeighted) and libvips
//   (gaussblur in float, then in + k (in − blur), rounded to 8 bits). The
//   peers run first and compare their output with ours (max_diff,
//   mean_diff, pct_over_2, same_output; libvips copies edge pixels outward,
//   so a band of four standard deviations at the edges is left out); our
//   run reports ours_over_opencv and ours_over_vips.
// - JXNoiseReduction and JXProSharpen with their defaults: Mpx/s alone.

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include "bench/output_distance.h"
#include "bench/peer_threads.h"
#include "bench/vips_memory.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "filters/builtin_filters.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "bench/bench_timing.h"

namespace {

constexpr int kSide = 4096;
constexpr double kIntensity = 0.5;

Ref<MRString> S(const char *text) { return MRString::stringWithUTF8String(text); }

int32_t threads() { return bench::peer_threads(); }

const std::vector<uint8_t> &sourceBytes() {
  static const std::vector<uint8_t> *bytes = [] {
    auto *b = new std::vector<uint8_t>(size_t(kSide) * kSide * 4);
    std::mt19937 rng(11);
    for (size_t i = 0; i < b->size(); i += 4) {
      const uint32_t v = rng();
      (*b)[i] = uint8_t(v), (*b)[i + 1] = uint8_t(v >> 8), (*b)[i + 2] = uint8_t(v >> 16), (*b)[i + 3] = 255;
    }
    return b;
  }();
  return *bytes;
}

// A new image over the bytes for every render, so no cache keeps work of
// an earlier iteration.
Ref<JXImage> sourceImage() {
  const std::vector<uint8_t> &bytes = sourceBytes();
  Ref<MRData> data = MRData::dataWithBytesNoCopy(const_cast<uint8_t *>(bytes.data()), bytes.size(), false);
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data.get(), kSide * 4, DXSizeMake(kSide, kSide), kJXFormatRGBA8,
                                      unmatched.get());
}

struct Target {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kSide) * kSide * 4);
  Ref<JXBitmapContext> context;
  Target() {
    Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
        {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
    context = JXBitmapContext::contextWithBitmap(bytes.data(), kSide * 4, DXRectMake(0, 0, kSide, kSide),
                                                 kJXFormatRGBA8, plain.get());
  }
};

Target &target() {
  static Target *t = new Target();
  return *t;
}

// One render of the named filter (defaults, then the numbers) into the
// target; false without output.
bool renderOnce(const char *name, std::initializer_list<std::pair<const char *, double>> numbers) {
  MRAutoreleasePool pool;
  JXBuiltinFiltersDefine();
  Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
  if (!f || !target().context) return false;
  f->setDefaults();
  Ref<JXImage> input = sourceImage();
  f->setValue_forKey(input.get(), S("inputImage").get());
  for (const auto &[key, value] : numbers) f->setValue_forKey(MRNumber::numberWithDouble(value).get(), S(key).get());
  auto *out = dynamic_cast<JXImage *>(f->valueForKey(S("outputImage").get()).get());
  if (!out) return false;
  target().context->render(out);
  return true;
}

void setRate(benchmark::State &state) {
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = threads();
}

// Radii in tenths of a pixel.
double radiusOf(int64_t tenths) { return double(tenths) / 10; }
std::string keyOf(int64_t tenths) { return "unsharp" + std::to_string(tenths) + "_"; }

std::map<int64_t, std::vector<uint8_t>> g_ours;
std::map<std::string, double> g_peer_seconds;

const std::vector<uint8_t> &ours(int64_t tenths) {
  std::vector<uint8_t> &bytes = g_ours[tenths];
  if (bytes.empty()) {
    threads();
    std::fill(target().bytes.begin(), target().bytes.end(), 0);
    if (renderOnce("JXUnsharpMask", {{"inputRadius", radiusOf(tenths)}, {"inputIntensity", kIntensity}}))
      bytes = target().bytes;
  }
  return bytes;
}

// The filters promise 2 levels; float and integer arithmetic round apart.
constexpr OutputTolerance kTolerance{0.5, 1.0};

void report(benchmark::State &state, const std::string &key, double seconds, const std::vector<uint8_t> &mine,
            const uint8_t *peer, int margin) {
  setRate(state);
  if (mine.empty() || !peer) {
    state.SkipWithError("no output to compare");
    return;
  }
  const OutputDistance d =
      output_distance(mine.data(), peer, size_t(kSide) * 4, 4, margin, margin, kSide - margin, kSide - margin);
  if (report_distance(state, d, kTolerance)) g_peer_seconds[key] = seconds;
}

void BM_UnsharpMask_OpenCV(benchmark::State &state) {
  threads();
  const double sigma = radiusOf(state.range(0));
  const std::vector<uint8_t> &mine = ours(state.range(0));
  cv::Mat src(kSide, kSide, CV_8UC4, const_cast<uint8_t *>(sourceBytes().data())), blur, dst;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    cv::GaussianBlur(src, blur, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
    cv::addWeighted(src, 1 + kIntensity, blur, -kIntensity, 0, dst);
  }
  report(state, keyOf(state.range(0)) + "opencv", bench::per_iteration(state, start), mine, dst.data, 0);
}

void BM_UnsharpMask_Vips(benchmark::State &state) {
  threads();
  const double sigma = radiusOf(state.range(0));
  const std::vector<uint8_t> &mine = ours(state.range(0));
  vips::VImage src = vips::VImage::new_from_memory(const_cast<uint8_t *>(sourceBytes().data()), sourceBytes().size(),
                                                   kSide, kSide, 4, VIPS_FORMAT_UCHAR);
  vips::VImage out;
  auto sharpen = [&] {
    vips::VOption *options =
        vips::VImage::option()->set("min_ampl", 0.001)->set("precision", VIPS_PRECISION_FLOAT);
    vips::VImage blur = src.gaussblur(sigma, options);
    return (src * (1 + kIntensity) - blur * kIntensity).rint().cast(VIPS_FORMAT_UCHAR);
  };
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) out = bench::compute(sharpen());
  const double seconds = bench::per_iteration(state, start);
  const std::vector<uint8_t> bytes = bench::vips_bytes(out);
  report(state, keyOf(state.range(0)) + "vips", seconds, mine, bytes.empty() ? nullptr : bytes.data(),
         int(std::ceil(4 * sigma)));
}

void BM_UnsharpMask_Helvin(benchmark::State &state) {
  threads();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!renderOnce("JXUnsharpMask", {{"inputRadius", radiusOf(state.range(0))}, {"inputIntensity", kIntensity}})) {
      state.SkipWithError("no output image");
      return;
    }
  }
  const double seconds = bench::per_iteration(state, start);
  setRate(state);
  for (const char *peer : {"opencv", "vips"}) {
    auto it = g_peer_seconds.find(keyOf(state.range(0)) + peer);
    if (it != g_peer_seconds.end() && it->second > 0)
      state.counters[std::string("ours_over_") + peer] = seconds / it->second;
  }
}

// A filter with its defaults: Mpx/s alone.
void BM_Defaults_Helvin(benchmark::State &state, const char *name) {
  threads();
  for (auto _ : state) {
    if (!renderOnce(name, {})) {
      state.SkipWithError("no output image");
      return;
    }
  }
  setRate(state);
}

void registerSharpening() {
  for (int tenths : {25, 100}) {
    benchmark::RegisterBenchmark("BM_UnsharpMask_OpenCV", BM_UnsharpMask_OpenCV)
        ->Arg(tenths)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_UnsharpMask_Vips", BM_UnsharpMask_Vips)
        ->Arg(tenths)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_UnsharpMask_Helvin", BM_UnsharpMask_Helvin)
        ->Arg(tenths)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  for (const char *name : {"JXNoiseReduction", "JXProSharpen"})
    benchmark::RegisterBenchmark((std::string("BM_") + (name + 2) + "_Helvin").c_str(), BM_Defaults_Helvin, name)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
}
const int g_sharpening_registered = (registerSharpening(), 0);

}  // namespace
