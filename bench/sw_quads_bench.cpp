// 1,000 premultiplied ARGB quads of 256 x 256 texels composited source-over
// into a 2048 x 2048 target, nearest and bilinear, placed by translation
// only or rotated and scaled: through the software rasteriser and, as the
// reference on the same input and on one thread as well, through pixman's
// pixman_image_composite32. pixman runs first; the software runs report
// ours_over_pixman (their time over pixman's: below 1, the software path is
// faster).

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "bench/output_distance.h"
#include "bench/software_target.h"
#include "compositor/ogl/gl_context.h"
#include "compositor/software/sw_context.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "toolkit/shape.h"
#include "bench/bench_timing.h"

namespace {

constexpr int kTarget = 2048;
constexpr int kTile = 256;
constexpr int kQuads = 1000;
constexpr double kAngle = 0.5235987755982988;  // 30 degrees
constexpr double kScale = 0.8;

// pixman's seconds per iteration and its picture, by (linear, rotated).
std::map<std::pair<bool, bool>, double> g_pixman_seconds;
std::map<std::pair<bool, bool>, std::vector<uint32_t>> g_pixman_pictures;

using bench::seconds_since;

void position(int i, int *x, int *y) {
  *x = (i * 37) % (kTarget - 2 * kTile) + kTile / 2;
  *y = (i * 53) % (kTarget - 2 * kTile) + kTile / 2;
}

// Half-transparent premultiplied 0xAARRGGBB texels with a gradient.
std::vector<uint32_t> tile_pixels() {
  std::vector<uint32_t> p(size_t(kTile) * kTile);
  for (int y = 0; y < kTile; y++)
    for (int x = 0; x < kTile; x++) {
      uint32_t const a = 160, r = uint32_t(x) * a / 255, g = uint32_t(y) * a / 255, b = a / 2;
      p[size_t(y * kTile + x)] = a << 24 | r << 16 | g << 8 | b;
    }
  return p;
}

// The corners of quad i: the tile placed at its position, or rotated and
// scaled about the tile's centre.
void corners(int i, bool rotated, double out[4][2]) {
  int x, y;
  position(i, &x, &y);
  double const u[4][2] = {{0, 0}, {kTile, 0}, {kTile, kTile}, {0, kTile}};
  double const c = rotated ? std::cos(kAngle) * kScale : 1, s = rotated ? std::sin(kAngle) * kScale : 0;
  for (int k = 0; k < 4; k++) {
    double const dx = u[k][0] - kTile / 2.0, dy = u[k][1] - kTile / 2.0;
    out[k][0] = x + kTile / 2.0 + c * dx - s * dy;
    out[k][1] = y + kTile / 2.0 + s * dx + c * dy;
  }
}

void Software(benchmark::State &state, bool linear, bool rotated) {
  std::vector<uint32_t> tile = tile_pixels();
  size_t const rowbytes = kTile * 4;
  Ref<LV::Render::Image> image = LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, kTile, kTile, 1, nullptr,
                                                              tile.data(), &rowbytes, nullptr, nullptr);
  SoftwareTarget sw(kTarget);
  std::vector<uint32_t> &target = sw.pixels;
  LV::OGL::SWContext &ctx = sw.ctx;
  LV::OGL::Gstate &root = sw.root;
  LV::OGL::TextureFilter const filter = linear ? LV::OGL::kFilterLinear : LV::OGL::kFilterNearest;
  auto const start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::fill(target.begin(), target.end(), 0);
    LV::OGL::Context::FrameScope frame(ctx, &root);
    float rect[4];
    ctx.bind_image_impl(0, image.get(), LV::OGL::kBindFlipped, filter, filter, 0, rect);
    LV::OGL::ContextState &s = ctx.pending_state();
    s.function = LV::OGL::kFunctionTexture;
    s.blend = LV::OGL::ContextState::kBlendEnabled | LV::OGL::kBlendFunctionSourceOver;
    for (int i = 0; i < kQuads; i++) {
      double q[4][2];
      corners(i, rotated, q);
      ctx.array_check(1);
      ctx.array_quad2d(q[0][0], q[0][1], q[1][0], q[1][1], q[2][0], q[2][1], q[3][0], q[3][1]);
      ctx.array_tex_rect(0, rect[0], rect[1], rect[2], rect[3]);
      ctx.array_color(0xFFFFFFFFu);
    }
    ctx.array_flush();
    ctx.array_empty();
    benchmark::DoNotOptimize(target.data());
  }
  const double seconds = state.iterations() ? seconds_since(start) / double(state.iterations()) : 0;
  // The ratio only for the same picture: bilinear weights round apart by a
  // level, and pixman keeps its matrices in 16.16 fixed point, which moves
  // the samples of a turned tile by a hundredth of a pixel or so.
  auto const picture = g_pixman_pictures.find({linear, rotated});
  bool same = false;
  if (picture != g_pixman_pictures.end())
    same = report_distance(state,
                           output_distance(reinterpret_cast<const uint8_t *>(target.data()),
                                           reinterpret_cast<const uint8_t *>(picture->second.data()),
                                           size_t(kTarget) * 4, 4, 0, 0, kTarget, kTarget),
                           rotated ? OutputTolerance{0.5, 2.0} : OutputTolerance{0.5, 1.0});
  auto const it = g_pixman_seconds.find({linear, rotated});
  if (same && it != g_pixman_seconds.end() && seconds > 0) state.counters["ours_over_pixman"] = seconds / it->second;
  state.SetItemsProcessed(state.iterations() * kQuads);
}

void Pixman(benchmark::State &state, bool linear, bool rotated) {
  std::vector<uint32_t> tile = tile_pixels();
  std::vector<uint32_t> target(size_t(kTarget) * kTarget);
  pixman_image_t *src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kTile, kTile, tile.data(), kTile * 4);
  pixman_image_t *dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kTarget, kTarget, target.data(), kTarget * 4);
  pixman_image_set_filter(src, linear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
  auto const start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::fill(target.begin(), target.end(), 0);
    for (int i = 0; i < kQuads; i++) {
      double q[4][2];
      corners(i, rotated, q);
      double x0 = q[0][0], y0 = q[0][1], x1 = x0, y1 = y0;
      for (auto &p : q) x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
      int const bx = int(std::floor(x0)), by = int(std::floor(y0));
      int const bw = int(std::ceil(x1)) - bx, bh = int(std::ceil(y1)) - by;
      // Destination pixel (bx + u, by + v) samples the source through the
      // inverse of the quad's placement.
      double const c = rotated ? std::cos(kAngle) / kScale : 1, s = rotated ? std::sin(kAngle) / kScale : 0;
      double const cx = q[0][0] + (q[2][0] - q[0][0]) / 2, cy = q[0][1] + (q[2][1] - q[0][1]) / 2;
      // source = R^-1 (dest - centre) + tile centre; dest = (bx, by) + (u, v)
      double const ox = bx - cx, oy = by - cy;
      pixman_transform_t t;
      t.matrix[0][0] = pixman_double_to_fixed(c);
      t.matrix[0][1] = pixman_double_to_fixed(s);
      t.matrix[0][2] = pixman_double_to_fixed(c * ox + s * oy + kTile / 2.0);
      t.matrix[1][0] = pixman_double_to_fixed(-s);
      t.matrix[1][1] = pixman_double_to_fixed(c);
      t.matrix[1][2] = pixman_double_to_fixed(-s * ox + c * oy + kTile / 2.0);
      t.matrix[2][0] = 0;
      t.matrix[2][1] = 0;
      t.matrix[2][2] = pixman_fixed_1;
      pixman_image_set_transform(src, &t);
      pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, bx, by, bw, bh);
    }
    benchmark::DoNotOptimize(target.data());
  }
  if (state.iterations()) g_pixman_seconds[{linear, rotated}] = seconds_since(start) / double(state.iterations());
  g_pixman_pictures[{linear, rotated}] = target;
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * kQuads);
}

#define SW_QUADS_BENCH(name, fn, linear, rotated)                                              \
  BENCHMARK_CAPTURE(fn, name, linear, rotated)->Unit(benchmark::kMillisecond)->UseRealTime();

SW_QUADS_BENCH(NearestTranslated, Pixman, false, false)
SW_QUADS_BENCH(NearestTranslated, Software, false, false)
SW_QUADS_BENCH(BilinearTranslated, Pixman, true, false)
SW_QUADS_BENCH(BilinearTranslated, Software, true, false)
SW_QUADS_BENCH(NearestRotatedScaled, Pixman, false, true)
SW_QUADS_BENCH(NearestRotatedScaled, Software, false, true)
SW_QUADS_BENCH(BilinearRotatedScaled, Pixman, true, true)
SW_QUADS_BENCH(BilinearRotatedScaled, Software, true, true)

}  // namespace
