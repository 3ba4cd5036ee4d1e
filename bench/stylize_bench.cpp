// Stylize filters rendered through a bitmap context on the CPU back end
// against their peers, on 4096 x 4096 RGBA_8 pictures, every side on the
// back end's processor count (peer_threads.h):
//
// - JXScharrMagnitude against OpenCV's Scharr (x and y, 32-bit float) and
//   magnitude, brought back to 8 bits;
// - JXEdges against libvips's sobel;
// - JXBloom, radius 10, against OpenCV's GaussianBlur (sigma 10) and
//   addWeighted (1 of each);
// - JXDistanceFieldFromMask, maximum 10, against OpenCV's distanceTransform
//   (L2, 5 x 5 mask), over a mask of discs with a wide empty margin.
//
// The colour cases run over a smooth opaque picture (waves of colour), so
// that the gradients stay inside the 8-bit range. Each peer's picture is
// compared with ours away from the image's border (where the sides treat
// the outside differently) and, for the distance field, in distance units
// (a peer value within 0.5 of ours counts as the same); our run reports
// ours_over_<peer> (below 1: we are faster) and Mpx/s.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>
#include <vips/vips8>

#include "bench/output_distance.h"
#include "bench/peer_threads.h"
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

constexpr int kSide = 4096, kMargin = 32;

Ref<MRString> S(const char *text) { return MRString::stringWithUTF8String(text); }

// Waves of colour, opaque: the colour cases' input.
const std::vector<uint8_t> &waves() {
  static std::vector<uint8_t> *p = [] {
    auto *v = new std::vector<uint8_t>(size_t(kSide) * kSide * 4);
    for (int row = 0; row < kSide; row++)
      for (int col = 0; col < kSide; col++) {
        uint8_t *px = &(*v)[(size_t(row) * kSide + col) * 4];
        px[0] = uint8_t(std::lround(127.5 + 127.5 * std::sin(col / 23.0 + row / 41.0)));
        px[1] = uint8_t(std::lround(127.5 + 127.5 * std::cos(row / 17.0)));
        px[2] = uint8_t(std::lround(127.5 + 127.5 * std::sin((col + row) / 31.0)));
        px[3] = 255;
      }
    return v;
  }();
  return *p;
}

// Discs of white on transparency, none within 64 pixels of the border:
// the distance field's mask (its alpha), and the same as one 8-bit plane.
const std::vector<uint8_t> &discs() {
  static std::vector<uint8_t> *p = [] {
    auto *v = new std::vector<uint8_t>(size_t(kSide) * kSide * 4, 0);
    for (int row = 64; row < kSide - 64; row++)
      for (int col = 64; col < kSide - 64; col++) {
        const int cx = (col / 97) * 97 + 48, cy = (row / 89) * 89 + 44;
        const int r = 10 + (col / 97 * 7 + row / 89 * 13) % 34;
        if ((col - cx) * (col - cx) + (row - cy) * (row - cy) < r * r)
          std::fill_n(&(*v)[(size_t(row) * kSide + col) * 4], 4, uint8_t(255));
      }
    return v;
  }();
  return *p;
}

// A new image over the bytes (not copied) for every render.
Ref<JXImage> imageOver(const std::vector<uint8_t> &bytes) {
  Ref<MRData> data = MRData::dataWithBytesNoCopy(const_cast<uint8_t *>(bytes.data()), bytes.size(), false);
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data.get(), kSide * 4, DXSizeMake(kSide, kSide), kJXFormatRGBA8,
                                      unmatched.get());
}

// Our render of a case into 8-bit (or, for the distance field, float)
// memory, top row first.
struct Case {
  const char *filter;
  bool floatOutput;
};

bool render(const Case &c, void *bytes) {
  MRAutoreleasePool pool;
  JXBuiltinFiltersDefine();
  Ref<JXFilter> f = JXFilter::filterWithName(S(c.filter).get());
  if (!f) return false;
  f->setDefaults();
  const std::string n(c.filter);
  f->setValue_forKey(imageOver(n == "JXDistanceFieldFromMask" ? discs() : waves()).get(), S("inputImage").get());
  if (n == "JXBloom") f->setValue_forKey(MRNumber::numberWithDouble(10).get(), S("inputRadius").get());
  if (n == "JXDistanceFieldFromMask")
    f->setValue_forKey(MRNumber::numberWithDouble(10).get(), S("inputMaximumDistance").get());
  auto *out = dynamic_cast<JXImage *>(f->valueForKey(S("outputImage").get()).get());
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(
      bytes, kSide * (c.floatOutput ? 16 : 4), DXRectMake(0, 0, kSide, kSide),
      c.floatOutput ? kJXFormatRGBAf : kJXFormatRGBA8, plain.get());
  if (!out || !context) return false;
  context->render(out);
  return true;
}

std::map<std::string, std::vector<uint8_t>> g_ours;
std::map<std::string, double> g_peer;

const std::vector<uint8_t> &ours(const Case &c) {
  bench::peer_threads();
  std::vector<uint8_t> &bytes = g_ours[c.filter];
  if (bytes.empty()) {
    bytes.assign(size_t(kSide) * kSide * (c.floatOutput ? 16 : 4), 0);
    if (!render(c, bytes.data())) bytes.clear();
  }
  return bytes;
}

void rate(benchmark::State &state) {
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = bench::peer_threads();
}

// Rounding of the float passes on either side: a few values in a hundred
// a level or two apart.
constexpr OutputTolerance kTolerance{1.0, 1.0};

// The peer's 8-bit RGBA picture (alpha made opaque, as ours is) held to
// ours inside the margin.
void comparePeer(benchmark::State &state, const Case &c, const std::string &peer, double seconds,
                 std::vector<uint8_t> &picture) {
  rate(state);
  const std::vector<uint8_t> &mine = ours(c);
  if (mine.empty() || picture.size() != mine.size()) {
    state.SkipWithError("no output to compare");
    return;
  }
  for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
  const OutputDistance d =
      output_distance(mine.data(), picture.data(), size_t(kSide) * 4, 4, kMargin, kMargin, kSide - kMargin, kSide - kMargin);
  if (report_distance(state, d, kTolerance)) g_peer[std::string(c.filter) + peer] = seconds;
}

void oursTimed(benchmark::State &state, const Case &c) {
  const std::vector<uint8_t> &first = ours(c);
  if (first.empty()) {
    state.SkipWithError("no output image");
    return;
  }
  std::vector<uint8_t> bytes(first.size());
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) render(c, bytes.data());
  const double seconds = bench::per_iteration(state, start);
  rate(state);
  for (const char *peer : {"opencv", "vips"}) {
    auto it = g_peer.find(std::string(c.filter) + peer);
    if (it != g_peer.end() && it->second > 0) state.counters[std::string("ours_over_") + peer] = seconds / it->second;
  }
}

const Case kScharr{"JXScharrMagnitude", false}, kEdges{"JXEdges", false}, kBloom{"JXBloom", false},
    kDistance{"JXDistanceFieldFromMask", true};

void BM_ScharrMagnitude_OpenCV(benchmark::State &state) {
  ours(kScharr);
  cv::Mat src(kSide, kSide, CV_8UC4, const_cast<uint8_t *>(waves().data()));
  cv::Mat gx, gy, magnitude, out;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    cv::Scharr(src, gx, CV_32F, 1, 0);
    cv::Scharr(src, gy, CV_32F, 0, 1);
    cv::magnitude(gx.reshape(1), gy.reshape(1), magnitude);
    magnitude.reshape(4).convertTo(out, CV_8U);
  }
  const double seconds = bench::per_iteration(state, start);
  std::vector<uint8_t> picture(out.data, out.data + out.total() * out.elemSize());
  comparePeer(state, kScharr, "opencv", seconds, picture);
}
void BM_ScharrMagnitude_Helvin(benchmark::State &state) { oursTimed(state, kScharr); }

void BM_Edges_Vips(benchmark::State &state) {
  ours(kEdges);
  vips::VImage src =
      vips::VImage::new_from_memory(const_cast<uint8_t *>(waves().data()), waves().size(), kSide, kSide, 4,
                                    VIPS_FORMAT_UCHAR);
  vips::VImage out;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    vips::VImage memory = vips::VImage::new_memory();
    src.sobel().write(memory);
    out = memory;
  }
  const double seconds = bench::per_iteration(state, start);
  size_t size = 0;
  void *data = out.get_image() ? vips_image_write_to_memory(out.get_image(), &size) : nullptr;
  std::vector<uint8_t> picture;
  if (data && size == size_t(kSide) * kSide * 4)
    picture.assign(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
  if (data) g_free(data);
  comparePeer(state, kEdges, "vips", seconds, picture);
}
void BM_Edges_Helvin(benchmark::State &state) { oursTimed(state, kEdges); }

void BM_Bloom_OpenCV(benchmark::State &state) {
  ours(kBloom);
  cv::Mat src(kSide, kSide, CV_8UC4, const_cast<uint8_t *>(waves().data()));
  cv::Mat blurred, out;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    cv::GaussianBlur(src, blurred, cv::Size(0, 0), 10);
    cv::addWeighted(src, 1, blurred, 1, 0, out);
  }
  const double seconds = bench::per_iteration(state, start);
  std::vector<uint8_t> picture(out.data, out.data + out.total() * out.elemSize());
  comparePeer(state, kBloom, "opencv", seconds, picture);
}
void BM_Bloom_Helvin(benchmark::State &state) { oursTimed(state, kBloom); }

// The distances of both sides, up to 10: the peer's within 0.5 of ours
// count as the same. Each side's largest distance from the exact ones is
// reported too.
void BM_DistanceField_OpenCV(benchmark::State &state) {
  const std::vector<uint8_t> &mine = ours(kDistance);
  cv::Mat mask(kSide, kSide, CV_8UC1);
  for (size_t i = 0; i < size_t(kSide) * kSide; i++) mask.data[i] = discs()[i * 4 + 3];
  cv::Mat out;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) cv::distanceTransform(mask, out, cv::DIST_L2, 5);
  const double seconds = bench::per_iteration(state, start);
  rate(state);
  if (mine.empty()) {
    state.SkipWithError("no output to compare");
    return;
  }
  // The exact Euclidean distances (OpenCV's precise mask), untimed: how far
  // each side lies from them.
  cv::Mat exact;
  cv::distanceTransform(mask, exact, cv::DIST_L2, cv::DIST_MASK_PRECISE);
  const float *field = reinterpret_cast<const float *>(mine.data());
  double worst = 0, over = 0, oursFromExact = 0, peerFromExact = 0;
  for (int row = 0; row < kSide; row++)
    for (int col = 0; col < kSide; col++) {
      const double a = field[(size_t(row) * kSide + col) * 4] * 10.0;
      const double b = std::min(double(out.at<float>(row, col)), 10.0);
      const double e = std::min(double(exact.at<float>(row, col)), 10.0);
      worst = std::max(worst, std::fabs(a - b));
      over += std::fabs(a - b) > 0.5;
      oursFromExact = std::max(oursFromExact, std::fabs(a - e));
      peerFromExact = std::max(peerFromExact, std::fabs(b - e));
    }
  state.counters["max_diff"] = worst;
  state.counters["ours_from_exact"] = oursFromExact;
  state.counters["peer_from_exact"] = peerFromExact;
  state.counters["pct_over_half"] = 100 * over / (double(kSide) * kSide);
  const bool same = over == 0;
  state.counters["same_output"] = same ? 1 : 0;
  if (same) g_peer[std::string(kDistance.filter) + "opencv"] = seconds;
}
void BM_DistanceField_Helvin(benchmark::State &state) { oursTimed(state, kDistance); }

BENCHMARK(BM_ScharrMagnitude_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScharrMagnitude_Helvin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Edges_Vips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Edges_Helvin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bloom_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bloom_Helvin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DistanceField_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DistanceField_Helvin)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
