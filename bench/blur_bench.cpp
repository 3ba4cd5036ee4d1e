// JXMotionBlur (version 1, transparent outside the image) at angle 0,
// radius 20 and 100, against OpenCV's filter2D with the equivalent one-row
// kernel: the pass kernels (the binomial 1-4-6-4-1 at steps 1, 2, 4, …)
// convolved and the lerp of the last two applied, with a transparent
// border. Same 4096 x 4096 RGBA_8 random opaque image, the same thread
// count on both sides (fe_system_processor_count, JX_CPU_COUNT when set);
// the peer runs first and compares its output with ours (max_diff,
// mean_diff, pct_over_2, same_output); our run reports ours_over_opencv,
// kernel_taps, and graph_ms, the time outputImage takes to build the
// graph.

#include <benchmark/benchmark.h>

#include "bench/output_distance.h"
#include "bench/random_image.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "filters/processing/blur/jx_motion_blur.h"
#include "filters/processing/blur/progressive_blur.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "image/engine/system_queries.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

constexpr int kSide = 4096;

Ref<MRString> S(const char *text) { return MRString::stringWithUTF8String(text); }

int32_t threads() {
  static const int32_t n = fe_system_processor_count();
  cv::setNumThreads(n);
  return n;
}

// Random opaque pixels, and a new image over them for every render (so
// the engine's caches keep nothing from an earlier iteration).
const std::vector<uint8_t> &sourceBytes() {
  static const std::vector<uint8_t> *bytes = new std::vector<uint8_t>(bench::random_opaque_rgba8(kSide));
  return *bytes;
}

Ref<JXImage> sourceImage() { return bench::rgba8_image_over(sourceBytes(), kSide); }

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

// One render of the motion blur into the target; answers the seconds
// outputImage took to build the graph, or a negative value without output.
double renderOnce(double radius) {
  MRAutoreleasePool pool;
  JXMotionBlur::classRecord();
  Ref<JXFilter> f = JXFilter::filterWithName(S("JXMotionBlur").get());
  f->setDefaults();
  Ref<JXImage> input = sourceImage();
  f->setValue_forKey(input.get(), S("inputImage").get());
  f->setValue_forKey(MRNumber::numberWithDouble(radius).get(), S("inputRadius").get());
  f->setValue_forKey(MRNumber::numberWithDouble(0).get(), S("inputAngle").get());
  const auto start = std::chrono::steady_clock::now();
  auto *out = dynamic_cast<JXImage *>(f->valueForKey(S("outputImage").get()).get());
  const double built = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!out || !target().context) return -1;
  target().context->render(out);
  return built;
}

// The one-row kernel our passes make: each pass the binomial at its step,
// the last two blended by the fraction.
std::vector<float> equivalentKernel(float radius) {
  int32_t passes = 0;
  float t = 0;
  radius_to_npasses(1, &passes, &t, radius);
  std::vector<double> current{1}, previous{1};
  for (int i = 0; i < passes; i++) {
    const int step = 1 << i;
    std::vector<double> next(current.size() + size_t(4 * step), 0);
    const double w[5] = {1, 4, 6, 4, 1};
    for (size_t j = 0; j < current.size(); j++)
      for (int k = 0; k < 5; k++) next[j + size_t(k * step)] += w[k] / 16 * current[j];
    previous = current;
    current = next;
  }
  std::vector<float> kernel(current.size());
  const size_t offset = (current.size() - previous.size()) / 2;
  for (size_t j = 0; j < current.size(); j++) {
    const double before = j >= offset && j - offset < previous.size() ? previous[j - offset] : 0;
    kernel[j] = float(current[j] * t + before * (1 - t));
  }
  return kernel;
}

std::map<int64_t, std::vector<uint8_t>> g_ours;
std::map<int64_t, double> g_peer_seconds;

const std::vector<uint8_t> &ours(int64_t radius) {
  std::vector<uint8_t> &bytes = g_ours[radius];
  if (bytes.empty()) {
    threads();
    std::fill(target().bytes.begin(), target().bytes.end(), 0);
    if (renderOnce(double(radius)) >= 0) bytes = target().bytes;
  }
  return bytes;
}

void BM_MotionBlur_OpenCV(benchmark::State &state) {
  threads();
  const std::vector<uint8_t> &mine = ours(state.range(0));
  const std::vector<float> k = equivalentKernel(float(state.range(0)));
  cv::Mat kernel(1, int(k.size()), CV_32F, const_cast<float *>(k.data()));
  cv::Mat src(kSide, kSide, CV_8UC4, const_cast<uint8_t *>(sourceBytes().data())), dst(kSide, kSide, CV_8UC4);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) cv::filter2D(src, dst, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double seconds = state.iterations() ? total / double(state.iterations()) : 0;
  state.counters["kernel_taps"] = double(k.size());
  state.counters["threads"] = threads();
  if (mine.empty()) {
    state.SkipWithError("no output of ours to compare");
    return;
  }
  const OutputDistance d = output_distance(mine.data(), dst.data, size_t(kSide) * 4, 4, 0, 0, kSide, kSide);
  if (report_distance(state, d, {0.5, 1.0})) g_peer_seconds[state.range(0)] = seconds;
}

void BM_MotionBlur_Helvin(benchmark::State &state) {
  threads();
  double slowestBuild = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const double built = renderOnce(double(state.range(0)));
    if (built < 0) {
      state.SkipWithError("no output image");
      return;
    }
    slowestBuild = std::max(slowestBuild, built);
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double seconds = state.iterations() ? total / double(state.iterations()) : 0;
  state.counters["graph_ms"] = slowestBuild * 1e3;
  state.counters["threads"] = threads();
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  auto it = g_peer_seconds.find(state.range(0));
  if (it != g_peer_seconds.end() && it->second > 0) state.counters["ours_over_opencv"] = seconds / it->second;
}

// Each radius runs its peer, then ours.
void registerMotionBlurs() {
  for (int radius : {20, 100}) {
    benchmark::RegisterBenchmark("BM_MotionBlur_OpenCV", BM_MotionBlur_OpenCV)
        ->Arg(radius)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_MotionBlur_Helvin", BM_MotionBlur_Helvin)
        ->Arg(radius)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
}
const int g_motion_blurs_registered = (registerMotionBlurs(), 0);

}  // namespace
