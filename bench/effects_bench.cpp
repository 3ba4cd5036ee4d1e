// Distortions rendered through a bitmap context on the CPU back end,
// against OpenCV's remap (bilinear, transparent outside) and libvips's
// mapim (bilinear) on the same 4096 x 4096 RGBA_8 image, each peer given
// the same map of source positions, built before its timing:
//
// - JXTwirlDistortion about the image's centre, radius 1500, angle π;
// - JXDisplacementDistortion with a smooth displacement image, scale 50.
//
// We compute each source position in registers; the peers read an 8-byte
// map entry per pixel. Every side runs on the back end's processor count
// (fe_system_processor_count, JX_CPU_COUNT when set). Each peer's picture
// is compared with ours (output_distance.h); our run reports
// ours_over_<peer>, our time over the peer's (below 1: we are faster), for
// every peer that made the same picture, and Mpx/s of the output.
//
// The transitions, over two 4096 x 4096 RGBA_8 images of random opaque
// pixels:
//
// - JXDissolveTransition at 0.5 against OpenCV's addWeighted (0.5 of each),
//   the same operation, and against the memory roofline of this machine:
//   the same bytes (two images read, one written) averaged by a plain loop
//   over bands of rows on the same threads, which does no more than the
//   memory traffic asks. Our run reports pct_of_roofline (the roofline's
//   time over ours, in percent) and GB/s of that traffic; it runs with the
//   generated code's own loop (/0) and with its fused texel mix (/1, the
//   default, reporting ours_over_unfused);
// - JXPageCurlTransition and JXRippleTransition halfway through, Mpx/s only
//   (no peer draws them).

#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <vips/vips8>

#include "bench/output_distance.h"
#include "bench/peer_threads.h"
#include "filters/effects/jx_displacement_distortions.h"
#include "filters/effects/jx_dissolve_sweep_transitions.h"
#include "filters/effects/jx_page_curl_ripple_transitions.h"
#include "filters/effects/jx_swirl_distortions.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "image/cpu/jit/chunk_sampler.h"
#include "image/cpu/jit/texel_mix_switch.h"
#include "image/engine/system_queries.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "bench/bench_timing.h"

namespace {

constexpr int kSide = 4096;
constexpr double kTwirlRadius = 1500, kTwirlAngle = 3.14159265358979323846, kDisplacementScale = 50;

Ref<MRString> S(const char *text) { return MRString::stringWithUTF8String(text); }

int32_t effectThreads() { return bench::peer_threads(); }

// An opaque RGBA_8 picture whose numbers are used as they are.
struct Picture {
  std::vector<uint8_t> bytes;

  template <typename Fill>
  explicit Picture(Fill fill) : bytes(size_t(kSide) * kSide * 4) {
    for (int row = 0; row < kSide; row++)
      for (int col = 0; col < kSide; col++) fill(col, row, &bytes[(size_t(row) * kSide + col) * 4]);
  }

  // A new image over the bytes (not copied) for every render, as an
  // application drawing a new picture would: the engine's texture cache,
  // keyed by the image, keeps nothing of an earlier iteration.
  Ref<JXImage> image() const {
    Ref<MRData> data = MRData::dataWithBytesNoCopy(const_cast<uint8_t *>(bytes.data()), bytes.size(), false);
    Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
    return JXImage::imageWithBitmapData(data.get(), kSide * 4, DXSizeMake(kSide, kSide), kJXFormatRGBA8,
                                        unmatched.get());
  }
};

// Random opaque pixels, the input of both cases.
Picture &effectSource() {
  static Picture *p = new Picture([](int col, int row, uint8_t *px) {
    const uint32_t v = uint32_t(col) * 2654435761u ^ uint32_t(row) * 2246822519u;
    const uint32_t h = (v ^ (v >> 15)) * 2246822519u;
    px[0] = uint8_t(h), px[1] = uint8_t(h >> 8), px[2] = uint8_t(h >> 16), px[3] = 255;
  });
  return *p;
}

// Other random opaque pixels, the transitions' target.
Picture &targetPicture() {
  static Picture *p = new Picture([](int col, int row, uint8_t *px) {
    const uint32_t v = uint32_t(col) * 2246822519u ^ uint32_t(row) * 3266489917u;
    const uint32_t h = (v ^ (v >> 13)) * 2654435761u;
    px[0] = uint8_t(h >> 3), px[1] = uint8_t(h >> 11), px[2] = uint8_t(h >> 19), px[3] = 255;
  });
  return *p;
}

// A horizontal strip of highlights, the page curl's and the ripple's
// shading image.
Picture &shadingPicture() {
  static Picture *p = new Picture([](int col, int, uint8_t *px) {
    const uint8_t v = uint8_t(std::lround(127.5 + 127.5 * std::sin(col / 300.0)));
    px[0] = px[1] = px[2] = v, px[3] = 255;
  });
  return *p;
}

// A smooth opaque displacement picture: red and green waves.
Picture &displacementPicture() {
  static Picture *p = new Picture([](int col, int row, uint8_t *px) {
    px[0] = uint8_t(std::lround(127.5 + 127.5 * std::sin(row / 97.0)));
    px[1] = uint8_t(std::lround(127.5 + 127.5 * std::cos(col / 131.0)));
    px[2] = 0, px[3] = 255;
  });
  return *p;
}

struct EffectTarget {
  std::vector<uint8_t> bytes;
  Ref<JXBitmapContext> context;
  EffectTarget() : bytes(size_t(kSide) * kSide * 4) {
    Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
        {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
    context = JXBitmapContext::contextWithBitmap(bytes.data(), kSide * 4, DXRectMake(0, 0, kSide, kSide),
                                                 kJXFormatRGBA8, plain.get());
  }
};

EffectTarget &effectTarget() {
  static EffectTarget *t = new EffectTarget();
  return *t;
}

// The source point of each case in our image space (y up, pixel centres at
// halves), the same map our kernels compute.
void twirlSource(double x, double y, double *sx, double *sy) {
  const double c = kSide / 2.0, dx = x - c, dy = y - c, t = std::hypot(dx, dy) / kTwirlRadius;
  double theta = 0;
  if (t < 1) {
    const double s = 1 - t;
    theta = s * s * (3 - 2 * s) * kTwirlAngle;
  }
  *sx = c + std::cos(theta) * dx + std::sin(theta) * dy;
  *sy = c + std::cos(theta) * dy - std::sin(theta) * dx;
}

void displacementSource(double x, double y, double *sx, double *sy) {
  const int col = int(x), row = kSide - 1 - int(y);
  const uint8_t *d = &displacementPicture().bytes[(size_t(row) * kSide + col) * 4];
  *sx = x + (d[0] / 255.0 - d[3] / 510.0) * kDisplacementScale;
  *sy = y + (d[1] / 255.0 - d[3] / 510.0) * kDisplacementScale;
}

// The peers' map: for each output pixel (rows down, centres at whole
// numbers) the source column and row in the same convention.
struct PeerMap {
  cv::Mat x, y;           // CV_32FC1 each, for remap
  std::vector<float> xy;  // interleaved, for mapim
};

template <typename Source>
PeerMap peerMap(Source source) {
  PeerMap m{cv::Mat(kSide, kSide, CV_32FC1), cv::Mat(kSide, kSide, CV_32FC1),
            std::vector<float>(size_t(kSide) * kSide * 2)};
  for (int row = 0; row < kSide; row++)
    for (int col = 0; col < kSide; col++) {
      double sx = 0, sy = 0;
      source(col + 0.5, kSide - row - 0.5, &sx, &sy);
      const float u = float(sx - 0.5), v = float(kSide - sy - 0.5);
      m.x.at<float>(row, col) = u, m.y.at<float>(row, col) = v;
      m.xy[(size_t(row) * kSide + col) * 2] = u, m.xy[(size_t(row) * kSide + col) * 2 + 1] = v;
    }
  return m;
}

const PeerMap &twirlMap() {
  static PeerMap *m = new PeerMap(peerMap(twirlSource));
  return *m;
}

const PeerMap &displacementMap() {
  static PeerMap *m = new PeerMap(peerMap(displacementSource));
  return *m;
}

// The filter of a case over the source, its inputs set.
bool renderCase(const char *name) {
  MRAutoreleasePool pool;
  Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
  if (!f) return false;
  f->setDefaults();
  f->setValue_forKey(effectSource().image().get(), S("inputImage").get());
  const std::string n(name);
  if (n == "JXDissolveTransition" || n == "JXPageCurlTransition" || n == "JXRippleTransition") {
    f->setValue_forKey(targetPicture().image().get(), S("inputTargetImage").get());
    f->setValue_forKey(MRNumber::numberWithDouble(0.5).get(), S("inputTime").get());
    if (n != "JXDissolveTransition") {
      f->setValue_forKey(shadingPicture().image().get(), S("inputShadingImage").get());
      f->setValue_forKey(JXVector::vectorWithX(0, 0, kSide, kSide).get(), S("inputExtent").get());
    }
    if (n == "JXPageCurlTransition") {
      f->setValue_forKey(targetPicture().image().get(), S("inputBacksideImage").get());
      f->setValue_forKey(MRNumber::numberWithDouble(0.4).get(), S("inputAngle").get());
      f->setValue_forKey(MRNumber::numberWithDouble(300).get(), S("inputRadius").get());
    }
    if (n == "JXRippleTransition") {
      f->setValue_forKey(JXVector::vectorWithX(kSide / 2.0, kSide / 2.0).get(), S("inputCenter").get());
      f->setValue_forKey(MRNumber::numberWithDouble(400).get(), S("inputWidth").get());
    }
  } else if (n == "JXTwirlDistortion") {
    f->setValue_forKey(JXVector::vectorWithX(kSide / 2.0, kSide / 2.0).get(), S("inputCenter").get());
    f->setValue_forKey(MRNumber::numberWithDouble(kTwirlRadius).get(), S("inputRadius").get());
    f->setValue_forKey(MRNumber::numberWithDouble(kTwirlAngle).get(), S("inputAngle").get());
  } else {
    f->setValue_forKey(displacementPicture().image().get(), S("inputDisplacementImage").get());
    f->setValue_forKey(MRNumber::numberWithDouble(kDisplacementScale).get(), S("inputScale").get());
  }
  auto *out = dynamic_cast<JXImage *>(f->valueForKey(S("outputImage").get()).get());
  if (!out || !effectTarget().context) return false;
  effectTarget().context->render(out);
  return true;
}

std::map<std::string, std::vector<uint8_t>> g_ours;
std::map<std::string, double> g_peer;

const std::vector<uint8_t> &ours(const char *name) {
  effectThreads();
  JXTwirlDistortion::classRecord();
  JXDisplacementDistortion::classRecord();
  JXDissolveTransition::classRecord();
  JXPageCurlTransition::classRecord();
  JXRippleTransition::classRecord();
  std::vector<uint8_t> &bytes = g_ours[name];
  if (bytes.empty()) {
    std::fill(effectTarget().bytes.begin(), effectTarget().bytes.end(), 0);
    if (renderCase(name)) bytes = effectTarget().bytes;
  }
  return bytes;
}

void rate(benchmark::State &state) {
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = effectThreads();
}

// Bilinear samples on a grid of 1/32 pixel (OpenCV) or 1/256 (libvips)
// over random pixels: a few values in a hundred lie more than 2 levels
// from ours, as in the affine turn's comparison.
constexpr OutputTolerance kMapTolerance{1.0, 5.0};

void comparePeer(benchmark::State &state, const std::string &key, double seconds, const char *name,
                 const uint8_t *peer) {
  rate(state);
  const std::vector<uint8_t> &mine = ours(name);
  if (mine.empty() || !peer) {
    state.SkipWithError("no output to compare");
    return;
  }
  const OutputDistance d = output_distance(mine.data(), peer, size_t(kSide) * 4, 4, 0, 0, kSide, kSide);
  if (report_distance(state, d, kMapTolerance)) g_peer[key] = seconds;
}

void remapPeer(benchmark::State &state, const char *name, const PeerMap &map) {
  effectThreads();
  ours(name);
  cv::Mat src(kSide, kSide, CV_8UC4, effectSource().bytes.data()), dst(kSide, kSide, CV_8UC4);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) cv::remap(src, dst, map.x, map.y, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  comparePeer(state, std::string(name) + "opencv", bench::per_iteration(state, start), name, dst.data);
}

void mapimPeer(benchmark::State &state, const char *name, const PeerMap &map) {
  effectThreads();
  ours(name);
  vips::VImage src = vips::VImage::new_from_memory(effectSource().bytes.data(), effectSource().bytes.size(), kSide,
                                                   kSide, 4, VIPS_FORMAT_UCHAR);
  vips::VImage index = vips::VImage::new_from_memory(const_cast<float *>(map.xy.data()), map.xy.size() * sizeof(float),
                                                     kSide, kSide, 2, VIPS_FORMAT_FLOAT);
  vips::VImage out;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    vips::VImage memory = vips::VImage::new_memory();
    src.mapim(index, vips::VImage::option()->set("interpolate", vips::VInterpolate::new_from_name("bilinear")))
        .write(memory);
    out = memory;
  }
  const double seconds = bench::per_iteration(state, start);
  size_t size = 0;
  void *data = out.get_image() ? vips_image_write_to_memory(out.get_image(), &size) : nullptr;
  std::vector<uint8_t> bytes;
  if (data && size == size_t(kSide) * kSide * 4)
    bytes.assign(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
  if (data) g_free(data);
  comparePeer(state, std::string(name) + "vips", seconds, name, bytes.empty() ? nullptr : bytes.data());
}

// Our time per iteration (0 without an output).
double oursTimed(benchmark::State &state, const char *name) {
  ours(name);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!renderCase(name)) {
      state.SkipWithError("no output image");
      return 0;
    }
  const double seconds = bench::per_iteration(state, start);
  rate(state);
  for (const char *peer : {"opencv", "vips"}) {
    auto it = g_peer.find(std::string(name) + peer);
    if (it != g_peer.end() && it->second > 0) state.counters[std::string("ours_over_") + peer] = seconds / it->second;
  }
  return seconds;
}

// The dissolve's traffic: two images read and one written.
constexpr double kDissolveBytes = 3.0 * kSide * kSide * 4;

void BM_Dissolve_OpenCV(benchmark::State &state) {
  effectThreads();
  const char *name = "JXDissolveTransition";
  ours(name);
  cv::Mat a(kSide, kSide, CV_8UC4, effectSource().bytes.data()), b(kSide, kSide, CV_8UC4, targetPicture().bytes.data());
  cv::Mat dst(kSide, kSide, CV_8UC4);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) cv::addWeighted(b, 0.5, a, 0.5, 0, dst);
  comparePeer(state, std::string(name) + "opencv", bench::per_iteration(state, start), name, dst.data);
  // The dissolve's blend rounds once, as addWeighted does: within a level.
  state.counters["GB/s"] = benchmark::Counter(kDissolveBytes * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

// The same traffic with nothing else: the bytes of both images averaged by
// a plain loop, one band of rows a thread.
void BM_Dissolve_Roofline(benchmark::State &state) {
  const int32_t threads = effectThreads();
  const uint8_t *a = effectSource().bytes.data(), *b = targetPicture().bytes.data();
  std::vector<uint8_t> dst(size_t(kSide) * kSide * 4);
  uint8_t *d = dst.data();
  auto band = [&](int32_t k) {
    const size_t begin = size_t(kSide) * 4 * (size_t(kSide) * k / threads);
    const size_t end = size_t(kSide) * 4 * (size_t(kSide) * (k + 1) / threads);
    for (size_t i = begin; i < end; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), _mm_avg_epu8(x, y));
    }
  };
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::vector<std::thread> workers;
    for (int32_t k = 1; k < threads; k++) workers.emplace_back(band, k);
    band(0);
    for (std::thread &w : workers) w.join();
    benchmark::DoNotOptimize(d);
  }
  g_peer["JXDissolveTransitionroofline"] = bench::per_iteration(state, start);
  rate(state);
  state.counters["GB/s"] = benchmark::Counter(kDissolveBytes * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

// Ours with the generated code's own loop (/0) and with its fused texel
// mix (/1, the default), which reports its time over /0's; /0 checks that
// it draws the same bytes.
void BM_Dissolve_Helvin(benchmark::State &state) {
  const char *name = "JXDissolveTransition";
  const bool fused = state.range(0) != 0;
  fe_jit_set_texel_mixes_enabled(fused);
  const double seconds = oursTimed(state, name);
  fe_jit_set_texel_mixes_enabled(true);
  state.counters["GB/s"] = benchmark::Counter(kDissolveBytes * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
  auto roof = g_peer.find("JXDissolveTransitionroofline");
  if (roof != g_peer.end() && seconds > 0) state.counters["pct_of_roofline"] = 100 * roof->second / seconds;
  if (!fused) {
    state.counters["same_as_fused"] = effectTarget().bytes == ours(name);
    g_peer["JXDissolveTransitionunfused"] = seconds;
    return;
  }
  auto unfused = g_peer.find("JXDissolveTransitionunfused");
  if (unfused != g_peer.end() && unfused->second > 0) state.counters["ours_over_unfused"] = seconds / unfused->second;
}

void BM_PageCurl_Helvin(benchmark::State &state) { oursTimed(state, "JXPageCurlTransition"); }
void BM_Ripple_Helvin(benchmark::State &state) { oursTimed(state, "JXRippleTransition"); }

void BM_Twirl_OpenCV(benchmark::State &state) { remapPeer(state, "JXTwirlDistortion", twirlMap()); }
void BM_Twirl_Vips(benchmark::State &state) { mapimPeer(state, "JXTwirlDistortion", twirlMap()); }
// Arguments: the form of the generated code's last read, 0 its group loop,
// 1 the chunk sampler (the default where the processor has AVX2); form 1
// reports ours_over_group_loop, its time over form 0's of the same run.
// Both forms draw the same bytes.
void formTimed(benchmark::State &state, const char *name) {
  const bool chunk = state.range(0) != 0;
  if (fe_jit_set_chunk_sampling_enabled(chunk) != chunk) {
    fe_jit_set_chunk_sampling_enabled(true);
    state.SkipWithError("the processor has no AVX2");
    return;
  }
  const double seconds = oursTimed(state, name);
  fe_jit_set_chunk_sampling_enabled(true);
  const std::string key = std::string(name) + "group_loop";
  if (!chunk) {
    g_peer[key] = seconds;
  } else if (auto it = g_peer.find(key); it != g_peer.end() && it->second > 0) {
    state.counters["ours_over_group_loop"] = seconds / it->second;
  }
}

void BM_Twirl_Helvin(benchmark::State &state) { formTimed(state, "JXTwirlDistortion"); }
void BM_Displacement_OpenCV(benchmark::State &state) {
  remapPeer(state, "JXDisplacementDistortion", displacementMap());
}
void BM_Displacement_Vips(benchmark::State &state) { mapimPeer(state, "JXDisplacementDistortion", displacementMap()); }
void BM_Displacement_Helvin(benchmark::State &state) { formTimed(state, "JXDisplacementDistortion"); }
BENCHMARK(BM_Twirl_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Twirl_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Twirl_Helvin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Displacement_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Displacement_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Displacement_Helvin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dissolve_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dissolve_Roofline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dissolve_Helvin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageCurl_Helvin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ripple_Helvin)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
