// The UI-element generator filters against their peers.
//
// JXAdvancedHeightFieldFromMask of radius 10 (edge clamp on, as the bundles
// make it) over a 2048 x 2048 rounded-rectangle mask, against the same chain
// in OpenCV (GaussianBlur at the radii 10, 3.12, 0.97344 and 0.30371329,
// each result multiplied back onto the mask, edges replicated as the clamp
// extends them) and in libvips (gaussblur in float precision, multiply),
// each side's heights multiplied by the mask at the end as our last step
// (resetalpha) does. Every side reads the same float mask values and
// computes in float. The mask is white coverage, its four components the
// same value, so it is one channel for every side: the peers run the chain
// on one float channel (/1) and on four (/4); ours on one (/1: the mask an
// intensity image, the context's working format and its bitmap one float
// channel, which keeps every intermediate image at one channel) and on four
// (/4: RGBA float throughout). The peers run first and compare their
// heights with ours of the same channel count (counters max_diff and
// mean_diff in height units, the same output within the tolerances below);
// our run reports ours_over_<peer> against each peer that made the same
// field on as many channels. Every side runs on the engine's processor
// count.
//
// JXCubicGradientGenerator5 at smoothness 0 (piecewise linear between five
// opaque stops) over 4096 x 4096 against cairo's linear gradient with the
// same stops, and JXPatternRepeat of a 64 x 64 tile at scale 1 against
// pixman_image_composite32 of the tile with PIXMAN_REPEAT_NORMAL and
// bilinear filtering, both into RGBA_8. Our tiling repeats every W − 1
// pixels (the last column meets the first), so the tile's last row and
// column repeat its first and pixman tiles the first 63 × 63. The peers run
// on the calling thread; ours on the engine's processor count, which
// JX_CPU_COUNT=1 in the environment makes one thread (run the program both
// ways). The peer's run compares its picture with ours (at most 0.1 % of
// the values more than 2 levels off); ours reports ours_over_<peer>.
//
// The whole-button filter's rounded-rectangle alpha mask (JXFullButton
// type 2, corner radius 96, inset 256 by 128) over 4096 x 1024 against
// cairo filling the same rounded rectangle antialiased (four arcs), into
// 8-bit pixels. cairo runs on the calling thread; ours on the engine's
// processor count (JX_CPU_COUNT=1 for one thread). The peer's run compares
// the alpha of the two pictures at every pixel whose centre lies more than
// one unit from the edge (max_diff at most 2 is the same picture); ours
// reports ours_over_cairo. A whole 512 x 128 button (every layer but the
// figure) is timed alone.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>
#include <vips/vips8>

#include <algorithm>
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
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "uibundle/filters/full_button/full_button.h"
#include "uibundle/filters/generator_filters.h"
#include "bench/bench_timing.h"

namespace {

constexpr int kSide = 2048;
// The same field: a largest difference within 1e-3 and a mean within 1e-4.
constexpr double kMeanTolerance = 1e-4, kMaxTolerance = 1e-3;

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
// antialiased over one pixel, as coverage from 0 outside to 1 inside.
struct Mask {
  std::vector<float> values;  // one float a pixel
  std::vector<float> rgba;    // the same coverage in all four components
  Mask() : values(size_t(kSide) * kSide), rgba(size_t(kSide) * kSide * 4) {
    const double lo = 256, hi = kSide - 256, radius = 300;
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++) {
        const double px = x + 0.5, py = y + 0.5;
        const double qx = std::max(std::max(lo + radius - px, px - (hi - radius)), 0.0);
        const double qy = std::max(std::max(lo + radius - py, py - (hi - radius)), 0.0);
        const double inside = std::min(std::max(lo - px, px - hi), std::max(lo - py, py - hi));
        const double d = (qx > 0 || qy > 0) ? std::hypot(qx, qy) - radius : inside;
        const double v = std::min(std::max(0.5 - d, 0.0), 1.0);
        const size_t i = size_t(y) * kSide + x;
        values[i] = static_cast<float>(std::lround(v * 255)) / 255.0f;
        for (int k = 0; k < 4; k++) rgba[i * 4 + k] = values[i];
      }
  }
  // A new image over the values each time, so that no cached pass of an
  // earlier iteration answers for this one: an intensity image for one
  // channel, RGBA float for four.
  Ref<JXImage> image(int channels) const {
    const float* data = channels == 1 ? values.data() : rgba.data();
    const size_t bytes = (channels == 1 ? values.size() : rgba.size()) * sizeof(float);
    Ref<MRData> wrapped = MRData::dataWithBytesNoCopy(const_cast<float*>(data), bytes, false);
    Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
    return JXImage::imageWithBitmapData(wrapped.get(), size_t(kSide) * channels * sizeof(float),
                                        DXSizeMake(kSide, kSide), channels == 1 ? kJXFormatIf : kJXFormatRGBAf,
                                        unmatched.get());
  }
};

const Mask& mask() {
  static const Mask* m = new Mask();
  return *m;
}

// A float bitmap context of one channel (intensity) or four (RGBA), its
// working format the same, without colour matching.
struct Target {
  int channels;
  std::vector<float> values;
  Ref<JXBitmapContext> context;
  explicit Target(int n) : channels(n), values(size_t(kSide) * kSide * n) {
    const int32_t format = n == 1 ? kJXFormatIf : kJXFormatRGBAf;
    Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
        {{S(kJXContextOutputColorSpace).get(), MRNull::null()},
         {S(kJXContextWorkingColorSpace).get(), MRNull::null()},
         {S(kJXContextWorkingFormat).get(), MRNumber::numberWithInt(format).get()}});
    context = JXBitmapContext::contextWithBitmap(values.data(), size_t(kSide) * n * sizeof(float),
                                                 DXRectMake(0, 0, kSide, kSide), format, options.get());
  }
};

Target& target(int channels) {
  static Target* one = new Target(1);
  static Target* four = new Target(4);
  return channels == 1 ? *one : *four;
}

bool renderOurs(int channels) {
  MRAutoreleasePool pool;
  Ref<JXImage> input = mask().image(channels);
  Ref<MRNumber> radius = MRNumber::numberWithFloat(10), yes = MRNumber::numberWithBool(true);
  Ref<JXImage> out = generator_filters::outputOfFilter(
      "JXAdvancedHeightFieldFromMask", {{"inputImage", input.get()}, {"inputRadius", radius.get()},
                                        {"inputEdgeClamp", yes.get()}});
  if (!out || !target(channels).context) return false;
  target(channels).context->render(out.get());
  return true;
}

// Our height field on that many channels (channel 0, rows top first),
// rendered once.
const std::vector<float>& ours(int channels) {
  static std::map<int, std::vector<float>> heights;
  std::vector<float>& h = heights[channels];
  if (h.empty() && renderOurs(channels)) {
    h.resize(size_t(kSide) * kSide);
    for (size_t i = 0; i < h.size(); i++) h[i] = target(channels).values[i * channels];
  }
  return h;
}

std::map<std::string, double> g_peer_seconds;

// Compares a peer's heights (channel 0 of pixels `channels` floats apart)
// with ours on as many channels and keeps its time when they agree.
void reportPeer(benchmark::State& state, const std::string& peer, int channels, double seconds,
                const float* heights) {
  const std::vector<float>& mine = ours(channels);
  state.counters["threads"] = bench::peer_threads();
  if (mine.empty() || heights == nullptr) {
    state.SkipWithError("no output to compare");
    return;
  }
  double worst = 0, sum = 0;
  for (size_t i = 0; i < mine.size(); i++) {
    const double d = std::fabs(double(mine[i]) - heights[i * channels]);
    worst = std::max(worst, d);
    sum += d;
  }
  state.counters["max_diff"] = worst;
  state.counters["mean_diff"] = sum / double(mine.size());
  const bool same = sum / double(mine.size()) <= kMeanTolerance && worst <= kMaxTolerance;
  state.counters["same_output"] = same ? 1 : 0;
  if (same) g_peer_seconds[peer + "_c" + std::to_string(channels)] = seconds;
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
    cv::multiply(clamped, field, blurred);
  };
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) chain();
  reportPeer(state, "opencv", channels, bench::per_iteration(state, start),
             reinterpret_cast<const float*>(blurred.data));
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
    return bench::compute(clamped.multiply(running));
  };
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) field = chain();
  const double seconds = bench::per_iteration(state, start);
  size_t size = 0;
  const float* heights = field.is_null() ? nullptr : static_cast<const float*>(field.write_to_memory(&size));
  reportPeer(state, "vips", channels, seconds, heights);
  g_free(const_cast<float*>(heights));
}

void BM_HeightField_Helvin(benchmark::State& state) {
  const int channels = int(state.range(0));
  ours(channels);
  const double cpu = process_cpu_seconds();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!renderOurs(channels)) {
      state.SkipWithError("no output image");
      return;
    }
  }
  const double seconds = bench::per_iteration(state, start);
  if (seconds > 0) state.counters["cpus_used"] = (process_cpu_seconds() - cpu) / (seconds * double(state.iterations()));
  state.counters["threads"] = bench::peer_threads();
  const std::string suffix = "_c" + std::to_string(channels);
  for (const char* peer : {"opencv", "vips"}) {
    auto it = g_peer_seconds.find(peer + suffix);
    if (it != g_peer_seconds.end() && it->second > 0) state.counters[std::string("ours_over_") + peer] = seconds / it->second;
  }
}

// ---- Widget gradients and patterns, 4096 x 4096 RGBA_8.

constexpr int kWide = 4096;

struct Stop {
  double location, r, g, b;
};
constexpr Stop kStops[5] = {{0, 0.1, 0.2, 0.8}, {0.2, 0.9, 0.3, 0.1}, {0.45, 1, 1, 0.2}, {0.8, 0.2, 0.7, 0.6},
                            {1, 0.95, 0.95, 1}};

// An RGBA_8 bitmap context without colour matching.
struct Canvas {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kWide) * kWide * 4);
  Ref<JXBitmapContext> context;
  Canvas() {
    Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
        {{S(kJXContextOutputColorSpace).get(), MRNull::null()}, {S(kJXContextWorkingColorSpace).get(), MRNull::null()}});
    context = JXBitmapContext::contextWithBitmap(bytes.data(), kWide * 4, DXRectMake(0, 0, kWide, kWide),
                                                 kJXFormatRGBA8, options.get());
  }
};

Ref<JXImage> ourGradient() {
  std::vector<Ref<MRObject>> keep;
  std::vector<std::pair<const char*, MRObject*>> inputs;
  auto add = [&](const char* key, Ref<MRObject> v) {
    keep.push_back(v);
    inputs.emplace_back(key, v.get());
  };
  static const char* const colours[] = {"inputColor0", "inputColor1", "inputColor2", "inputColor3", "inputColor4"};
  static const char* const locations[] = {"inputLocation0", "inputLocation1", "inputLocation2", "inputLocation3",
                                          "inputLocation4"};
  static const char* const spreads[] = {"inputSpread0", "inputSpread1", "inputSpread2", "inputSpread3",
                                        "inputSpread4"};
  add("inputPoint0", JXVector::vectorWithX(0, 0));
  add("inputPoint1", JXVector::vectorWithX(kWide, 0));
  add("inputSmoothness", MRNumber::numberWithFloat(0));
  for (int k = 0; k < 5; k++) {
    add(colours[k], JXColor::colorWithRed(kStops[k].r, kStops[k].g, kStops[k].b, 1));
    add(locations[k], MRNumber::numberWithFloat(static_cast<float>(kStops[k].location)));
    add(spreads[k], MRNumber::numberWithFloat(1));
  }
  Ref<JXFilter> f = JXFilter::filterWithName(S("JXCubicGradientGenerator5").get());
  if (!f) return nullptr;
  for (const auto& [key, value] : inputs) f->setValue_forKey(value, S(key).get());
  return Ref<JXImage>(dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get()));
}

// A 64 x 64 premultiplied tile whose last row and column repeat its first.
const std::vector<uint8_t>& tileBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out(64 * 64 * 4);
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++) {
        const int u = x % 63, v = y % 63;
        const double a = 0.6 + 0.4 * std::sin(u * 0.0997) * std::sin(v * 0.0997);
        const double c[3] = {0.5 + 0.5 * std::sin(u * 0.2), 0.5 + 0.5 * std::cos(v * 0.3), (u ^ v) / 63.0};
        uint8_t* p = &out[(size_t(y) * 64 + x) * 4];
        for (int k = 0; k < 3; k++) p[k] = static_cast<uint8_t>(std::lround(c[k] * a * 255));
        p[3] = static_cast<uint8_t>(std::lround(a * 255));
      }
    return out;
  }();
  return bytes;
}

Ref<JXImage> ourPattern() {
  Ref<MRData> data = MRData::dataWithBytes(tileBytes().data(), tileBytes().size());
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  Ref<JXImage> tile = JXImage::imageWithBitmapData(data.get(), 64 * 4, DXSizeMake(64, 64), kJXFormatRGBA8,
                                                   unmatched.get());
  Ref<MRNumber> scale = MRNumber::numberWithFloat(1);
  // Anchored at the first pixel centre of the bottom row, which puts the
  // tile's top row at the render's top (4095 is a multiple of 63).
  Ref<JXVector> centre = JXVector::vectorWithX(0.5, 0.5);
  return generator_filters::outputOfFilter(
      "JXPatternRepeat", {{"inputImage", tile.get()}, {"inputScale", scale.get()}, {"inputCenter", centre.get()}});
}

struct Widget {
  const char* name;
  Ref<JXImage> (*make)();
};
const Widget kGradient = {"gradient", &ourGradient}, kPattern = {"pattern", &ourPattern};

Canvas& canvasOf(const Widget& w) {
  static std::map<std::string, Canvas*> canvases;
  Canvas*& c = canvases[w.name];
  if (c == nullptr) c = new Canvas();
  return *c;
}

bool renderWidget(const Widget& w) {
  MRAutoreleasePool pool;
  generator_filters::defineGeneratorFilters();
  Ref<JXImage> image = w.make();
  Canvas& c = canvasOf(w);
  if (!image || !c.context) return false;
  c.context->render(image.get());
  return true;
}

const std::vector<uint8_t>* widgetOutput(const Widget& w) {
  static std::map<std::string, bool> done;
  if (!done[w.name]) done[w.name] = renderWidget(w);
  return done[w.name] ? &canvasOf(w).bytes : nullptr;
}

std::map<std::string, double> g_widget_peer_seconds;

void comparePeer(benchmark::State& state, const Widget& w, const std::string& peer, double seconds,
                 const std::vector<uint8_t>& rgba) {
  const std::vector<uint8_t>* mine = widgetOutput(w);
  if (mine == nullptr) {
    state.SkipWithError("no output to compare");
    return;
  }
  const OutputDistance d = output_distance(mine->data(), rgba.data(), size_t(kWide) * 4, 4, 0, 0, kWide, kWide);
  // The same picture: no more than 0.1 % of the values off by more than 2
  // levels (the tile's bilinear weights round differently at a few texels).
  if (report_distance(state, d, {2.0, 0.1})) g_widget_peer_seconds[w.name + std::string("_") + peer] = seconds;
}

void BM_CubicGradient5_Cairo(benchmark::State& state) {
  std::vector<uint8_t> argb(size_t(kWide) * kWide * 4);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(argb.data(), CAIRO_FORMAT_ARGB32, kWide, kWide,
                                                                 kWide * 4);
  cairo_t* cr = cairo_create(surface);
  cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, kWide, 0);
  for (const Stop& s : kStops) cairo_pattern_add_color_stop_rgb(pattern, s.location, s.r, s.g, s.b);
  cairo_set_source(cr, pattern);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    cairo_paint(cr);
    cairo_surface_flush(surface);
  }
  const double seconds = bench::per_iteration(state, start);
  // ARGB32 is B, G, R, A in memory here; ours is R, G, B, A.
  std::vector<uint8_t> rgba(argb.size());
  for (size_t i = 0; i < argb.size(); i += 4) {
    rgba[i] = argb[i + 2];
    rgba[i + 1] = argb[i + 1];
    rgba[i + 2] = argb[i];
    rgba[i + 3] = argb[i + 3];
  }
  comparePeer(state, kGradient, "cairo", seconds, rgba);
  cairo_pattern_destroy(pattern);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

void BM_PatternRepeat_Pixman(benchmark::State& state) {
  std::vector<uint8_t> rgba(size_t(kWide) * kWide * 4);
  pixman_image_t* tile = pixman_image_create_bits(PIXMAN_a8b8g8r8, 63, 63,
                                                  reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(tileBytes().data())),
                                                  64 * 4);
  pixman_image_set_repeat(tile, PIXMAN_REPEAT_NORMAL);
  pixman_image_set_filter(tile, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_t* dest =
      pixman_image_create_bits(PIXMAN_a8b8g8r8, kWide, kWide, reinterpret_cast<uint32_t*>(rgba.data()), kWide * 4);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) pixman_image_composite32(PIXMAN_OP_SRC, tile, nullptr, dest, 0, 0, 0, 0, 0, 0, kWide, kWide);
  const double seconds = bench::per_iteration(state, start);
  comparePeer(state, kPattern, "pixman", seconds, rgba);
  pixman_image_unref(dest);
  pixman_image_unref(tile);
}

void BM_Widget_Helvin(benchmark::State& state, const Widget* w, const char* peer) {
  if (widgetOutput(*w) == nullptr) {
    state.SkipWithError("no output image");
    return;
  }
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) renderWidget(*w);
  const double seconds = bench::per_iteration(state, start);
  state.counters["threads"] = bench::peer_threads();
  auto it = g_widget_peer_seconds.find(w->name + std::string("_") + peer);
  if (it != g_widget_peer_seconds.end() && it->second > 0) state.counters[std::string("ours_over_") + peer] = seconds / it->second;
}


// ---- The whole-button filter.

constexpr int kMaskWidth = 4096, kMaskHeight = 1024;
constexpr double kMaskX0 = 256, kMaskY0 = 128, kMaskX1 = 3840, kMaskY1 = 896, kMaskRadius = 96;

// The signed distance of a point from the rounded rectangle's edge.
double maskDistance(double x, double y) {
  const double lx = kMaskX0 + kMaskRadius, hx = kMaskX1 - kMaskRadius;
  const double ly = kMaskY0 + kMaskRadius, hy = kMaskY1 - kMaskRadius;
  const double qx = std::max({lx - x, 0.0, x - hx}), qy = std::max({ly - y, 0.0, y - hy});
  return std::hypot(qx, qy) - kMaskRadius;
}

Ref<JXFilter> fullButton(std::initializer_list<std::pair<const char*, Ref<MRObject>>> inputs) {
  generator_filters::defineGeneratorFilters();
  Ref<JXFilter> f = JXFilter::filterWithName(S("JXFullButton").get());
  if (!f) return f;
  f->setDefaults();
  for (const auto& [key, value] : inputs) f->setValue_forKey(value.get(), S(key).get());
  return f;
}

struct MaskCanvas {
  int width, height;
  std::vector<uint8_t> bytes;
  Ref<JXBitmapContext> context;
  MaskCanvas(int w, int h) : width(w), height(h), bytes(size_t(w) * h * 4) {
    Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
        {{S(kJXContextOutputColorSpace).get(), MRNull::null()}, {S(kJXContextWorkingColorSpace).get(), MRNull::null()}});
    context = JXBitmapContext::contextWithBitmap(bytes.data(), size_t(w) * 4, DXRectMake(0, 0, w, h), kJXFormatRGBA8,
                                                 options.get());
  }
};

MaskCanvas& maskCanvas() {
  static MaskCanvas* c = new MaskCanvas(kMaskWidth, kMaskHeight);
  return *c;
}

bool renderMask() {
  MRAutoreleasePool pool;
  const double r = kMaskRadius;
  Ref<JXFilter> f = fullButton(
      {{"inputButtonType", MRNumber::numberWithInt(2)},
       {"inputRoundRectangleRect", JXVector::vectorWithX(kMaskX0 + r, kMaskY0 + r, kMaskX1 - kMaskX0 - 2 * r,
                                                         kMaskY1 - kMaskY0 - 2 * r)},
       {"inputButtonRadius", MRNumber::numberWithFloat(float(r))},
       {"inputOutsideShadowColor", JXColor::colorWithRed(1, 1, 1, 1)}});
  auto* button = dynamic_cast<JXFullButton*>(f.get());
  Ref<JXImage> mask = button ? button->computeAlphaMask() : Ref<JXImage>();
  if (!mask || !maskCanvas().context) return false;
  std::fill(maskCanvas().bytes.begin(), maskCanvas().bytes.end(), 0);
  maskCanvas().context->render(mask.get());
  return true;
}

const std::vector<uint8_t>* ourMask() {
  static const bool done = renderMask();
  return done ? &maskCanvas().bytes : nullptr;
}

double g_mask_cairo_seconds = 0;

void BM_RoundRectMask_Cairo(benchmark::State& state) {
  std::vector<uint8_t> argb(size_t(kMaskWidth) * kMaskHeight * 4);
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(argb.data(), CAIRO_FORMAT_ARGB32, kMaskWidth, kMaskHeight, kMaskWidth * 4);
  cairo_t* cr = cairo_create(surface);
  const double r = kMaskRadius;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_new_path(cr);
    cairo_arc(cr, kMaskX1 - r, kMaskY0 + r, r, -M_PI / 2, 0);
    cairo_arc(cr, kMaskX1 - r, kMaskY1 - r, r, 0, M_PI / 2);
    cairo_arc(cr, kMaskX0 + r, kMaskY1 - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, kMaskX0 + r, kMaskY0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_fill(cr);
    cairo_surface_flush(surface);
  }
  const double seconds = bench::per_iteration(state, start);
  const std::vector<uint8_t>* mine = ourMask();
  state.counters["threads"] = 1;
  if (mine == nullptr) {
    state.SkipWithError("no output to compare");
  } else {
    // Alpha only (byte 3 of both layouts), off the one-unit edge band; the
    // shape is symmetric top to bottom, so the row order does not matter.
    double worst = 0;
    for (int y = 0; y < kMaskHeight; y++)
      for (int x = 0; x < kMaskWidth; x++) {
        if (std::fabs(maskDistance(x + 0.5, y + 0.5)) <= 1) continue;
        const size_t i = (size_t(y) * kMaskWidth + x) * 4 + 3;
        worst = std::max(worst, std::fabs(double((*mine)[i]) - double(argb[i])));
      }
    state.counters["max_diff"] = worst;
    state.counters["same_output"] = worst <= 2 ? 1 : 0;
    if (worst <= 2) g_mask_cairo_seconds = seconds;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

void BM_RoundRectMask_Helvin(benchmark::State& state) {
  if (ourMask() == nullptr) {
    state.SkipWithError("no output image");
    return;
  }
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) renderMask();
  const double seconds = bench::per_iteration(state, start);
  state.counters["threads"] = bench::peer_threads();
  if (g_mask_cairo_seconds > 0) state.counters["ours_over_cairo"] = seconds / g_mask_cairo_seconds;
}

// A ball of radius 50, the material of every layer of the timed button.
Ref<JXImage> ballImage() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out(100 * 100 * 4);
    for (int y = 0; y < 100; y++)
      for (int x = 0; x < 100; x++) {
        const double u = (x + 0.5 - 50) / 50, v = (y + 0.5 - 50) / 50, q = u * u + v * v;
        const double k = q < 1 ? 0.3 + 0.7 * std::max(0.0, -0.4 * u + 0.5 * v + 0.77 * std::sqrt(1 - q)) : 0;
        uint8_t* p = &out[(size_t(y) * 100 + x) * 4];
        p[0] = uint8_t(std::lround(k * 90)), p[1] = uint8_t(std::lround(k * 140)), p[2] = uint8_t(std::lround(k * 240));
        p[3] = q < 1 ? 255 : 0;
      }
    return out;
  }();
  Ref<MRData> data = MRData::dataWithBytesNoCopy(bytes.data(), bytes.size(), false);
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data.get(), 100 * 4, DXSizeMake(100, 100), kJXFormatRGBA8, unmatched.get());
}

void BM_WholeButton_Helvin(benchmark::State& state) {
  static MaskCanvas* canvas = new MaskCanvas(512, 128);
  Ref<JXImage> ball = ballImage();
  auto once = [&] {
    MRAutoreleasePool pool;
    Ref<JXFilter> f = fullButton(
        {{"inputButtonType", MRNumber::numberWithInt(2)},
         {"inputRoundRectangleRect", JXVector::vectorWithX(40, 40, 432, 48)},
         {"inputButtonRadius", MRNumber::numberWithFloat(24)},
         {"inputButtonMaterialMap", ball}, {"inputInlayMaterialMap", ball}, {"inputHighlightMaterialMap", ball},
         {"inputButtonMapRadius", MRNumber::numberWithFloat(50)}, {"inputInlayMapRadius", MRNumber::numberWithFloat(50)},
         {"inputHighlightMapRadius", MRNumber::numberWithFloat(50)}, {"inputShowButton", MRNumber::numberWithBool(true)},
         {"inputShowHighlight", MRNumber::numberWithBool(true)}, {"inputHighlightOpacity", MRNumber::numberWithFloat(0.4f)},
         {"inputInlayRadius", MRNumber::numberWithFloat(30)}, {"inputOutlineMaxRadius", MRNumber::numberWithFloat(24)},
         {"inputOutlineThickness", MRNumber::numberWithFloat(0.2f)},
         {"inputShowOutsideShadow", MRNumber::numberWithBool(true)},
         {"inputInsideShadowOffset", JXVector::vectorWithX(0, -2)}});
    Ref<MRObject> out = f ? f->valueForKey(S("outputImage").get()) : Ref<MRObject>();
    auto* image = dynamic_cast<JXImage*>(out.get());
    if (image == nullptr || !canvas->context) return false;
    canvas->context->render(image);
    return true;
  };
  if (!once()) {
    state.SkipWithError("no output image");
    return;
  }
  for (auto _ : state) once();
  state.counters["threads"] = bench::peer_threads();
}

}  // namespace

BENCHMARK(BM_CubicGradient5_Cairo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Widget_Helvin, CubicGradient5, &kGradient, "cairo")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PatternRepeat_Pixman)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Widget_Helvin, PatternRepeat, &kPattern, "pixman")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeightField_OpenCV)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeightField_Vips)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeightField_Helvin)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundRectMask_Cairo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundRectMask_Helvin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeButton_Helvin)->Unit(benchmark::kMillisecond)->UseRealTime();
