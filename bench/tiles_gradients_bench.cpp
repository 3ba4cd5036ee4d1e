// Tiles and gradients rendered through a bitmap context on the CPU back
// end against their peers, 4096 x 4096 RGBA_8:
//
// - JXAffineTile (rotation by 10 degrees, scale 0.8) of a smooth opaque
//   picture against pixman's bilinear transform with PIXMAN_REPEAT_NORMAL
//   (over random pixels the sides' different interpolation precisions,
//   not the maps, set the difference: a few levels for most values);
// - JXPerspectiveTile against OpenCV's warpPerspective with BORDER_WRAP
//   (bilinear), given the same projective map;
// - JXLinearGradient and JXRadialGradient (opaque red to blue) against
//   pixman's and cairo's linear and radial gradients (pad).
//
// pixman and cairo draw on the calling thread; OpenCV and ours on the
// engine's processor count (run with JX_CPU_COUNT=1 for one thread each
// side). Each peer's picture is compared with ours (output_distance.h);
// our run reports ours_over_<peer>, our time over the peer's (below 1: we
// are faster), for every peer that made the same picture.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench/output_distance.h"
#include "bench/peer_threads.h"
#include "filters/compute_3x3_matrix.h"
#include "filters/effects/jx_affine_tiles.h"
#include "filters/generators/jx_gradients.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "image/cpu/jit/chunk_sampler.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "bench/bench_timing.h"

namespace {

constexpr int kSide = 4096;
constexpr double kAngle = 10 * 3.14159265358979323846 / 180, kScale = 0.8;
// The perspective tile's corners (y up): a tile a little narrower at the top.
constexpr double kCorners[8] = {300, 3500, 3700, 3400, 3900, 200, 100, 400};  // TL, TR, BR, BL

Ref<MRString> S(const char *text) { return MRString::stringWithUTF8String(text); }

std::vector<uint8_t> &source() {
  static auto *bytes = [] {
    auto *b = new std::vector<uint8_t>(size_t(kSide) * kSide * 4);
    for (int row = 0; row < kSide; row++)
      for (int col = 0; col < kSide; col++) {
        // Waves of 40 to 90 pixels, continuous across the tile's borders.
        const double x = col * 2 * 3.14159265358979323846 / kSide, y = row * 2 * 3.14159265358979323846 / kSide;
        uint8_t *px = &(*b)[(size_t(row) * kSide + col) * 4];
        px[0] = uint8_t(std::lround(127.5 + 127.5 * std::sin(64 * x + 3 * std::sin(2 * y))));
        px[1] = uint8_t(std::lround(127.5 + 127.5 * std::cos(48 * y + 2 * std::cos(x))));
        px[2] = uint8_t(std::lround(127.5 + 127.5 * std::sin(100 * (x + y)))), px[3] = 255;
      }
    return b;
  }();
  return *bytes;
}

Ref<JXImage> sourceImage() {
  Ref<MRData> data = MRData::dataWithBytesNoCopy(source().data(), source().size(), false);
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data.get(), kSide * 4, DXSizeMake(kSide, kSide), kJXFormatRGBA8, unmatched.get());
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
  static auto *t = new Target();
  return *t;
}

Ref<JXColor> red() { return JXColor::colorWithRed(1, 0, 0, 1); }
Ref<JXColor> blue() { return JXColor::colorWithRed(0, 0, 1, 1); }

bool renderCase(const std::string &name) {
  MRAutoreleasePool pool;
  JXAffineTile::classRecord();
  JXPerspectiveTile::classRecord();
  JXLinearGradient::classRecord();
  JXRadialGradient::classRecord();
  Ref<JXFilter> f = JXFilter::filterWithName(S(name.c_str()).get());
  if (!f) return false;
  f->setDefaults();
  if (name == "JXAffineTile") {
    Ref<MRAffineTransform> t = MRAffineTransform::transform();
    const double c = std::cos(kAngle) * kScale, s = std::sin(kAngle) * kScale;
    t->setTransformStruct(MRAffineTransformStruct{c, s, -s, c, 0, 0});
    f->setValue_forKey(sourceImage().get(), S("inputImage").get());
    f->setValue_forKey(t.get(), S("inputTransform").get());
  } else if (name == "JXPerspectiveTile") {
    f->setValue_forKey(sourceImage().get(), S("inputImage").get());
    const char *keys[4] = {"inputTopLeft", "inputTopRight", "inputBottomRight", "inputBottomLeft"};
    for (int i = 0; i < 4; i++)
      f->setValue_forKey(JXVector::vectorWithX(kCorners[2 * i], kCorners[2 * i + 1]).get(), S(keys[i]).get());
  } else if (name == "JXLinearGradient") {
    f->setValue_forKey(JXVector::vectorWithX(0, 0).get(), S("inputPoint0").get());
    f->setValue_forKey(JXVector::vectorWithX(kSide, kSide).get(), S("inputPoint1").get());
    f->setValue_forKey(red().get(), S("inputColor0").get());
    f->setValue_forKey(blue().get(), S("inputColor1").get());
  } else {
    f->setValue_forKey(JXVector::vectorWithX(kSide / 2.0, kSide / 2.0).get(), S("inputCenter").get());
    f->setValue_forKey(MRNumber::numberWithDouble(100).get(), S("inputRadius0").get());
    f->setValue_forKey(MRNumber::numberWithDouble(1900).get(), S("inputRadius1").get());
    f->setValue_forKey(red().get(), S("inputColor0").get());
    f->setValue_forKey(blue().get(), S("inputColor1").get());
  }
  auto *out = dynamic_cast<JXImage *>(f->valueForKey(S("outputImage").get()).get());
  if (!out || !target().context) return false;
  target().context->render(out);
  return true;
}

std::map<std::string, std::vector<uint8_t>> g_ours;
std::map<std::string, double> g_peer;

const std::vector<uint8_t> &ours(const std::string &name) {
  bench::peer_threads();
  std::vector<uint8_t> &bytes = g_ours[name];
  if (bytes.empty() && renderCase(name)) bytes = target().bytes;
  return bytes;
}

void rate(benchmark::State &state) {
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// Bilinear reads of a smooth picture (the peers interpolate across a tile
// border, we read up to it) and gradients: within 2 levels but for a few
// values in a thousand.
constexpr OutputTolerance kResampleTolerance{0.6, 1.0}, kGradientTolerance{0.6, 0.5};

void compare(benchmark::State &state, const std::string &name, const std::string &peer, double seconds,
             const uint8_t *bytes, OutputTolerance tolerance) {
  rate(state);
  const std::vector<uint8_t> &mine = ours(name);
  if (mine.empty() || !bytes) {
    state.SkipWithError("no output to compare");
    return;
  }
  const OutputDistance d = output_distance(mine.data(), bytes, size_t(kSide) * 4, 4, 0, 0, kSide, kSide);
  if (report_distance(state, d, tolerance)) g_peer[name + peer] = seconds;
}

// Our time per iteration (0 without an output).
double oursTimed(benchmark::State &state, const std::string &name, std::initializer_list<const char *> peers) {
  ours(name);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!renderCase(name)) {
      state.SkipWithError("no output image");
      return 0;
    }
  const double seconds = bench::per_iteration(state, start);
  rate(state);
  state.counters["threads"] = bench::peer_threads();
  for (const char *peer : peers) {
    auto it = g_peer.find(name + peer);
    if (it != g_peer.end() && it->second > 0) state.counters[std::string("ours_over_") + peer] = seconds / it->second;
  }
  return seconds;
}

// The tiles' argument: the form of the generated code's last read, 0 its
// group loop, 1 the chunk sampler (the default where the processor has
// AVX2); form 1 reports ours_over_group_loop, its time over form 0's of
// the same run. Both forms draw the same bytes.
void formTimed(benchmark::State &state, const std::string &name, std::initializer_list<const char *> peers) {
  const bool chunk = state.range(0) != 0;
  if (fe_jit_set_chunk_sampling_enabled(chunk) != chunk) {
    fe_jit_set_chunk_sampling_enabled(true);
    state.SkipWithError("the processor has no AVX2");
    return;
  }
  const double seconds = oursTimed(state, name, peers);
  fe_jit_set_chunk_sampling_enabled(true);
  const std::string key = name + "group_loop";
  if (!chunk) {
    g_peer[key] = seconds;
  } else if (auto it = g_peer.find(key); it != g_peer.end() && it->second > 0) {
    state.counters["ours_over_group_loop"] = seconds / it->second;
  }
}

pixman_image_t *pixmanTarget(std::vector<uint8_t> *bytes) {
  bytes->assign(size_t(kSide) * kSide * 4, 0);
  return pixman_image_create_bits(PIXMAN_a8b8g8r8, kSide, kSide, reinterpret_cast<uint32_t *>(bytes->data()),
                                  kSide * 4);
}

void runPixman(benchmark::State &state, const std::string &name, pixman_image_t *src, OutputTolerance tolerance) {
  ours(name);
  std::vector<uint8_t> bytes;
  pixman_image_t *dst = pixmanTarget(&bytes);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
  compare(state, name, "pixman", bench::per_iteration(state, start), bytes.data(), tolerance);
  pixman_image_unref(dst);
  pixman_image_unref(src);
}

void BM_AffineTile_Pixman(benchmark::State &state) {
  pixman_image_t *src = pixman_image_create_bits(PIXMAN_a8b8g8r8, kSide, kSide,
                                                 reinterpret_cast<uint32_t *>(source().data()), kSide * 4);
  // Destination (y down) to source (y down): the flip, our inverse, the flip.
  const double c = std::cos(kAngle) / kScale, s = std::sin(kAngle) / kScale;
  const double ia = c, ib = -s, ic = s, id = c;  // the inverse of (c, s, -s, c)·0.8
  const double H = kSide;
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = pixman_double_to_fixed(ia), t.matrix[0][1] = pixman_double_to_fixed(-ic);
  t.matrix[0][2] = pixman_double_to_fixed(ic * H);
  t.matrix[1][0] = pixman_double_to_fixed(-ib), t.matrix[1][1] = pixman_double_to_fixed(id);
  t.matrix[1][2] = pixman_double_to_fixed(H - id * H);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_NORMAL);
  runPixman(state, "JXAffineTile", src, kResampleTolerance);
}

void BM_AffineTile_Helvin(benchmark::State &state) { formTimed(state, "JXAffineTile", {"pixman"}); }

void BM_PerspectiveTile_OpenCV(benchmark::State &state) {
  bench::peer_threads();
  const std::string name = "JXPerspectiveTile";
  ours(name);
  float m[9];
  JXCompute3x3Matrix(m, kCorners[6], kCorners[7], kCorners[4], kCorners[5], kCorners[2], kCorners[3], kCorners[0],
                     kCorners[1]);
  const double w = kSide, h = kSide, H = kSide;
  const double v1[3] = {w * m[0], w * m[3], w * m[6]}, v2[3] = {h * m[1], h * m[4], h * m[7]},
               v3[3] = {m[2], m[5], m[8]};
  // Rows for OpenCV's pixel (X, Y) (y down, centres whole): P = G·(X, Y, 1)
  // with G taking it to our space, then the source column u - 1/2 and row
  // H - v - 1/2.
  auto timesG = [&](const double r[3], double out[3]) {
    out[0] = r[0], out[1] = -r[1], out[2] = 0.5 * r[0] + (H - 0.5) * r[1] + r[2];
  };
  double ru[3], rv[3], rd[3];
  double a[3], b[3];
  for (int i = 0; i < 3; i++) a[i] = v1[i] - 0.5 * v3[i], b[i] = (H - 0.5) * v3[i] - v2[i];
  timesG(a, ru), timesG(b, rv), timesG(v3, rd);
  cv::Mat matrix = (cv::Mat_<double>(3, 3) << ru[0], ru[1], ru[2], rv[0], rv[1], rv[2], rd[0], rd[1], rd[2]);
  cv::Mat src(kSide, kSide, CV_8UC4, source().data()), dst(kSide, kSide, CV_8UC4);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    cv::warpPerspective(src, dst, matrix, dst.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_WRAP);
  compare(state, name, "opencv", bench::per_iteration(state, start), dst.data, kResampleTolerance);
}

void BM_PerspectiveTile_Helvin(benchmark::State &state) { formTimed(state, "JXPerspectiveTile", {"opencv"}); }

pixman_image_t *pixmanGradient(bool radial) {
  pixman_gradient_stop_t stops[2] = {{pixman_int_to_fixed(0), {0xffff, 0, 0, 0xffff}},
                                     {pixman_int_to_fixed(1), {0, 0, 0xffff, 0xffff}}};
  pixman_image_t *g;
  if (radial) {
    pixman_point_fixed_t c{pixman_double_to_fixed(kSide / 2.0), pixman_double_to_fixed(kSide / 2.0)};
    g = pixman_image_create_radial_gradient(&c, &c, pixman_double_to_fixed(100), pixman_double_to_fixed(1900), stops,
                                            2);
  } else {
    // Our (0, 0) → (4096, 4096), y up, is (0, 4096) → (4096, 0) y down.
    pixman_point_fixed_t p0{0, pixman_int_to_fixed(kSide)}, p1{pixman_int_to_fixed(kSide), 0};
    g = pixman_image_create_linear_gradient(&p0, &p1, stops, 2);
  }
  pixman_image_set_repeat(g, PIXMAN_REPEAT_PAD);
  return g;
}

void BM_LinearGradient_Pixman(benchmark::State &state) {
  runPixman(state, "JXLinearGradient", pixmanGradient(false), kGradientTolerance);
}
void BM_RadialGradient_Pixman(benchmark::State &state) {
  runPixman(state, "JXRadialGradient", pixmanGradient(true), kGradientTolerance);
}

void runCairo(benchmark::State &state, const std::string &name, bool radial) {
  ours(name);
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_t *cr = cairo_create(surface);
  cairo_pattern_t *p = radial ? cairo_pattern_create_radial(kSide / 2.0, kSide / 2.0, 100, kSide / 2.0, kSide / 2.0, 1900)
                              : cairo_pattern_create_linear(0, kSide, kSide, 0);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 0, 0, 1);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 1, 1);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, p);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    cairo_paint(cr);
    cairo_surface_flush(surface);
  }
  const double seconds = bench::per_iteration(state, start);
  // ARGB32 is a native-endian word: B, G, R, A in memory here.
  std::vector<uint8_t> bytes(size_t(kSide) * kSide * 4);
  const uint8_t *data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int row = 0; row < kSide; row++)
    for (int col = 0; col < kSide; col++) {
      const uint8_t *s = data + size_t(row) * stride + col * 4;
      uint8_t *d = &bytes[(size_t(row) * kSide + col) * 4];
      d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
    }
  compare(state, name, "cairo", seconds, bytes.data(), kGradientTolerance);
  cairo_pattern_destroy(p);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

void BM_LinearGradient_Cairo(benchmark::State &state) { runCairo(state, "JXLinearGradient", false); }
void BM_RadialGradient_Cairo(benchmark::State &state) { runCairo(state, "JXRadialGradient", true); }
void BM_LinearGradient_Helvin(benchmark::State &state) { oursTimed(state, "JXLinearGradient", {"pixman", "cairo"}); }
void BM_RadialGradient_Helvin(benchmark::State &state) { oursTimed(state, "JXRadialGradient", {"pixman", "cairo"}); }

BENCHMARK(BM_AffineTile_Pixman)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AffineTile_Helvin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PerspectiveTile_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PerspectiveTile_Helvin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinearGradient_Pixman)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinearGradient_Cairo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinearGradient_Helvin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadialGradient_Pixman)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadialGradient_Cairo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadialGradient_Helvin)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
