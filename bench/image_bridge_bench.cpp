// The compositor's image-filter bridge on the software back end: a 1024 x
// 1024 layer blurred by JXGaussianBlur of radius 10 through the bridge
// (surface to image, filter, render into the destination), against the
// same filter rendered straight into a bitmap context, and against
// libvips's gaussblur of sigma 10, all over the same bytes and on the same
// thread count (the engine's processor count, given to libvips as its
// concurrency).
//
// The filter blurs in the context's linear working space, matching from
// and back to the compositor's sRGB; libvips is given the same work: the
// bytes taken from sRGB to linear scRGB (float), blurred at float
// precision with its kernel reaching as far as ours, and taken back to
// sRGB bytes. Those agree with ours within 2 levels (mean 0.2); an
// integer-precision blur of the sRGB bytes makes another picture (about 12
// levels off on average: blurring gamma-encoded values darkens every
// edge), and the approximate precision misses by up to 19 levels.
//
// The machine is shared, so the three sides run interleaved, one of each
// per iteration in a rotating order, and the iteration time is the
// bridge's. Counters: the median milliseconds of each side (bridge_ms,
// straight_ms, vips_ms), the ratios
// ours_over_straight and ours_over_vips (the bridge's median over the
// other side's, below 1: the bridge is faster), and the distance of the
// bridge's picture from each other side's (output_distance.h) over the
// whole picture for the straight render (straight_max_diff, ...) and away
// from the edges for libvips (vips_max_diff, ...), where the sides read
// different things outside the picture; a ratio is given only where the
// pictures are the same.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <vips/vips8>

#include "bench/bench_timing.h"
#include "bench/output_distance.h"
#include "bench/peer_threads.h"
#include "compositor/jx/jx_bridge.h"
#include "compositor/software/sw_context.h"
#include "filters/builtin_filters.h"
#include "helvin/JXContextOptions.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "render/objects/filter.h"
#include "toolkit/shape.h"

namespace {

constexpr int kSide = 1024;
constexpr double kRadius = 10;
// Three sigmas and a little: how far in from the edges libvips's picture
// (edges extended) and ours (transparent outside) agree.
constexpr int kEdge = 32;
// libvips cuts its kernel where it falls below this share of its peak: at
// about 3 sigmas, so that what it leaves out weighs under a level. Its
// default (0.2, under 2 sigmas) makes a narrower blur, up to 59 levels off
// ours.
constexpr double kVipsMinAmplitude = 0.01;

// Opaque tiles of 32 x 32 pixels in random colours with a little noise
// over them: edges a blur must keep in place, so that a picture moved or
// turned over shows in the comparison.
std::vector<uint32_t> const &pixels() {
  static auto *p = [] {
    auto *v = new std::vector<uint32_t>(size_t(kSide) * kSide);
    uint32_t x = 12345;
    auto next = [&x] { return x = x * 1103515245u + 12345u; };
    std::vector<uint32_t> tiles(size_t(kSide / 32) * (kSide / 32));
    for (auto &t : tiles) t = next() >> 8;
    for (int row = 0; row < kSide; row++)
      for (int col = 0; col < kSide; col++) {
        uint32_t const t = tiles[size_t(row / 32) * (kSide / 32) + size_t(col / 32)];
        uint32_t const n = next() >> 8;
        uint32_t w = 0xff000000u;
        for (int s = 0; s < 24; s += 8) {
          int const c = int((t >> s) & 0xff) + int((n >> s) & 0x1f) - 16;
          w |= uint32_t(std::clamp(c, 0, 255)) << s;
        }
        (*v)[size_t(row) * kSide + size_t(col)] = w;
      }
    return v;
  }();
  return *p;
}

Ref<LV::Render::Filter> blur() {
  static int const defined = JXBuiltinFiltersDefine();
  (void)defined;
  Ref<JXFilter> f = JXFilter::filterWithName(MRString::stringWithUTF8String("JXGaussianBlur").get());
  f->setDefaults();
  f->setValue_forKey(MRNumber::numberWithDouble(kRadius).get(), MRString::stringWithUTF8String("inputRadius").get());
  return LV::Render::Filter::new_image_filter(f.get());
}

// Through the bridge: the layer's surface (rows from the bottom edge up, as
// the compositor keeps them, so the source's rows go in the other way
// round) to an image, the filter, and the result rendered into the
// destination, whose memory holds its top row first, as the straight
// render's does.
class BridgeSide {
 public:
  std::vector<uint32_t> out = std::vector<uint32_t>(size_t(kSide) * kSide);

  explicit BridgeSide(LV::Render::Filter *f) : filter_(f) {
    ctx_.set_destination(out.data(), kSide * 4, 32, nullptr, 0, 0, 0, kSide, kSide);
    clip_ = std::make_unique<LV::Shape>(LV::Bounds{0, 0, kSide, kSide});
    g_.clip = clip_.get();
    g_.transform = &identity_;
    scope_ = std::make_unique<LV::OGL::Context::FrameScope>(ctx_, &g_);
    LV::Bounds const b{0, 0, kSide, kSide};
    surface_ = static_cast<LV::OGL::SWSurface *>(ctx_.create_surface(&b));
    for (int y = 0; y < kSide; y++)
      std::memcpy(surface_->pixels + y * surface_->rowbytes, &pixels()[size_t(kSide - 1 - y) * kSide], kSide * 4);
  }
  ~BridgeSide() {
    ctx_.release_surface(surface_);
    scope_.reset();
  }
  BridgeSide(BridgeSide const &) = delete;
  BridgeSide &operator=(BridgeSide const &) = delete;

  void run() {
    LV::Bounds const b{0, 0, kSide, kSide};
    void const *image = LV::OGL::apply_jxfilter(filter_, ctx_.create_jximage(surface_, nullptr), true);
    ctx_.render_jximage(ctx_.jxcontext(), image, nullptr, &b, true);
  }
  DXColorSpace *color_space() const { return ctx_.color_space(); }

 private:
  LV::Render::Filter *filter_;
  LV::OGL::SWContext ctx_;
  std::unique_ptr<LV::Shape> clip_;
  LVTransform3D identity_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  LV::OGL::Gstate g_;
  std::unique_ptr<LV::OGL::Context::FrameScope> scope_;
  LV::OGL::SWSurface *surface_ = nullptr;
};

// The same filter on the same bytes, colour-managed as the bridge does it:
// the input tagged with the compositor's colour space and the context
// writing in it.
class StraightSide {
 public:
  std::vector<uint32_t> out = std::vector<uint32_t>(size_t(kSide) * kSide);

  StraightSide(LV::Render::Filter *f, DXColorSpace *space) : filter_(f), space_(space) {
    Ref<MRMutableDictionary> options = MRMutableDictionary::dictionary();
    if (space) options->setObject(space, MRString::stringWithUTF8String(kJXContextOutputColorSpace).get());
    ctx_ = JXBitmapContext::contextWithBitmap(out.data(), kSide * 4, DXRectMake(0, 0, kSide, kSide), 22,
                                              options.get());
  }
  void run() {
    MRAutoreleasePool pool;
    Ref<MRData> data =
        MRData::dataWithBytesNoCopy(const_cast<uint32_t *>(pixels().data()), pixels().size() * 4, false);
    Ref<JXImage> in = JXImage::imageWithBitmapData_colorSpace(data.get(), kSide * 4, DXSize{kSide, kSide}, 22, space_);
    MRObject *jf = filter_->image_filter();
    jf->setValue_forKey(in.get(), MRString::stringWithUTF8String("inputImage").get());
    Ref<MRObject> o = jf->valueForKey(MRString::stringWithUTF8String("outputImage").get());
    jf->setValue_forKey(nullptr, MRString::stringWithUTF8String("inputImage").get());
    ctx_->render(static_cast<JXImage *>(o.get()));
  }

 private:
  LV::Render::Filter *filter_;
  DXColorSpace *space_;
  Ref<JXBitmapContext> ctx_;
};

// libvips in linear light: sRGB bytes to scRGB, gaussblur at float
// precision, back to sRGB bytes. The bands are B, G, R, A; the conversion
// is the same curve on each colour band, so their order does not matter.
class VipsSide {
 public:
  std::vector<uint32_t> out = std::vector<uint32_t>(size_t(kSide) * kSide);

  bool ready() const { return ready_; }
  void run() {
    vips::VImage src = vips::VImage::new_from_memory(const_cast<uint32_t *>(pixels().data()), pixels().size() * 4,
                                                     kSide, kSide, 4, VIPS_FORMAT_UCHAR);
    vips::VImage blurred = src.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                               .colourspace(VIPS_INTERPRETATION_scRGB)
                               .gaussblur(kRadius, vips::VImage::option()
                                                       ->set("precision", VIPS_PRECISION_FLOAT)
                                                       ->set("min_ampl", kVipsMinAmplitude))
                               .colourspace(VIPS_INTERPRETATION_sRGB);
    size_t n = 0;
    void *mem = blurred.write_to_memory(&n);
    std::memcpy(out.data(), mem, std::min(n, out.size() * 4));
    g_free(mem);
  }

 private:
  bool ready_ = bench::peer_threads() > 0 && VIPS_INIT("helvin-bench") == 0;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

bool report(benchmark::State &state, std::string const &prefix, OutputDistance const &d, OutputTolerance t) {
  state.counters[prefix + "max_diff"] = d.max;
  state.counters[prefix + "mean_diff"] = d.mean;
  state.counters[prefix + "pct_over_2"] = d.pct_over_2;
  bool const same = d.mean <= t.mean && d.pct_over_2 <= t.pct_over_2;
  state.counters[prefix + "same_output"] = same ? 1 : 0;
  return same;
}

uint8_t const *bytes(std::vector<uint32_t> const &v) { return reinterpret_cast<uint8_t const *>(v.data()); }

void BM_BridgeGaussianBlur(benchmark::State &state) {
  int32_t const threads = bench::peer_threads();
  Ref<LV::Render::Filter> f = blur();
  BridgeSide bridge(f.get());
  StraightSide straight(f.get(), bridge.color_space());
  VipsSide vips;
  if (!vips.ready()) state.SkipWithError("no libvips");
  std::vector<double> seconds[3];
  auto side = [&](int k) {
    auto const start = std::chrono::steady_clock::now();
    if (k == 0) bridge.run();
    if (k == 1) straight.run();
    if (k == 2) vips.run();
    double const s = bench::seconds_since(start);
    seconds[k].push_back(s);
    return s;
  };
  int turn = 0;
  for (auto _ : state) {
    double ours = 0;
    for (int i = 0; i < 3; i++) {
      int const k = (turn + i) % 3;
      double const s = side(k);
      if (k == 0) ours = s;
    }
    turn++;
    state.SetIterationTime(ours);
  }
  size_t const row = size_t(kSide) * 4;
  // The straight render must make the bridge's picture within the tests'
  // tolerance of 1 level; libvips's blur kernel is another approximation.
  bool const same_straight = report(state, "straight_", output_distance(bytes(bridge.out), bytes(straight.out), row, 4,
                                                                        0, 0, kSide, kSide),
                                    OutputTolerance{0.5, 0.0});
  bool const same_vips = report(state, "vips_", output_distance(bytes(bridge.out), bytes(vips.out), row, 4, kEdge,
                                                                kEdge, kSide - kEdge, kSide - kEdge),
                                OutputTolerance{0.5, 1.0});
  double const b = median(seconds[0]), s = median(seconds[1]), v = median(seconds[2]);
  state.counters["bridge_ms"] = 1e3 * b;
  state.counters["straight_ms"] = 1e3 * s;
  state.counters["vips_ms"] = 1e3 * v;
  if (same_straight && s > 0) state.counters["ours_over_straight"] = b / s;
  if (same_vips && v > 0) state.counters["ours_over_vips"] = b / v;
  state.counters["threads"] = threads;
}
BENCHMARK(BM_BridgeGaussianBlur)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

}  // namespace
