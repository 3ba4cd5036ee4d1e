// Built-in filters rendered through a bitmap context on the CPU back end,
// against OpenCV and libvips on the same 4096 x 4096 RGBA_8 image:
//
// - JXGaussianBlur at radius (standard deviation) 2, 5, 10 and 50 against
//   OpenCV's GaussianBlur (transparent border) and libvips's gaussblur, at
//   its default minimum amplitude (0.2, which cuts the kernel short) and at
//   one that keeps the kernel as wide as ours (kVipsAccurateAmplitude);
// - JXLanczosScaleTransform at scale 0.5 against libvips's resize
//   (Lanczos-3 kernel, filtering as it shrinks);
// - JXAffineTransform turning the image by 10 degrees about its centre
//   against OpenCV's warpAffine (bilinear, transparent outside). Our image
//   space has y up and the bitmaps' first row at the top, OpenCV's rows
//   run down: OpenCV gets the same turn seen with y down (the other sign of
//   the angle), so that both draw the same picture.
//
// Every side runs on the back end's processor count (fe_system_processor_count,
// JX_CPU_COUNT when set): OpenCV's and libvips's thread counts are set to it.
// The peers of a case run first, and each compares its output with ours
// (output_distance.h: max_diff, mean_diff, pct_over_2, same_output); our
// run reports ours_over_<peer>, our time over the peer's (below 1: we are
// faster), for every peer that made the same picture within the case's
// tolerance, and Mpx/s of the output.

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include "bench/output_distance.h"
#include "bench/peer_threads.h"
#include "bench/vips_memory.h"
#include "bench/peak_memory.h"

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

#include "filters/processing/jx_affine_transform.h"
#include "filters/processing/jx_gaussian_blur.h"
#include "filters/processing/jx_lanczos_scale.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "image/cpu/jit/tap_sum_switch.h"
#include "image/cpu/span_texture_avx2.h"
#include "image/engine/page_cache.h"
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

int32_t threads() { return bench::peer_threads(); }

// Random opaque pixels (premultiplied as they are), the input of every case.
struct Source {
  std::vector<uint8_t> bytes;

  Source() : bytes(size_t(kSide) * kSide * 4) {
    std::mt19937 rng(42);
    for (size_t i = 0; i < bytes.size(); i += 4) {
      const uint32_t v = rng();
      bytes[i] = uint8_t(v), bytes[i + 1] = uint8_t(v >> 8), bytes[i + 2] = uint8_t(v >> 16), bytes[i + 3] = 255;
    }
  }

  // A new image over the bytes (not copied). Every render takes a new one,
  // as an application drawing a new picture would: the engine's texture
  // cache, keyed by the image, then keeps no intermediate of an earlier
  // iteration that the next could take instead of computing it, so each
  // iteration does all the work the peers do.
  Ref<JXImage> image() const {
    Ref<MRData> data = MRData::dataWithBytesNoCopy(const_cast<uint8_t *>(bytes.data()), bytes.size(), false);
    Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
    return JXImage::imageWithBitmapData(data.get(), kSide * 4, DXSizeMake(kSide, kSide), kJXFormatRGBA8,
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

// Our output of each case, rendered once (see our_output).
std::map<std::string, std::vector<uint8_t>> g_our_outputs;

// Records the peer's time for our run's ratio when its output (bytes of
// outputSide x outputSide RGBA_8 pixels) is our picture within the
// tolerance, over the window that leaves `margin` pixels of each edge out.
void report_peer(benchmark::State &state, const std::string &key, double seconds, int outputSide,
                 const std::vector<uint8_t> &ours, const uint8_t *peer, OutputTolerance tolerance, int margin = 0) {
  set_rate(state, outputSide);
  if (ours.empty() || !peer) {
    state.SkipWithError("no output to compare");
    return;
  }
  const OutputDistance d = output_distance(ours.data(), peer, size_t(outputSide) * 4, 4, margin, margin,
                                           outputSide - margin, outputSide - margin);
  if (report_distance(state, d, tolerance)) g_peer_seconds[key] = seconds;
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

using bench::compute;
using bench::vips_bytes;

// Makes the filter over the source and renders its output over the
// target through the CPU back end; false when there is no output.
template <typename Configure>
bool render_once(Target &t, const char *name, Configure configure) {
  MRAutoreleasePool pool;
  Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
  f->setDefaults();
  Ref<JXImage> input = source().image();
  f->setValue_forKey(input.get(), S("inputImage").get());
  configure(f.get());
  auto *out = dynamic_cast<JXImage *>(f->valueForKey(S("outputImage").get()).get());
  if (!out) return false;
  t.context->render(out);
  return true;
}

// Our output of a case (key), rendered once and kept for the peers'
// comparisons, which run before our timed run.
template <typename Configure>
const std::vector<uint8_t> &our_output(const std::string &key, const char *name, int outputSide,
                                       Configure configure) {
  threads();
  std::vector<uint8_t> &bytes = g_our_outputs[key];
  if (bytes.empty()) {
    Target &t = target(outputSide);
    std::fill(t.bytes.begin(), t.bytes.end(), 0);
    if (t.context && render_once(t, name, configure)) bytes = t.bytes;
  }
  return bytes;
}

// Renders the filter's output over the target through the CPU back end;
// the filter is made again each time, as an application would. Answers
// the seconds per iteration.
template <typename Configure>
double render_filter(benchmark::State &state, const char *name, int outputSide, Configure configure) {
  threads();
  Target &t = target(outputSide);
  if (!t.context) {
    state.SkipWithError("no bitmap context");
    return 0;
  }
  const double cpu = process_cpu_seconds();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!render_once(t, name, configure)) {
      state.SkipWithError("no output image");
      break;
    }
  }
  const double seconds = seconds_per_iteration(state, start);
  if (seconds > 0 && state.iterations())
    state.counters["cpus_used"] = (process_cpu_seconds() - cpu) / (seconds * double(state.iterations()));
  return seconds;
}

// ---- Gaussian blur.

// libvips's minimum amplitude at which its kernel is as wide as ours: the
// Gaussian is cut where it falls below this share of its peak.
constexpr double kVipsAccurateAmplitude = 0.001;

std::string blur_key(int64_t sigma) { return "blur" + std::to_string(sigma) + "_"; }

const std::vector<uint8_t> &our_blur(int64_t sigma) {
  JXGaussianBlur::classRecord();
  Ref<MRNumber> radius = MRNumber::numberWithDouble(double(sigma));
  return our_output(blur_key(sigma), "JXGaussianBlur", kSide,
                    [&](JXFilter *f) { f->setValue_forKey(radius.get(), S("inputRadius").get()); });
}

// Blurs of the same image by one standard deviation agree within this:
// the filters promise 2 levels, float and integer arithmetic round apart.
constexpr OutputTolerance kBlurTolerance{0.5, 1.0};

void BM_GaussianBlur_OpenCV(benchmark::State &state) {
  threads();
  const double sigma = double(state.range(0));
  const std::vector<uint8_t> &ours = our_blur(state.range(0));
  cv::Mat src = source_mat(), dst(kSide, kSide, CV_8UC4);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
  const double seconds = seconds_per_iteration(state, start);
  state.counters["peak_extra_MiB"] = peak_resident_mib_above(
      [&] { cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT); });
  report_peer(state, blur_key(state.range(0)) + "opencv", seconds, kSide, ours, dst.data, kBlurTolerance);
}

// Arguments: sigma, and the minimum amplitude in millionths (200000 is
// libvips's default of 0.2). libvips copies the edge pixels outwards where
// we and OpenCV see transparent pixels, so the comparison leaves a band of
// four standard deviations at the edges out.
void BM_GaussianBlur_Vips(benchmark::State &state) {
  threads();
  const double sigma = double(state.range(0)), amplitude = double(state.range(1)) * 1e-6;
  const std::vector<uint8_t> &ours = our_blur(state.range(0));
  vips::VImage src = source_vips(), out;
  // The accurate run also convolves in float, as we do: integer precision
  // rounds the kernel's weights to a few bits.
  const bool accurate = state.range(1) != 200000;
  auto blur = [&] {
    vips::VOption *options = vips::VImage::option()->set("min_ampl", amplitude);
    if (!accurate) return src.gaussblur(sigma, options);
    // Back to 8 bits, rounded to nearest as ours.
    options->set("precision", VIPS_PRECISION_FLOAT);
    return src.gaussblur(sigma, options).rint().cast(VIPS_FORMAT_UCHAR);
  };
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) out = compute(blur());
  const double seconds = seconds_per_iteration(state, start);
  // The memory image libvips computes into is its destination: not counted.
  out = vips::VImage();
  state.counters["peak_extra_MiB"] =
      peak_resident_mib_above([&] { out = compute(blur()); }) - double(kSide) * kSide * 4 / (1024.0 * 1024.0);
  const std::vector<uint8_t> bytes = vips_bytes(out);
  const std::string peer = accurate ? "vips" : "vips_default";
  report_peer(state, blur_key(state.range(0)) + peer, seconds, kSide, ours, bytes.empty() ? nullptr : bytes.data(),
              kBlurTolerance, int(std::ceil(4 * sigma)));
}

// Arguments: sigma, and the form: 0 the span fetch's SSE loops and
// generated code's attribute buffers, 1 the fetch's AVX2 loops (where the
// processor has AVX2) and the buffers, 2 the AVX2 loops and generated
// code's fused tap sums (the default). Run in that order; form 1 reports
// ours_over_sse_fetch, its time over form 0's, and form 2 also
// ours_over_unfused, its time over form 1's. The forms draw the same bytes.
void BM_GaussianBlur_Helvin(benchmark::State &state) {
  JXGaussianBlur::classRecord();
  const int64_t form = state.range(1);
  const bool wide = form != 0, fused = form == 2;
  if (fe_span_set_wide_enabled(wide) != wide || fe_jit_set_tap_sums_enabled(fused) != fused) {
    fe_span_set_wide_enabled(true);
    fe_jit_set_tap_sums_enabled(true);
    state.SkipWithError("the processor has no AVX2");
    return;
  }
  Ref<MRNumber> radius = MRNumber::numberWithDouble(double(state.range(0)));
  const double seconds = render_filter(state, "JXGaussianBlur", kSide,
                [&](JXFilter *f) { f->setValue_forKey(radius.get(), S("inputRadius").get()); });
  // One more render from empty caches: the highest resident memory above
  // the source and destination while it runs and what it leaves cached.
  if (fused) {
    Target &t = target(kSide);
    t.context->clearCaches();
    state.counters["peak_extra_MiB"] = peak_resident_mib_above([&] {
      render_once(t, "JXGaussianBlur", [&](JXFilter *f) { f->setValue_forKey(radius.get(), S("inputRadius").get()); });
    });
    // Of which the engine's page cache holds, after the render, the freed
    // pixel blocks it keeps for reuse.
    fe_vm_entry entries[4];
    uint32_t replacement = 0;
    fe_vm_cache_state(entries, &replacement);
    double held = 0;
    for (const fe_vm_entry &e : entries) held += double(e.size);
    state.counters["page_cache_MiB"] = held / (1024.0 * 1024.0);
  }
  fe_span_set_wide_enabled(true);
  fe_jit_set_tap_sums_enabled(true);
  const std::string key = blur_key(state.range(0));
  if (form == 0) {
    g_peer_seconds[key + "sse_fetch"] = seconds;
    report_ours(state, key, seconds, kSide, {"opencv", "vips", "vips_default"});
    return;
  }
  if (form == 1) {
    g_peer_seconds[key + "unfused"] = seconds;
    report_ours(state, key, seconds, kSide, {"opencv", "vips", "vips_default", "sse_fetch"});
    return;
  }
  report_ours(state, key, seconds, kSide, {"opencv", "vips", "vips_default", "sse_fetch", "unfused"});
}

// Each radius runs its peers, then ours.
void register_blurs() {
  for (int sigma : {2, 5, 10, 50}) {
    benchmark::RegisterBenchmark("BM_GaussianBlur_OpenCV", BM_GaussianBlur_OpenCV)
        ->Arg(sigma)->Unit(benchmark::kMillisecond)->UseRealTime();
    for (int amplitude : {200000, int(kVipsAccurateAmplitude * 1e6)})
      benchmark::RegisterBenchmark("BM_GaussianBlur_Vips", BM_GaussianBlur_Vips)
          ->Args({sigma, amplitude})->Unit(benchmark::kMillisecond)->UseRealTime();
    for (int form : {0, 1, 2})
      benchmark::RegisterBenchmark("BM_GaussianBlur_Helvin", BM_GaussianBlur_Helvin)
          ->Args({sigma, form})->Unit(benchmark::kMillisecond)->UseRealTime();
  }
}
const int g_blurs_registered = (register_blurs(), 0);

// ---- Lanczos halving, against libvips's resize, which filters as it
// shrinks (OpenCV's INTER_LANCZOS4 does not: it samples the kernel at the
// source's spacing, so a halving aliases).

constexpr int kHalf = kSide / 2;

const std::vector<uint8_t> &our_half() {
  JXLanczosScaleTransform::classRecord();
  Ref<MRNumber> half = MRNumber::numberWithDouble(0.5);
  return our_output("lanczos_", "JXLanczosScaleTransform", kHalf,
                    [&](JXFilter *f) { f->setValue_forKey(half.get(), S("inputScale").get()); });
}

void BM_LanczosHalf_Vips(benchmark::State &state) {
  threads();
  const std::vector<uint8_t> &ours = our_half();
  vips::VImage src = source_vips(), out;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) out = compute(src.resize(0.5, vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3)));
  const double seconds = seconds_per_iteration(state, start);
  const std::vector<uint8_t> bytes = vips_bytes(out);
  // The edges: libvips extends the source by copying, we see transparent pixels.
  report_peer(state, "lanczos_vips", seconds, kHalf, ours, bytes.size() == ours.size() ? bytes.data() : nullptr,
              {1.0, 5.0}, 4);
}
BENCHMARK(BM_LanczosHalf_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LanczosHalf_Helvin(benchmark::State &state) {
  JXLanczosScaleTransform::classRecord();
  Ref<MRNumber> half = MRNumber::numberWithDouble(0.5);
  const double seconds = render_filter(state, "JXLanczosScaleTransform", kHalf,
                [&](JXFilter *f) { f->setValue_forKey(half.get(), S("inputScale").get()); });
  report_ours(state, "lanczos_", seconds, kHalf, {"vips"});
}
BENCHMARK(BM_LanczosHalf_Helvin)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Affine rotation about the centre: p' = c + R (p - c), in our image
// space (y up).

void rotation(double m[6], double angle) {
  const double c = kSide / 2.0, cs = std::cos(angle), sn = std::sin(angle);
  m[0] = cs, m[1] = -sn, m[2] = c - cs * c + sn * c;
  m[3] = sn, m[4] = cs, m[5] = c - sn * c - cs * c;
}

const std::vector<uint8_t> &our_rotation() {
  JXAffineTransform::classRecord();
  double m[6];
  rotation(m, kAngle);
  Ref<MRAffineTransform> turn = MRAffineTransform::transformWithStruct({m[0], m[3], m[1], m[4], m[2], m[5]});
  return our_output("rotate_", "JXAffineTransform", kSide,
                    [&](JXFilter *f) { f->setValue_forKey(turn.get(), S("inputTransform").get()); });
}

void BM_Rotate_OpenCV(benchmark::State &state) {
  threads();
  const std::vector<uint8_t> &ours = our_rotation();
  cv::Mat src = source_mat(), dst(kSide, kSide, CV_8UC4);
  // Rows run down in OpenCV: our turn seen with y down is the turn by the
  // opposite angle about the same centre.
  double f[6];
  rotation(f, -kAngle);
  // OpenCV places pixel centres at integers: the same map, shifted by half a pixel.
  cv::Mat m = (cv::Mat_<double>(2, 3) << f[0], f[1], f[2] + 0.5 * (f[0] + f[1]) - 0.5, f[3], f[4],
               f[5] + 0.5 * (f[3] + f[4]) - 0.5);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    cv::warpAffine(src, dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  // OpenCV moves every sample to a grid of 1/32 pixel: over random pixels a
  // few values in a hundred lie more than 2 levels from ours.
  report_peer(state, "rotate_opencv", seconds_per_iteration(state, start), kSide, ours, dst.data, {1.0, 5.0});
}
BENCHMARK(BM_Rotate_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate_Helvin(benchmark::State &state) {
  JXAffineTransform::classRecord();
  double m[6];
  rotation(m, kAngle);
  Ref<MRAffineTransform> turn = MRAffineTransform::transformWithStruct({m[0], m[3], m[1], m[4], m[2], m[5]});
  const double seconds = render_filter(state, "JXAffineTransform", kSide,
                [&](JXFilter *f) { f->setValue_forKey(turn.get(), S("inputTransform").get()); });
  report_ours(state, "rotate_", seconds, kSide, {"opencv"});
}
BENCHMARK(BM_Rotate_Helvin)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
