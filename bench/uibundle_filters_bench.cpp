// The UI-element generator filters against their peers.
//
// JXAdvancedHeightFieldFromMask of radius 10 (edge clamp on, as the bundles
// make it) over a 2048 x 2048 rounded-rectangle mask, rendered in 32-bit
// float through a bitmap context whose working format is float too, against
// the same chain in OpenCV (GaussianBlur at the radii 10, 3.12, 0.97344 and
// 0.30371329, each result multiplied back onto the mask, edges replicated
// as the clamp extends them) and in libvips (gaussblur in float precision,
// multiply). The mask is opaque grey, so the height is any colour channel
// of ours; the peers run the chain on one float channel (/1) and on four
// (/4, the work our RGBA pixels do). The peers run first and compare their
// heights with ours (counters max_diff and mean_diff in height units, the
// same output within the tolerances below); our run reports
// ours_over_<peer> against each that made the same field. Every side runs
// on the engine's processor count.

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <chrono>
#include <cmath>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench/output_distance.h"
#include "bench/peer_threads.h"
#include "bench/vips_memory.h"
#include "helvin/JXContextOptions.h"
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
#include "uibundle/filters/generator_filters.h"

namespace {

constexpr int kSide = 2048;
// The same field: a mean difference within 1e-3 and none above 2e-3 (our
// blur's reductions and upsampling leave up to about 1.6e-3 at the mask's
// edge against a direct convolution).
constexpr double kMeanTolerance = 1e-3, kMaxTolerance = 2e-3;

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// The standard deviations the peers blur with: the chain's radii (10, then
// each times 0.312 in single precision while at least 0.3) as JXGaussianBlur
// reads them, a Gaussian of the radius integrated over each pixel, which is
// variance radius² + 1/12 (filters/processing/gaussian_blur_plan.h). A
// peer's point-sampled Gaussian of the radius itself is narrower: at
// radius 0.304 it moves a sharp edge by up to 0.06 more.
std::vector<double> radii() {
  std::vector<double> out;
  for (float r = 10; static_cast<double>(r) >= 0.3; r = static_cast<float>(0.312 * r))
    out.push_back(std::sqrt(double(r) * r + 1.0 / 12));
  return out;
}

// A rounded rectangle (corner radius 300) inset by 256 from every edge,
// antialiased over one pixel: white inside, black outside, opaque.
struct Mask {
  std::vector<uint8_t> bytes;  // RGBA_8
  std::vector<float> values;   // the same grey as floats
  Mask() : bytes(size_t(kSide) * kSide * 4), values(size_t(kSide) * kSide) {
    const double lo = 256, hi = kSide - 256, radius = 300;
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++) {
        const double px = x + 0.5, py = y + 0.5;
        const double qx = std::max(std::max(lo + radius - px, px - (hi - radius)), 0.0);
        const double qy = std::max(std::max(lo + radius - py, py - (hi - radius)), 0.0);
        const double inside = std::min(std::max(lo - px, px - hi), std::max(lo - py, py - hi));
        const double d = (qx > 0 || qy > 0) ? std::hypot(qx, qy) - radius : inside;
        const double v = std::min(std::max(0.5 - d, 0.0), 1.0);
        const uint8_t b = static_cast<uint8_t>(std::lround(v * 255));
        const size_t i = size_t(y) * kSide + x;
        bytes[i * 4] = bytes[i * 4 + 1] = bytes[i * 4 + 2] = b;
        bytes[i * 4 + 3] = 255;
        values[i] = b / 255.0f;
      }
  }
  // A new image over the bytes each time, so that no cached pass of an
  // earlier iteration answers for this one.
  Ref<JXImage> image() const {
    Ref<MRData> data = MRData::dataWithBytesNoCopy(const_cast<uint8_t*>(bytes.data()), bytes.size(), false);
    Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
    return JXImage::imageWithBitmapData(data.get(), kSide * 4, DXSizeMake(kSide, kSide), kJXFormatRGBA8,
                                        unmatched.get());
  }
};

const Mask& mask() {
  static const Mask* m = new Mask();
  return *m;
}

struct Target {
  std::vector<float> values = std::vector<float>(size_t(kSide) * kSide * 4);
  Ref<JXBitmapContext> context;
  Target() {
    Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
        {{S(kJXContextOutputColorSpace).get(), MRNull::null()},
         {S(kJXContextWorkingColorSpace).get(), MRNull::null()},
         {S(kJXContextWorkingFormat).get(), MRNumber::numberWithInt(kJXFormatRGBAf).get()}});
    context = JXBitmapContext::contextWithBitmap(values.data(), kSide * 16, DXRectMake(0, 0, kSide, kSide),
                                                 kJXFormatRGBAf, options.get());
  }
};

Target& target() {
  static Target* t = new Target();
  return *t;
}

bool renderOurs() {
  MRAutoreleasePool pool;
  Ref<JXImage> input = mask().image();
  Ref<MRNumber> radius = MRNumber::numberWithFloat(10), yes = MRNumber::numberWithBool(true);
  Ref<JXImage> out = generator_filters::outputOfFilter(
      "JXAdvancedHeightFieldFromMask", {{"inputImage", input.get()}, {"inputRadius", radius.get()},
                                        {"inputEdgeClamp", yes.get()}});
  if (!out || !target().context) return false;
  target().context->render(out.get());
  return true;
}

// Our height field (the red channel, rows top first), rendered once.
const std::vector<float>& ours() {
  static std::vector<float> heights;
  if (heights.empty() && renderOurs()) {
    heights.resize(size_t(kSide) * kSide);
    for (size_t i = 0; i < heights.size(); i++) heights[i] = target().values[i * 4];
  }
  return heights;
}

std::map<std::string, double> g_peer_seconds;

double secondsPerIteration(benchmark::State& state, std::chrono::steady_clock::time_point start) {
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return state.iterations() ? total / double(state.iterations()) : 0;
}

// Compares a peer's heights (channel 0 of pixels `stride` floats apart)
// with ours and keeps its time when they agree.
void reportPeer(benchmark::State& state, const std::string& peer, double seconds, const float* heights, int stride) {
  const std::vector<float>& mine = ours();
  state.counters["threads"] = bench::peer_threads();
  if (mine.empty() || heights == nullptr) {
    state.SkipWithError("no output to compare");
    return;
  }
  double worst = 0, sum = 0;
  for (size_t i = 0; i < mine.size(); i++) {
    const double d = std::fabs(double(mine[i]) - heights[i * stride]);
    worst = std::max(worst, d);
    sum += d;
  }
  state.counters["max_diff"] = worst;
  state.counters["mean_diff"] = sum / double(mine.size());
  const bool same = sum / double(mine.size()) <= kMeanTolerance && worst <= kMaxTolerance;
  state.counters["same_output"] = same ? 1 : 0;
  if (same) g_peer_seconds[peer] = seconds;
}

void BM_HeightField_OpenCV(benchmark::State& state) {
  const int channels = int(state.range(0));
  bench::peer_threads();
  cv::Mat one(kSide, kSide, CV_32FC1, const_cast<float*>(mask().values.data()));
  cv::Mat clamped;
  if (channels == 1) {
    clamped = one;
  } else {
    cv::Mat planes[4] = {one, one, one, one};
    cv::merge(planes, 4, clamped);
  }
  cv::Mat field, blurred;
  const std::vector<double> sigmas = radii();
  auto chain = [&] {
    field = clamped.clone();
    for (double sigma : sigmas) {
      cv::GaussianBlur(field, blurred, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
      cv::multiply(clamped, blurred, field);
    }
  };
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) chain();
  reportPeer(state, "opencv_c" + std::to_string(channels), secondsPerIteration(state, start),
             reinterpret_cast<const float*>(field.data), channels);
}

void BM_HeightField_Vips(benchmark::State& state) {
  const int channels = int(state.range(0));
  bench::peer_threads();
  vips::VImage one = vips::VImage::new_from_memory(const_cast<float*>(mask().values.data()),
                                                   mask().values.size() * sizeof(float), kSide, kSide, 1,
                                                   VIPS_FORMAT_FLOAT);
  vips::VImage clamped = channels == 1 ? one : vips::VImage::bandjoin(std::vector<vips::VImage>{one, one, one, one});
  const std::vector<double> sigmas = radii();
  vips::VImage field;
  auto chain = [&] {
    vips::VImage running = clamped;
    for (double sigma : sigmas)
      running = clamped.multiply(running.gaussblur(
          sigma, vips::VImage::option()->set("precision", VIPS_PRECISION_FLOAT)->set("min_ampl", 0.001)));
    return bench::compute(running);
  };
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) field = chain();
  const double seconds = secondsPerIteration(state, start);
  size_t size = 0;
  const float* heights = field.is_null() ? nullptr : static_cast<const float*>(field.write_to_memory(&size));
  reportPeer(state, "vips_c" + std::to_string(channels), seconds, heights, channels);
  g_free(const_cast<float*>(heights));
}

void BM_HeightField_Helvin(benchmark::State& state) {
  ours();
  const double cpu = process_cpu_seconds();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!renderOurs()) {
      state.SkipWithError("no output image");
      return;
    }
  }
  const double seconds = secondsPerIteration(state, start);
  if (seconds > 0) state.counters["cpus_used"] = (process_cpu_seconds() - cpu) / (seconds * double(state.iterations()));
  state.counters["threads"] = bench::peer_threads();
  for (const auto& [peer, peerSeconds] : g_peer_seconds)
    if (peerSeconds > 0) state.counters["ours_over_" + peer] = seconds / peerSeconds;
}

}  // namespace

BENCHMARK(BM_HeightField_OpenCV)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeightField_Vips)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeightField_Helvin)->Unit(benchmark::kMillisecond)->UseRealTime();
