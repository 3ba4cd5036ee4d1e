// The neighbourhood filters rendered through a bitmap context on the CPU
// back end, against OpenCV and libvips on the same 4096 x 4096 RGBA_8
// image (random opaque pixels):
//
// - JXBoxBlur at radius 21 and 101 against OpenCV's boxFilter (normalised,
//   transparent border) and libvips's convsep with a box mask (libvips
//   copies the edge pixels outwards, so its comparison leaves a band of the
//   box's width out);
// - JXMorphology at radius 5 and 25 (erosion) against OpenCV's erode with
//   a mask of exactly our offsets (the integer points strictly inside the
//   circle) and libvips's grey erosion over the same offsets (rank along
//   each of the mask's rows, bandrank across them: its morph is binary),
//   both with a black border;
// - JXDiscBlur at radius 8 and 30 against OpenCV's filter2D and libvips's
//   conv (float precision) with our disc weights (rim pixels weighted by
//   their coverage), within 2 levels;
// - JXMedianFilter (3 x 3) against OpenCV's medianBlur and libvips's
//   median, identical off the one-pixel border;
// - JXCheapMorphology at radius 5 and 50 (erosion) against OpenCV's erode
//   with a (2r + 1)^2 rectangle and libvips's rank (index 0) along the rows
//   and then the columns, black border, identical;
// - JXBilateralFilter at radius 5 against OpenCV's bilateralFilter with
//   d = 19 (on the three colour channels, which is all it takes), time
//   only: the weightings differ by design; both sides report cpus_used,
//   the processors they kept busy.
//
// Every side runs on the back end's processor count (JX_CPU_COUNT when
// set); the peers of a case run first and compare their output with ours
// (max_diff, mean_diff, pct_over_2, same_output); our run reports
// ours_over_<peer>, our time over the peer's, for every peer that made the
// same picture. Our passes are computed anew in every iteration: the
// engine's texture cache is dropped before each render (its memory for
// reuse is kept).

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

#include "bench/output_distance.h"
#include "bench/peer_threads.h"
#include "bench/random_image.h"
#include "bench/vips_memory.h"
#include "filters/processing/blur/jx_box_blur.h"
#include "filters/processing/sample_area/jx_disc_blur.h"
#include "filters/processing/sample_area/jx_bilateral_filter.h"
#include "filters/processing/sample_area/jx_cheap_morphology.h"
#include "filters/processing/sample_area/jx_median_filter.h"
#include "filters/processing/sample_area/jx_morphology.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "image/cpu/jit/tap_fold_switch.h"
#include "image/cpu/sw_texture_cache.h"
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

int32_t threads() { return bench::peer_threads(); }

bench::RandomImage &source() {
  static bench::RandomImage *s = new bench::RandomImage(kSide);
  return *s;
}

struct Target {
  std::vector<uint8_t> bytes;
  Ref<JXBitmapContext> context;

  Target() : bytes(size_t(kSide) * kSide * 4) {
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

std::map<std::string, double> g_peer_seconds;
std::map<std::string, std::vector<uint8_t>> g_our_outputs;

double seconds_per_iteration(benchmark::State &state, std::chrono::steady_clock::time_point start) {
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return state.iterations() ? total / double(state.iterations()) : 0;
}

void set_rate(benchmark::State &state) {
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = threads();
}

bool render_once(const char *name, double radius) {
  MRAutoreleasePool pool;
  Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
  f->setDefaults();
  f->setValue_forKey(source().image.get(), S("inputImage").get());
  Ref<MRString> radiusKey = S("inputRadius");
  bool hasRadius = false;
  for (size_t i = 0; i < f->inputKeys()->count(); i++)
    if (auto *k = dynamic_cast<MRString *>(f->inputKeys()->objectAtIndex(i)); k && k->isEqual(radiusKey.get())) hasRadius = true;
  if (hasRadius) f->setValue_forKey(MRNumber::numberWithDouble(radius).get(), radiusKey.get());
  auto *out = dynamic_cast<JXImage *>(f->valueForKey(S("outputImage").get()).get());
  if (!out) return false;
  target().context->render(out);
  return true;
}

std::string key(const char *name, int64_t radius) { return std::string(name) + std::to_string(radius) + "_"; }

const std::vector<uint8_t> &our_output(const char *name, int64_t radius) {
  threads();
  // Known by name from here on (the static library's registration may not
  // be linked into this program).
  JXBoxBlur::classRecord();
  JXDiscBlur::classRecord();
  JXMorphology::classRecord();
  JXMedianFilter::classRecord();
  JXCheapMorphology::classRecord();
  JXBilateralFilter::classRecord();
  std::vector<uint8_t> &bytes = g_our_outputs[key(name, radius)];
  if (bytes.empty()) {
    std::fill(target().bytes.begin(), target().bytes.end(), 0);
    if (target().context && render_once(name, double(radius))) bytes = target().bytes;
  }
  return bytes;
}

void report_peer(benchmark::State &state, const std::string &k, double seconds, const std::vector<uint8_t> &ours,
                 const uint8_t *peer, OutputTolerance tolerance, int margin = 0) {
  set_rate(state);
  if (ours.empty() || !peer) {
    state.SkipWithError("no output to compare");
    return;
  }
  const OutputDistance d =
      output_distance(ours.data(), peer, size_t(kSide) * 4, 4, margin, margin, kSide - margin, kSide - margin);
  if (report_distance(state, d, tolerance)) g_peer_seconds[k] = seconds;
}

// Returns our time per render.
double run_ours(benchmark::State &state, const char *name, std::initializer_list<const char *> peers) {
  threads();
  // The engine keeps the textures of the passes by node digest: without
  // dropping them, every render after the first would run the last pass
  // only. Only the textures are dropped, not the memory the engine keeps
  // for reuse, as in an application that renders again and again (and as
  // the peers write into the same output every iteration). The time counts
  // the renders, not the dropping.
  const double cpu = process_cpu_seconds();
  double rendering = 0;
  for (auto _ : state) {
    fe_context_sw_texture_cache_purge();
    const auto start = std::chrono::steady_clock::now();
    const bool rendered = render_once(name, double(state.range(0)));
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
    auto it = g_peer_seconds.find(key(name, state.range(0)) + peer);
    if (it != g_peer_seconds.end() && it->second > 0) state.counters[std::string("ours_over_") + peer] = seconds / it->second;
  }
  return seconds;
}

cv::Mat source_mat() { return cv::Mat(kSide, kSide, CV_8UC4, source().bytes.data()); }

vips::VImage source_vips() {
  return vips::VImage::new_from_memory(source().bytes.data(), source().bytes.size(), kSide, kSide, 4,
                                       VIPS_FORMAT_UCHAR);
}

using bench::compute;
using bench::vips_bytes;

constexpr OutputTolerance kMeanTolerance{0.5, 1.0};
constexpr OutputTolerance kExact{0.0, 0.0};

// ---- Box blur.

void BM_BoxBlur_OpenCV(benchmark::State &state) {
  threads();
  const int n = int(state.range(0));
  const std::vector<uint8_t> &ours = our_output("JXBoxBlur", n);
  cv::Mat src = source_mat(), dst(kSide, kSide, CV_8UC4);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) cv::boxFilter(src, dst, -1, cv::Size(n, n), cv::Point(-1, -1), true, cv::BORDER_CONSTANT);
  report_peer(state, key("JXBoxBlur", n) + "opencv", seconds_per_iteration(state, start), ours, dst.data,
              kMeanTolerance);
}

void BM_BoxBlur_Vips(benchmark::State &state) {
  threads();
  const int n = int(state.range(0));
  const std::vector<uint8_t> &ours = our_output("JXBoxBlur", n);
  vips::VImage src = source_vips(), out;
  std::vector<double> ones(size_t(n), 1.0);
  vips::VImage mask = vips::VImage::new_matrix(n, 1, ones.data(), n);
  mask.set("scale", double(n));
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    out = compute(src.convsep(mask, vips::VImage::option()->set("precision", VIPS_PRECISION_FLOAT))
                      .rint()
                      .cast(VIPS_FORMAT_UCHAR));
  const double seconds = seconds_per_iteration(state, start);
  const std::vector<uint8_t> bytes = vips_bytes(out);
  report_peer(state, key("JXBoxBlur", n) + "vips", seconds, ours, bytes.empty() ? nullptr : bytes.data(),
              kMeanTolerance, n);
}

void BM_BoxBlur_Helvin(benchmark::State &state) {
  JXBoxBlur::classRecord();
  run_ours(state, "JXBoxBlur", {"opencv", "vips"});
}

// ---- Morphology: our offsets as a mask.

std::vector<uint8_t> disc_offsets(int r) {
  const int side = 2 * r + 1;
  std::vector<uint8_t> mask(size_t(side) * side, 0);
  const float rr = float(r) * float(r);
  for (int y = -r; y <= r; y++)
    for (int x = -r; x <= r; x++)
      if (rr > float(x * x + y * y)) mask[size_t(y + r) * side + size_t(x + r)] = 1;
  return mask;
}

void BM_Morphology_OpenCV(benchmark::State &state) {
  threads();
  const int r = int(state.range(0));
  const std::vector<uint8_t> &ours = our_output("JXMorphology", r);
  std::vector<uint8_t> offsets = disc_offsets(r);
  cv::Mat element(2 * r + 1, 2 * r + 1, CV_8U, offsets.data());
  cv::Mat src = source_mat(), dst(kSide, kSide, CV_8UC4);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) cv::erode(src, dst, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  report_peer(state, key("JXMorphology", r) + "opencv", seconds_per_iteration(state, start), ours, dst.data, kExact);
}

// libvips's morph is a binary operation (a pixel is set when it is not
// zero; its vector path ANDs and ORs the bytes), so on grey pixels it draws
// another picture. The grey erosion over our offsets is composed from its
// grey operations instead: every row of the mask is one run of offsets
// centred on x = 0, so the minimum over that row is rank (index 0) over a
// window of the run's width, read shifted by the row's y; bandrank
// (index 0) takes the minimum over the rows. Each run width is ranked once.
vips::VImage vips_disc_erosion(const vips::VImage &padded, int r) {
  const int side = 2 * r + 1;
  const std::vector<uint8_t> offsets = disc_offsets(r);
  std::map<int, vips::VImage> by_width;
  std::vector<vips::VImage> rows;
  for (int y = -r; y <= r; y++) {
    const uint8_t *row = offsets.data() + size_t(y + r) * side;
    int w = 0;
    while (w < r && row[r + w + 1]) w++;
    if (!row[r]) continue;
    auto it = by_width.find(w);
    if (it == by_width.end()) it = by_width.emplace(w, padded.rank(2 * w + 1, 1, 0)).first;
    rows.push_back(it->second.crop(r, r + y, kSide, kSide));
  }
  return rows.size() == 1 ? rows[0] : vips::VImage::bandrank(rows, vips::VImage::option()->set("index", 0));
}

void BM_Morphology_Vips(benchmark::State &state) {
  threads();
  const int r = int(state.range(0));
  const std::vector<uint8_t> &ours = our_output("JXMorphology", r);
  // A black border of the disc's half-width.
  vips::VImage src = source_vips().embed(r, r, kSide + 2 * r, kSide + 2 * r,
                                         vips::VImage::option()->set("extend", VIPS_EXTEND_BLACK));
  vips::VImage out;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) out = compute(vips_disc_erosion(src, r));
  const double seconds = seconds_per_iteration(state, start);
  const std::vector<uint8_t> bytes = vips_bytes(out);
  report_peer(state, key("JXMorphology", r) + "vips", seconds, ours, bytes.empty() ? nullptr : bytes.data(), kExact);
}

// The second argument 0 draws the passes with generated code's attribute
// buffers, 1 with its fused tap folds; the fused run reports
// ours_over_unfused, its time over the unfused run's just before it.
void BM_Morphology_Helvin(benchmark::State &state) {
  JXMorphology::classRecord();
  const bool fused = state.range(1) != 0;
  fe_jit_set_tap_folds_enabled(fused);
  const double seconds = fused ? run_ours(state, "JXMorphology", {"opencv", "vips", "unfused"})
                               : run_ours(state, "JXMorphology", {"opencv", "vips"});
  fe_jit_set_tap_folds_enabled(true);
  if (!fused) g_peer_seconds[key("JXMorphology", state.range(0)) + "unfused"] = seconds;
}

// ---- Disc blur: our disc weights as a kernel.

std::vector<double> disc_weights(double r, int *side) {
  const int R = int(std::ceil(r));
  *side = 2 * R + 1;
  std::vector<double> w(size_t(*side) * *side, 0.0);
  double total = 0;
  for (int y = -R; y <= R; y++)
    for (int x = -R; x <= R; x++)
      if (float(r * r) > float(x * x + y * y)) {
        const double v = JXDiscBlur::disc(x, y, r, 0, 1);
        w[size_t(y + R) * *side + size_t(x + R)] = v;
        total += v;
      }
  for (double &v : w) v /= total;
  return w;
}

constexpr OutputTolerance kDiscTolerance{0.5, 0.5};

void BM_DiscBlur_OpenCV(benchmark::State &state) {
  threads();
  const int r = int(state.range(0));
  const std::vector<uint8_t> &ours = our_output("JXDiscBlur", r);
  int side = 0;
  std::vector<double> weights = disc_weights(r, &side);
  cv::Mat kernel(side, side, CV_64F, weights.data());
  cv::Mat src = source_mat(), dst(kSide, kSide, CV_8UC4);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) cv::filter2D(src, dst, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
  report_peer(state, key("JXDiscBlur", r) + "opencv", seconds_per_iteration(state, start), ours, dst.data,
              kDiscTolerance);
}

void BM_DiscBlur_Vips(benchmark::State &state) {
  threads();
  const int r = int(state.range(0));
  const std::vector<uint8_t> &ours = our_output("JXDiscBlur", r);
  int side = 0;
  std::vector<double> weights = disc_weights(r, &side);
  vips::VImage mask = vips::VImage::new_matrix(side, side, weights.data(), int(weights.size()));
  vips::VImage src = source_vips(), out;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    out = compute(src.conv(mask, vips::VImage::option()->set("precision", VIPS_PRECISION_FLOAT))
                      .rint()
                      .cast(VIPS_FORMAT_UCHAR));
  const double seconds = seconds_per_iteration(state, start);
  const std::vector<uint8_t> bytes = vips_bytes(out);
  report_peer(state, key("JXDiscBlur", r) + "vips", seconds, ours, bytes.empty() ? nullptr : bytes.data(),
              kDiscTolerance, side);
}

void BM_DiscBlur_Helvin(benchmark::State &state) {
  JXDiscBlur::classRecord();
  run_ours(state, "JXDiscBlur", {"opencv", "vips"});
}

// ---- Median (3 x 3), compared off the one-pixel border.

void BM_Median_OpenCV(benchmark::State &state) {
  threads();
  const std::vector<uint8_t> &ours = our_output("JXMedianFilter", 1);
  cv::Mat src = source_mat(), dst(kSide, kSide, CV_8UC4);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) cv::medianBlur(src, dst, 3);
  report_peer(state, key("JXMedianFilter", 1) + "opencv", seconds_per_iteration(state, start), ours, dst.data, kExact,
              1);
}

void BM_Median_Vips(benchmark::State &state) {
  threads();
  const std::vector<uint8_t> &ours = our_output("JXMedianFilter", 1);
  vips::VImage src = source_vips(), out;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) out = compute(src.median(3));
  const double seconds = seconds_per_iteration(state, start);
  const std::vector<uint8_t> bytes = vips_bytes(out);
  report_peer(state, key("JXMedianFilter", 1) + "vips", seconds, ours, bytes.empty() ? nullptr : bytes.data(), kExact,
              1);
}

void BM_Median_Helvin(benchmark::State &state) {
  JXMedianFilter::classRecord();
  run_ours(state, "JXMedianFilter", {"opencv", "vips"});
}

// ---- Cheap morphology: the square erosion of side 2r + 1.

void BM_CheapMorphology_OpenCV(benchmark::State &state) {
  threads();
  const int r = int(state.range(0));
  const std::vector<uint8_t> &ours = our_output("JXCheapMorphology", r);
  cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1));
  cv::Mat src = source_mat(), dst(kSide, kSide, CV_8UC4);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) cv::erode(src, dst, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  report_peer(state, key("JXCheapMorphology", r) + "opencv", seconds_per_iteration(state, start), ours, dst.data,
              kExact);
}

// libvips's rank on 8-bit images ranks windows of more than 90 pixels by a
// histogram path that gives wrong ranks in the installed libvips (8.14):
// the square window drew 3.5% of the components more than 2 levels off at
// r = 5 and 0.006% at r = 50, and against a direct rank on small images
// that path is wrong at every index, the median too, while windows of 89
// pixels or fewer agree exactly. The
// square erosion is separable, so libvips takes the minimum along the rows
// and then along the columns, each run of the side 2r + 1 covered by
// overlapping centred windows of at most kSortedWindow pixels, read
// shifted and combined by bandrank (index 0).
constexpr int kSortedWindow = 81;

// The minimum over the centred run of side pixels along x (else y), for
// the kSide x kSide interior of an image padded by (side - 1) / 2 on every
// side; along x the result keeps the padded rows, along y it is the
// interior.
vips::VImage vips_run_minimum(const vips::VImage &padded, int side, bool along_x) {
  const int r = (side - 1) / 2;
  const int pieces = (side + kSortedWindow - 1) / kSortedWindow;
  int window = (side + pieces - 1) / pieces;
  window += 1 - window % 2;  // odd, so that it has a centre
  const int h = (window - 1) / 2;
  const vips::VImage ranked = along_x ? padded.rank(window, 1, 0) : padded.rank(1, window, 0);
  std::vector<vips::VImage> shifted;
  for (int j = 0; j < pieces; j++) {
    // Centres from -r + h to r - h, at most a window apart.
    const int centre = pieces == 1 ? 0 : -r + h + (j * 2 * (r - h) + (pieces - 1) / 2) / (pieces - 1);
    shifted.push_back(along_x ? ranked.crop(r + centre, 0, kSide, ranked.height())
                              : ranked.crop(0, r + centre, ranked.width(), kSide));
  }
  return shifted.size() == 1 ? shifted[0] : vips::VImage::bandrank(shifted, vips::VImage::option()->set("index", 0));
}

void BM_CheapMorphology_Vips(benchmark::State &state) {
  threads();
  const int r = int(state.range(0)), side = 2 * r + 1;
  const std::vector<uint8_t> &ours = our_output("JXCheapMorphology", r);
  vips::VImage src = source_vips().embed(r, r, kSide + 2 * r, kSide + 2 * r,
                                         vips::VImage::option()->set("extend", VIPS_EXTEND_BLACK));
  vips::VImage out;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) out = compute(vips_run_minimum(vips_run_minimum(src, side, true), side, false));
  const double seconds = seconds_per_iteration(state, start);
  const std::vector<uint8_t> bytes = vips_bytes(out);
  report_peer(state, key("JXCheapMorphology", r) + "vips", seconds, ours, bytes.empty() ? nullptr : bytes.data(),
              kExact);
}

void BM_CheapMorphology_Helvin(benchmark::State &state) {
  JXCheapMorphology::classRecord();
  run_ours(state, "JXCheapMorphology", {"opencv", "vips"});
}

// ---- Bilateral: time only; OpenCV's filter takes three channels.

void BM_Bilateral_OpenCV(benchmark::State &state) {
  threads();
  cv::Mat rgb;
  cv::cvtColor(source_mat(), rgb, cv::COLOR_RGBA2RGB);
  cv::Mat dst;
  const double cpu = process_cpu_seconds();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) cv::bilateralFilter(rgb, dst, 19, 30, 5);
  const double seconds = seconds_per_iteration(state, start);
  // The processors it kept busy, as our run reports them.
  if (seconds > 0 && state.iterations())
    state.counters["cpus_used"] = (process_cpu_seconds() - cpu) / (seconds * double(state.iterations()));
  set_rate(state);
  g_peer_seconds[key("JXBilateralFilter", state.range(0)) + "opencv"] = seconds;
}

void BM_Bilateral_Helvin(benchmark::State &state) {
  JXBilateralFilter::classRecord();
  run_ours(state, "JXBilateralFilter", {"opencv"});
}

void register_all() {
  const struct {
    const char *name;
    void (*opencv)(benchmark::State &);
    void (*vips)(benchmark::State &);
    void (*ours)(benchmark::State &);
    std::vector<int> radii;
  } families[] = {
      {"BoxBlur", BM_BoxBlur_OpenCV, BM_BoxBlur_Vips, BM_BoxBlur_Helvin, {21, 101}},
      {"Morphology", BM_Morphology_OpenCV, BM_Morphology_Vips, BM_Morphology_Helvin, {5, 25}},
      {"DiscBlur", BM_DiscBlur_OpenCV, BM_DiscBlur_Vips, BM_DiscBlur_Helvin, {8, 30}},
      {"Median", BM_Median_OpenCV, BM_Median_Vips, BM_Median_Helvin, {1}},
      {"CheapMorphology", BM_CheapMorphology_OpenCV, BM_CheapMorphology_Vips, BM_CheapMorphology_Helvin, {5, 50}},
      {"Bilateral", BM_Bilateral_OpenCV, nullptr, BM_Bilateral_Helvin, {5}},  // libvips has none
  };
  for (const auto &f : families)
    for (int r : f.radii) {
      const std::string base = std::string("BM_") + f.name;
      benchmark::RegisterBenchmark((base + "_OpenCV").c_str(), f.opencv)->Arg(r)->Unit(benchmark::kMillisecond)->UseRealTime();
      if (f.vips)
        benchmark::RegisterBenchmark((base + "_Vips").c_str(), f.vips)->Arg(r)->Unit(benchmark::kMillisecond)->UseRealTime();
      if (f.ours == BM_Morphology_Helvin) {
        for (int fused : {0, 1})
          benchmark::RegisterBenchmark((base + "_Helvin").c_str(), f.ours)->Args({r, fused})->Unit(benchmark::kMillisecond)->UseManualTime();
        continue;
      }
      benchmark::RegisterBenchmark((base + "_Helvin").c_str(), f.ours)->Arg(r)->Unit(benchmark::kMillisecond)->UseManualTime();
    }
}
const int g_registered = (register_all(), 0);

}  // namespace
