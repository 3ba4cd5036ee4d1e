// The area reductions and the area histogram rendered through bitmap
// contexts on the CPU back end, against OpenCV and libvips on the same
// 4096 x 4096 RGBA_8 image (random opaque pixels):
//
// - JXAreaAverage over the whole image against OpenCV's mean and libvips's
//   avg (the mean over all bands), within 1/255;
// - JXAreaMaximum over the whole image against OpenCV's reduce (maximum,
//   rows then the remaining row) and libvips's max (over all bands), exactly;
// - JXAreaHistogram with 256 bins against OpenCV's calcHist (one call per
//   channel) and libvips's hist_find (all bands): the peers' counts scaled
//   as ours are (count x 65535.999 / pixels x scale, truncated), identical.
//
// Every side runs on the back end's processor count (JX_CPU_COUNT when
// set); the peers of a case run first and check their answer against ours
// (same_output); our run reports ours_over_<peer>, our time over the
// peer's, for every peer that gave the same answer. The engine's caches are
// dropped before each of our renders.

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench/output_distance.h"
#include "bench/peer_threads.h"
#include "bench/random_image.h"
#include "bench/vips_memory.h"
#include "filters/processing/reduction/jx_area_average.h"
#include "filters/processing/reduction/jx_area_histogram.h"
#include "filters/processing/reduction/jx_area_maximum.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

constexpr int kSide = 4096;
constexpr int kBins = 256;
// The histogram's scale: a quarter of the count per bin, so that no bin of
// the random image reaches the 16-bit limit.
constexpr double kHistogramScale = double(kSide) * kSide / 65535.999 / 4;

Ref<MRString> S(const char *text) { return MRString::stringWithUTF8String(text); }

int32_t threads() { return bench::peer_threads(); }

bench::RandomImage &source() {
  static bench::RandomImage *s = new bench::RandomImage(kSide);
  return *s;
}

// A context over memory of its own, without colour matching.
struct Target {
  std::vector<uint8_t> bytes;
  Ref<JXBitmapContext> context;

  Target(int width, int32_t format, size_t pixelBytes) : bytes(size_t(width) * pixelBytes) {
    Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
        {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
    context = JXBitmapContext::contextWithBitmap(bytes.data(), int64_t(width * pixelBytes),
                                                 DXRectMake(0, 0, width, 1), format, plain.get());
  }
};

Target &pixelTarget() {
  static Target *t = new Target(1, kJXFormatRGBAf, 16);
  return *t;
}

Target &histogramTarget() {
  static Target *t = new Target(kBins, kJXFormatRGBA16, 8);
  return *t;
}

// Our answers: the four channels of the mean and maximum in 0 ... 255, the
// histogram's 16-bit values bin by bin.
struct Answers {
  std::vector<double> mean, maximum;
  std::vector<uint16_t> histogram;
};
Answers g_ours;
std::map<std::string, double> g_peer_seconds;

Ref<JXImage> filtered(const char *name) {
  Ref<JXVector> whole = JXVector::vectorWithX(0, 0, kSide, kSide);
  Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
  f->setDefaults();
  f->setValue_forKey(source().image.get(), S("inputImage").get());
  f->setValue_forKey(whole.get(), S("inputExtent").get());
  if (std::string(name) == "JXAreaHistogram") {
    f->setValue_forKey(MRNumber::numberWithDouble(kBins).get(), S("inputCount").get());
    f->setValue_forKey(MRNumber::numberWithDouble(kHistogramScale).get(), S("inputScale").get());
  }
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  return Ref<JXImage>(dynamic_cast<JXImage *>(out.get()));
}

bool render_once(const char *name) {
  MRAutoreleasePool pool;
  Ref<JXImage> out = filtered(name);
  if (!out) return false;
  Target &t = std::string(name) == "JXAreaHistogram" ? histogramTarget() : pixelTarget();
  std::fill(t.bytes.begin(), t.bytes.end(), 0);
  t.context->render(out.get());
  return true;
}

const Answers &ours() {
  static bool done = [] {
    threads();
    JXAreaAverage::classRecord();
    JXAreaMaximum::classRecord();
    JXAreaHistogram::classRecord();
    JXPartialAreaHistogram::classRecord();
    auto pixel = [] {
      const auto *f = reinterpret_cast<const float *>(pixelTarget().bytes.data());
      return std::vector<double>{f[0] * 255.0, f[1] * 255.0, f[2] * 255.0, f[3] * 255.0};
    };
    if (render_once("JXAreaAverage")) g_ours.mean = pixel();
    if (render_once("JXAreaMaximum")) g_ours.maximum = pixel();
    if (render_once("JXAreaHistogram")) {
      const auto *h = reinterpret_cast<const uint16_t *>(histogramTarget().bytes.data());
      g_ours.histogram.assign(h, h + kBins * 4);
    }
    return true;
  }();
  (void)done;
  return g_ours;
}

double seconds_per_iteration(benchmark::State &state, std::chrono::steady_clock::time_point start) {
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return state.iterations() ? total / double(state.iterations()) : 0;
}

void set_rate(benchmark::State &state) {
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = threads();
}

void report_peer(benchmark::State &state, const std::string &key, double seconds, bool same) {
  set_rate(state);
  state.counters["same_output"] = same ? 1 : 0;
  if (same)
    g_peer_seconds[key] = seconds;
  else
    state.SkipWithError("the peer's answer differs from ours");
}

void run_ours(benchmark::State &state, const char *name, std::initializer_list<const char *> peers) {
  threads();
  ours();
  const double cpu = process_cpu_seconds();
  double rendering = 0;
  for (auto _ : state) {
    pixelTarget().context->clearCaches();
    histogramTarget().context->clearCaches();
    const auto start = std::chrono::steady_clock::now();
    const bool rendered = render_once(name);
    const auto end = std::chrono::steady_clock::now();
    rendering += std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (!rendered) {
      state.SkipWithError("no output image");
      break;
    }
  }
  const double seconds = state.iterations() ? rendering / double(state.iterations()) : 0;
  if (seconds > 0 && state.iterations())
    state.counters["cpus_used"] = (process_cpu_seconds() - cpu) / (seconds * double(state.iterations()));
  set_rate(state);
  for (const char *peer : peers) {
    auto it = g_peer_seconds.find(std::string(name) + peer);
    if (it != g_peer_seconds.end() && it->second > 0)
      state.counters[std::string("ours_over_") + peer] = seconds / it->second;
  }
}

cv::Mat source_mat() { return cv::Mat(kSide, kSide, CV_8UC4, source().bytes.data()); }

vips::VImage source_vips() {
  return vips::VImage::new_from_memory(source().bytes.data(), source().bytes.size(), kSide, kSide, 4,
                                       VIPS_FORMAT_UCHAR);
}

// ---- Area average.

void BM_AreaAverage_OpenCV(benchmark::State &state) {
  threads();
  const Answers &a = ours();
  cv::Mat src = source_mat();
  cv::Scalar m;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    m = cv::mean(src);
    benchmark::DoNotOptimize(m);
  }
  bool same = a.mean.size() == 4;
  for (int c = 0; same && c < 4; c++) same = std::fabs(m[c] - a.mean[c]) <= 1.0;
  report_peer(state, "JXAreaAverageopencv", seconds_per_iteration(state, start), same);
}

void BM_AreaAverage_Vips(benchmark::State &state) {
  threads();
  const Answers &a = ours();
  vips::VImage src = source_vips();
  double m = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    m = src.avg();
    benchmark::DoNotOptimize(m);
  }
  const double mine = a.mean.size() == 4 ? (a.mean[0] + a.mean[1] + a.mean[2] + a.mean[3]) / 4 : -10;
  report_peer(state, "JXAreaAveragevips", seconds_per_iteration(state, start), std::fabs(m - mine) <= 1.0);
}

void BM_AreaAverage_Helvin(benchmark::State &state) { run_ours(state, "JXAreaAverage", {"opencv", "vips"}); }

// ---- Area maximum.

void BM_AreaMaximum_OpenCV(benchmark::State &state) {
  threads();
  const Answers &a = ours();
  cv::Mat src = source_mat(), row, one;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    cv::reduce(src, row, 0, cv::REDUCE_MAX);
    cv::reduce(row, one, 1, cv::REDUCE_MAX);
    benchmark::DoNotOptimize(one.data);
  }
  bool same = a.maximum.size() == 4;
  for (int c = 0; same && c < 4; c++) same = std::lround(a.maximum[c]) == one.ptr<uint8_t>(0)[c];
  report_peer(state, "JXAreaMaximumopencv", seconds_per_iteration(state, start), same);
}

void BM_AreaMaximum_Vips(benchmark::State &state) {
  threads();
  const Answers &a = ours();
  vips::VImage src = source_vips();
  double m = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    m = src.max();
    benchmark::DoNotOptimize(m);
  }
  const double mine =
      a.maximum.size() == 4 ? std::max(std::max(a.maximum[0], a.maximum[1]), std::max(a.maximum[2], a.maximum[3])) : -1;
  report_peer(state, "JXAreaMaximumvips", seconds_per_iteration(state, start), std::lround(mine) == std::lround(m));
}

void BM_AreaMaximum_Helvin(benchmark::State &state) { run_ours(state, "JXAreaMaximum", {"opencv", "vips"}); }

// ---- Area histogram.

// Whether the peer's counts, bin by bin and channel by channel, scale to
// our 16-bit values.
bool same_histogram(const std::vector<double> &counts) {
  const std::vector<uint16_t> &mine = ours().histogram;
  if (mine.size() != counts.size()) return false;
  // The filter reads its scale in single precision.
  const double k = 65535.999 / (double(kSide) * kSide) * double(float(kHistogramScale));
  for (size_t i = 0; i < counts.size(); i++) {
    const double v = counts[i] * k;
    if (mine[i] != (v >= 65535 ? 65535 : uint16_t(v))) return false;
  }
  return true;
}

void BM_AreaHistogram_OpenCV(benchmark::State &state) {
  threads();
  ours();
  cv::Mat src = source_mat();
  cv::Mat hist[4];
  const int size = kBins;
  const float range[] = {0, 256};
  const float *ranges[] = {range};
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    for (int c = 0; c < 4; c++) cv::calcHist(&src, 1, &c, cv::Mat(), hist[c], 1, &size, ranges, true, false);
  const double seconds = seconds_per_iteration(state, start);
  std::vector<double> counts(size_t(kBins) * 4);
  for (int i = 0; i < kBins; i++)
    for (int c = 0; c < 4; c++) counts[size_t(i) * 4 + c] = hist[c].at<float>(i);
  report_peer(state, "JXAreaHistogramopencv", seconds, same_histogram(counts));
}

void BM_AreaHistogram_Vips(benchmark::State &state) {
  threads();
  ours();
  vips::VImage src = source_vips(), hist;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) hist = bench::compute(src.hist_find());
  const double seconds = seconds_per_iteration(state, start);
  std::vector<double> counts(size_t(kBins) * 4);
  size_t bytes = 0;
  auto *data = static_cast<uint32_t *>(vips_image_write_to_memory(hist.get_image(), &bytes));
  if (data && bytes >= counts.size() * 4 && hist.format() == VIPS_FORMAT_UINT)
    for (size_t i = 0; i < counts.size(); i++) counts[i] = data[i];
  g_free(data);
  report_peer(state, "JXAreaHistogramvips", seconds, same_histogram(counts));
}

void BM_AreaHistogram_Helvin(benchmark::State &state) { run_ours(state, "JXAreaHistogram", {"opencv", "vips"}); }

}  // namespace

BENCHMARK(BM_AreaAverage_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AreaAverage_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AreaAverage_Helvin)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AreaMaximum_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AreaMaximum_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AreaMaximum_Helvin)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AreaHistogram_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AreaHistogram_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AreaHistogram_Helvin)->Unit(benchmark::kMillisecond)->UseManualTime();
