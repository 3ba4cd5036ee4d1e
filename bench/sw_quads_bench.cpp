// 1,000 premultiplied ARGB quads of 256 x 256 texels composited source-over
// into a 2048 x 2048 target, nearest and bilinear, placed by translation
// only or rotated and scaled: through the software rasteriser and, as the
// reference on the same input and on one thread as well, through pixman's
// pixman_image_composite32. pixman runs first; the software runs report
// ours_over_pixman (their time over pixman's: below 1, the software path is
// faster).

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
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

// The cube frame: two 1024 x 768 opaque images on neighbouring faces of a
// cube turned 0.3 of its quarter turn, seen in perspective and drawn
// source-over into a 1024 x 768 target. Face k maps image point (u, v) to
// the homogeneous target point H_k (u, v, 1).
constexpr int kFaceW = 1024, kFaceH = 768;
constexpr double kCubeProgress = 0.3;
constexpr double kEyeDistance = 1.5 * (kFaceW + kFaceH) / 2;

struct Homography {
  double m[3][3];
};

// The face turned by theta about the vertical axis through the cube's
// centre, half a face width behind the target; the eye sits kEyeDistance in
// front of the target's centre, so w = 1 - z / distance.
Homography cube_face(double theta) {
  double const c = std::cos(theta), s = std::sin(theta), half = kFaceW / 2.0;
  double const cx = kFaceW / 2.0, cy = kFaceH / 2.0;
  // Face point (u, v): x = cx + (u - half) c + half s, y = v,
  // z = -(u - half) s + half c - half, all affine in (u, v).
  double const x[3] = {c, 0, cx - half * c + half * s};
  double const y[3] = {0, 1, 0};
  double const z[3] = {-s, 0, half * s + half * c - half};
  Homography h{};
  for (int j = 0; j < 3; j++) {
    double const w = (j == 2 ? 1.0 : 0.0) - z[j] / kEyeDistance;
    h.m[2][j] = w;
    h.m[0][j] = cx * w + (x[j] - (j == 2 ? cx : 0.0));
    h.m[1][j] = cy * w + (y[j] - (j == 2 ? cy : 0.0));
  }
  return h;
}

Homography cube_face(int k) {
  double const a = kCubeProgress * M_PI / 2;
  return cube_face(k == 0 ? -a : M_PI / 2 - a);
}

// The adjugate: the inverse up to a scale, which a homography ignores.
Homography inverse(Homography const &h) {
  auto const &m = h.m;
  Homography r{};
  r.m[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  r.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  r.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  r.m[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  r.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
  r.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  r.m[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  r.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
  r.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  return r;
}

// The target corners of face k (image corners (0,0), (W,0), (W,H), (0,H)),
// homogeneous.
void face_corners(int k, LVPoint out[4]) {
  Homography const h = cube_face(k);
  double const uv[4][2] = {{0, 0}, {kFaceW, 0}, {kFaceW, kFaceH}, {0, kFaceH}};
  for (int i = 0; i < 4; i++) {
    double p[3];
    for (int r = 0; r < 3; r++) p[r] = h.m[r][0] * uv[i][0] + h.m[r][1] * uv[i][1] + h.m[r][2];
    out[i] = LVPoint{p[0], p[1], 0, p[2]};
  }
}

// The target pixels the face covers, clipped to the target: x0, y0, x1, y1.
void face_box(int k, int box[4]) {
  LVPoint q[4];
  face_corners(k, q);
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (auto const &p : q)
    x0 = std::min(x0, p.x / p.w), x1 = std::max(x1, p.x / p.w), y0 = std::min(y0, p.y / p.w),
    y1 = std::max(y1, p.y / p.w);
  box[0] = std::max(0, int(std::floor(x0)));
  box[1] = std::max(0, int(std::floor(y0)));
  box[2] = std::min(kFaceW, int(std::ceil(x1)));
  box[3] = std::min(kFaceH, int(std::ceil(y1)));
}

// Opaque premultiplied 0xAARRGGBB texels: gradients and a fine checker, so
// that a sample moved by a fraction of a pixel shows.
std::vector<uint32_t> face_pixels(int k) {
  std::vector<uint32_t> p(size_t(kFaceW) * kFaceH);
  for (int y = 0; y < kFaceH; y++)
    for (int x = 0; x < kFaceW; x++) {
      uint32_t const r = uint32_t(x * 255 / (kFaceW - 1)), g = uint32_t(y * 255 / (kFaceH - 1));
      uint32_t const b = ((x >> 3) + (y >> 3) + k) % 2 ? 230 : 40;
      p[size_t(y) * kFaceW + size_t(x)] = 0xFF000000u | (k ? g : r) << 16 | (k ? r : g) << 8 | b;
    }
  return p;
}

// The exact picture: every target pixel centre mapped through the inverse
// homography in double precision, sampled bilinearly with transparent
// texels outside the image, composited source-over onto transparent.
std::vector<uint32_t> const &cube_reference() {
  static std::vector<uint32_t> const picture = [] {
    std::vector<uint32_t> target(size_t(kFaceW) * kFaceH, 0);
    for (int k = 0; k < 2; k++) {
      std::vector<uint32_t> const img = face_pixels(k);
      Homography const inv = inverse(cube_face(k));
      auto texel = [&](int x, int y, int c) -> double {
        if (x < 0 || y < 0 || x >= kFaceW || y >= kFaceH) return 0;
        return double(img[size_t(y) * kFaceW + size_t(x)] >> (8 * c) & 0xFF);
      };
      int box[4];
      face_box(k, box);
      for (int y = box[1]; y < box[3]; y++)
        for (int x = box[0]; x < box[2]; x++) {
          double const X = x + 0.5, Y = y + 0.5;
          double const w = inv.m[2][0] * X + inv.m[2][1] * Y + inv.m[2][2];
          double const u = (inv.m[0][0] * X + inv.m[0][1] * Y + inv.m[0][2]) / w - 0.5;
          double const v = (inv.m[1][0] * X + inv.m[1][1] * Y + inv.m[1][2]) / w - 0.5;
          if (!(u > -1 && v > -1 && u < kFaceW && v < kFaceH)) continue;
          int const iu = int(std::floor(u)), iv = int(std::floor(v));
          double const fu = u - iu, fv = v - iv;
          double s[4];
          for (int c = 0; c < 4; c++)
            s[c] = (texel(iu, iv, c) * (1 - fu) + texel(iu + 1, iv, c) * fu) * (1 - fv) +
                   (texel(iu, iv + 1, c) * (1 - fu) + texel(iu + 1, iv + 1, c) * fu) * fv;
          uint32_t &d = target[size_t(y) * kFaceW + size_t(x)];
          uint32_t out = 0;
          for (int c = 0; c < 4; c++) {
            double const v8 = s[c] + double(d >> (8 * c) & 0xFF) * (1 - s[3] / 255);
            out |= uint32_t(std::lround(std::clamp(v8, 0.0, 255.0))) << (8 * c);
          }
          d = out;
        }
    }
    return target;
  }();
  return picture;
}

double g_cube_pixman_seconds = 0;
std::vector<uint32_t> g_cube_pixman_picture;

OutputDistance cube_distance(std::vector<uint32_t> const &a, std::vector<uint32_t> const &b) {
  return output_distance(reinterpret_cast<const uint8_t *>(a.data()), reinterpret_cast<const uint8_t *>(b.data()),
                         size_t(kFaceW) * 4, 4, 0, 0, kFaceW, kFaceH);
}

void report_reference_distance(benchmark::State &state, std::vector<uint32_t> const &picture) {
  OutputDistance const d = cube_distance(picture, cube_reference());
  state.counters["ref_max_diff"] = d.max;
  state.counters["ref_mean_diff"] = d.mean;
  state.counters["ref_pct_over_2"] = d.pct_over_2;
}

void CubeSoftware(benchmark::State &state) {
  std::vector<uint32_t> faces[2] = {face_pixels(0), face_pixels(1)};
  size_t const rowbytes = kFaceW * 4;
  Ref<LV::Render::Image> images[2];
  for (int k = 0; k < 2; k++)
    images[k] = LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, kFaceW, kFaceH, 1, nullptr,
                                             faces[k].data(), &rowbytes, nullptr, nullptr);
  SoftwareTarget sw(kFaceW, kFaceH);
  LVPoint corners[2][4];
  for (int k = 0; k < 2; k++) face_corners(k, corners[k]);
  auto const start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::fill(sw.pixels.begin(), sw.pixels.end(), 0);
    LV::OGL::Context::FrameScope frame(sw.ctx, &sw.root);
    for (int k = 0; k < 2; k++) {
      // As a layer with a perspective transform: its corners carried
      // homogeneous, the division left to the rasteriser.
      float rect[4];
      sw.ctx.bind_image_impl(0, images[k].get(), LV::OGL::kBindFlipped, LV::OGL::kFilterLinear,
                             LV::OGL::kFilterLinear, 0, rect);
      LV::OGL::ContextState &s = sw.ctx.pending_state();
      s.function = LV::OGL::kFunctionTexture;
      s.blend = LV::OGL::ContextState::kBlendEnabled | LV::OGL::kBlendFunctionSourceOver;
      LVPoint const *q = corners[k];
      sw.ctx.array_check(1);
      sw.ctx.array_quad(q[0], q[1], q[2], q[3]);
      sw.ctx.array_tex_rect(0, rect[0], rect[1], rect[2], rect[3]);
      sw.ctx.array_color(0xFFFFFFFFu);
      sw.ctx.array_flush();
      sw.ctx.array_empty();
    }
    benchmark::DoNotOptimize(sw.pixels.data());
  }
  const double seconds = state.iterations() ? seconds_since(start) / double(state.iterations()) : 0;
  report_reference_distance(state, sw.pixels);
  bool same = false;
  if (!g_cube_pixman_picture.empty())
    same = report_distance(state, cube_distance(sw.pixels, g_cube_pixman_picture), OutputTolerance{0.5, 2.0});
  if (same && g_cube_pixman_seconds > 0 && seconds > 0) state.counters["ours_over_pixman"] = seconds / g_cube_pixman_seconds;
  state.SetItemsProcessed(state.iterations() * 2);
}

// pixman's matrix maps the destination to the source in 16.16 fixed point.
// Destination pixel (dest_x + i, dest_y + j) samples the transform of
// (src_x + i + 0.5, src_y + j + 0.5): with the face's box origin as dest and
// src 0, 0 the matrix works in box-local coordinates, whose translation
// terms stay small; and as scaling all nine entries leaves a homography
// unchanged, the largest is scaled near 2^14 so that the small perspective
// terms keep as many bits as 16.16 allows.
// Even so, one matrix over a whole face rounds its perspective term far
// enough to move the samples at the far side by a quarter pixel; pixman
// draws each face as columns this wide, each with the matrix of its own
// box, which keeps them within a few hundredths.
constexpr int kPixmanStrip = 32;

pixman_transform_t pixman_face_transform(int k, int const box[4]) {
  Homography const inv = inverse(cube_face(k));
  double m[3][3];
  double largest = 0;
  for (int r = 0; r < 3; r++) {
    m[r][0] = inv.m[r][0];
    m[r][1] = inv.m[r][1];
    m[r][2] = inv.m[r][0] * box[0] + inv.m[r][1] * box[1] + inv.m[r][2];
    for (double e : m[r]) largest = std::max(largest, std::fabs(e));
  }
  // pixman holds the transformed point of each row's first pixel in 16.16
  // as well and leaves a row undrawn whose point overflows: the scale also
  // keeps every component at the box's corners below 2^15.
  double reach = 0;
  for (double y : {0.5, box[3] - box[1] - 0.5})
    for (double x : {0.5, box[2] - box[0] - 0.5})
      for (auto const &row : m) reach = std::max(reach, std::fabs(row[0] * x + row[1] * y + row[2]));
  // The adjugate carries the determinant's sign; w is kept positive.
  double const scale = std::copysign(std::min(16384.0 / largest, 32000.0 / reach), m[2][2]);
  pixman_transform_t t;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) t.matrix[r][c] = pixman_double_to_fixed(m[r][c] * scale);
  return t;
}

void CubePixman(benchmark::State &state) {
  std::vector<uint32_t> faces[2] = {face_pixels(0), face_pixels(1)};
  std::vector<uint32_t> target(size_t(kFaceW) * kFaceH);
  pixman_image_t *src[2];
  for (int k = 0; k < 2; k++) {
    src[k] = pixman_image_create_bits(PIXMAN_a8r8g8b8, kFaceW, kFaceH, faces[k].data(), kFaceW * 4);
    pixman_image_set_filter(src[k], PIXMAN_FILTER_BILINEAR, nullptr, 0);
  }
  pixman_image_t *dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kFaceW, kFaceH, target.data(), kFaceW * 4);
  int boxes[2][4];
  for (int k = 0; k < 2; k++) face_box(k, boxes[k]);
  auto const start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::fill(target.begin(), target.end(), 0);
    for (int k = 0; k < 2; k++)
      for (int x = boxes[k][0]; x < boxes[k][2]; x += kPixmanStrip) {
        int const b[4] = {x, boxes[k][1], std::min(x + kPixmanStrip, boxes[k][2]), boxes[k][3]};
        pixman_transform_t const t = pixman_face_transform(k, b);
        pixman_image_set_transform(src[k], &t);
        pixman_image_composite32(PIXMAN_OP_OVER, src[k], nullptr, dst, 0, 0, 0, 0, b[0], b[1], b[2] - b[0],
                                 b[3] - b[1]);
      }
    benchmark::DoNotOptimize(target.data());
  }
  if (state.iterations()) g_cube_pixman_seconds = seconds_since(start) / double(state.iterations());
  g_cube_pixman_picture = target;
  report_reference_distance(state, target);
  for (auto *s : src) pixman_image_unref(s);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * 2);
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

BENCHMARK(CubePixman)->Name("CubePixman/BilinearPerspective")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CubeSoftware)->Name("CubeSoftware/BilinearPerspective")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
