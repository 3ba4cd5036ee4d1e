// Built-in filters rendered through a bitmap context on the CPU back end,
// against OpenCV and libvips on the same 4096 x 4096 RGBA_8 image:
//
// - JXGaussianBlur at radius (standard deviation) 2, 10 and 50 against
//   OpenCV's GaussianBlur and libvips's gaussblur;
// - JXLanczosScaleTransform at scale 0.5 against libvips's resize (Lanczos-3)
//   and OpenCV's resize with INTER_LANCZOS4;
// - JXAffineTransform turning the image by 10 degrees about its centre
//   against OpenCV's warpAffine (bilinear, transparent outside).
//
// Every side runs on the back end's processor count (fe_system_processor_count,
// JX_CPU_COUNT when set): OpenCV's and libvips's thread counts are set to it.
// The peers of a case run first; our run reports ours_over_<peer>, our time
// over the peer's (below 1: we are faster), and Mpx/s of the output.

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "filters/processing/jx_affine_transform.h"
#include "filters/processing/jx_gaussian_blur.h"
#include "filters/processing/jx_lanczos_scale.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "image/engine/system_queries.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

constexpr int kSide = 4096;
constexpr double kAngle = 10.0 * 3.14159265358979323846 / 180.0;

Ref<MRString> S(const char *text) { return MRString::stringWithUTF8String(text); }

int32_t threads() {
  static const int32_t n = [] {
    const int32_t count = fe_system_processor_count();
    cv::setNumThreads(count);
    if (VIPS_INIT("helvin-bench") == 0) {
      vips_concurrency_set(count);
      // Every iteration must compute: no operation is answered from the cache.
      vips_cache_set_max(0);
    }
    return count;
  }();
  return n;
}

// Random opaque pixels (premultiplied as they are), the input of every case.
struct Source {
  std::vector<uint8_t> bytes;
  Ref<JXImage> image;

  Source() : bytes(size_t(kSide) * kSide * 4) {
    std::mt19937 rng(42);
    for (size_t i = 0; i < bytes.size(); i += 4) {
      const uint32_t v = rng();
      bytes[i] = uint8_t(v), bytes[i + 1] = uint8_t(v >> 8), bytes[i + 2] = uint8_t(v >> 16), bytes[i + 3] = 255;
    }
    Ref<MRData> data = MRData::dataWithBytesNoCopy(bytes.data(), bytes.size(), false);
    Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
    image = JXImage::imageWithBitmapData(data.get(), kSide * 4, DXSizeMake(kSide, kSide), kJXFormatRGBA8,
                                         unmatched.get());
  }
};

Source &source() {
  static Source *s = new Source();
  return *s;
}

// A bitmap context over width x height bytes, rendering without colour
// matching, made once per output size.
struct Target {
  int width, height;
  std::vector<uint8_t> bytes;
  Ref<JXBitmapContext> context;

  Target(int w, int h) : width(w), height(h), bytes(size_t(w) * h * 4) {
    Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
        {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
    context = JXBitmapContext::contextWithBitmap(bytes.data(), w * 4, DXRectMake(0, 0, w, h), kJXFormatRGBA8,
                                                 plain.get());
  }
};

Target &target(int width) {
  static std::map<int, Target *> targets;
  Target *&t = targets[width];
  if (!t) t = new Target(width, width);
  return *t;
}

std::map<std::string, double> g_peer_seconds;

double seconds_per_iteration(benchmark::State &state, std::chrono::steady_clock::time_point start) {
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return state.iterations() ? total / double(state.iterations()) : 0;
}

void set_rate(benchmark::State &state, int outputSide) {
  state.counters["Mpx/s"] =
      benchmark::Counter(double(outputSide) * outputSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = threads();
}

void report_peer(benchmark::State &state, const std::string &key, double seconds, int outputSide) {
  set_rate(state, outputSide);
  g_peer_seconds[key] = seconds;
}

void report_ours(benchmark::State &state, const std::string &keyPrefix, double seconds, int outputSide,
                 std::initializer_list<const char *> peers) {
  set_rate(state, outputSide);
  for (const char *peer : peers) {
    auto it = g_peer_seconds.find(keyPrefix + peer);
    if (it != g_peer_seconds.end() && it->second > 0)
      state.counters[std::string("ours_over_") + peer] = seconds / it->second;
  }
}

cv::Mat source_mat() { return cv::Mat(kSide, kSide, CV_8UC4, source().bytes.data()); }

vips::VImage source_vips() {
  return vips::VImage::new_from_memory(source().bytes.data(), source().bytes.size(), kSide, kSide, 4,
                                       VIPS_FORMAT_UCHAR);
}

// Computes a libvips pipeline into memory (libvips evaluates lazily).
void compute(const vips::VImage &image) {
  vips::VImage memory = vips::VImage::new_memory();
  image.write(memory);
  benchmark::DoNotOptimize(memory.get_image());
}

// Renders the filter's output over the target through the CPU back end;
// the filter is made again each time, as an application would. Answers
// the seconds per iteration.
template <typename Configure>
double render_filter(benchmark::State &state, const char *name, int outputSide, Configure configure) {
  threads();
  Source &s = source();
  Target &t = target(outputSide);
  if (!t.context) {
    state.SkipWithError("no bitmap context");
    return 0;
  }
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    MRAutoreleasePool pool;
    Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
    f->setDefaults();
    f->setValue_forKey(s.image.get(), S("inputImage").get());
    configure(f.get());
    auto *out = dynamic_cast<JXImage *>(f->valueForKey(S("outputImage").get()).get());
    if (!out) {
      state.SkipWithError("no output image");
      break;
    }
    t.context->render(out);
  }
  return seconds_per_iteration(state, start);
}

// ---- Gaussian blur.

std::string blur_key(int64_t sigma) { return "blur" + std::to_string(sigma) + "_"; }

void BM_GaussianBlur_OpenCV(benchmark::State &state) {
  threads();
  const double sigma = double(state.range(0));
  cv::Mat src = source_mat(), dst(kSide, kSide, CV_8UC4);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
  report_peer(state, blur_key(state.range(0)) + "opencv", seconds_per_iteration(state, start), kSide);
}

void BM_GaussianBlur_Vips(benchmark::State &state) {
  threads();
  const double sigma = double(state.range(0));
  vips::VImage src = source_vips();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) compute(src.gaussblur(sigma));
  report_peer(state, blur_key(state.range(0)) + "vips", seconds_per_iteration(state, start), kSide);
}

void BM_GaussianBlur_Helvin(benchmark::State &state) {
  JXGaussianBlur::classRecord();
  Ref<MRNumber> radius = MRNumber::numberWithDouble(double(state.range(0)));
  const double seconds = render_filter(state, "JXGaussianBlur", kSide,
                [&](JXFilter *f) { f->setValue_forKey(radius.get(), S("inputRadius").get()); });
  report_ours(state, blur_key(state.range(0)), seconds, kSide, {"opencv", "vips"});
}

// Each radius runs its peers, then ours.
void register_blurs() {
  for (int sigma : {2, 10, 50}) {
    benchmark::RegisterBenchmark("BM_GaussianBlur_OpenCV", BM_GaussianBlur_OpenCV)
        ->Arg(sigma)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_GaussianBlur_Vips", BM_GaussianBlur_Vips)
        ->Arg(sigma)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_GaussianBlur_Helvin", BM_GaussianBlur_Helvin)
        ->Arg(sigma)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
}
const int g_blurs_registered = (register_blurs(), 0);

// ---- Lanczos halving.

constexpr int kHalf = kSide / 2;

void BM_LanczosHalf_OpenCV(benchmark::State &state) {
  threads();
  cv::Mat src = source_mat(), dst(kHalf, kHalf, CV_8UC4);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_LANCZOS4);
  report_peer(state, "lanczos_opencv", seconds_per_iteration(state, start), kHalf);
}
BENCHMARK(BM_LanczosHalf_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LanczosHalf_Vips(benchmark::State &state) {
  threads();
  vips::VImage src = source_vips();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) compute(src.resize(0.5, vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3)));
  report_peer(state, "lanczos_vips", seconds_per_iteration(state, start), kHalf);
}
BENCHMARK(BM_LanczosHalf_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LanczosHalf_Helvin(benchmark::State &state) {
  JXLanczosScaleTransform::classRecord();
  Ref<MRNumber> half = MRNumber::numberWithDouble(0.5);
  const double seconds = render_filter(state, "JXLanczosScaleTransform", kHalf,
                [&](JXFilter *f) { f->setValue_forKey(half.get(), S("inputScale").get()); });
  report_ours(state, "lanczos_", seconds, kHalf, {"opencv", "vips"});
}
BENCHMARK(BM_LanczosHalf_Helvin)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Affine rotation about the centre: p' = c + R (p - c).

void rotation(double m[6]) {
  const double c = kSide / 2.0, cs = std::cos(kAngle), sn = std::sin(kAngle);
  m[0] = cs, m[1] = -sn, m[2] = c - cs * c + sn * c;
  m[3] = sn, m[4] = cs, m[5] = c - sn * c - cs * c;
}

void BM_Rotate_OpenCV(benchmark::State &state) {
  threads();
  cv::Mat src = source_mat(), dst(kSide, kSide, CV_8UC4);
  double f[6];
  rotation(f);
  // OpenCV places pixel centres at integers: the same map, shifted by half a pixel.
  cv::Mat m = (cv::Mat_<double>(2, 3) << f[0], f[1], f[2] + 0.5 * (f[0] + f[1]) - 0.5, f[3], f[4],
               f[5] + 0.5 * (f[3] + f[4]) - 0.5);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    cv::warpAffine(src, dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  report_peer(state, "rotate_opencv", seconds_per_iteration(state, start), kSide);
}
BENCHMARK(BM_Rotate_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate_Helvin(benchmark::State &state) {
  JXAffineTransform::classRecord();
  double m[6];
  rotation(m);
  Ref<MRAffineTransform> turn = MRAffineTransform::transformWithStruct({m[0], m[3], m[1], m[4], m[2], m[5]});
  const double seconds = render_filter(state, "JXAffineTransform", kSide,
                [&](JXFilter *f) { f->setValue_forKey(turn.get(), S("inputTransform").get()); });
  report_ours(state, "rotate_", seconds, kSide, {"opencv"});
}
BENCHMARK(BM_Rotate_Helvin)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
