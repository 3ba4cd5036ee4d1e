// 1,000 textured 256 x 256 quads blended source-over into a 2048 x 2048
// target: as the reference on the same input, through cairo into an image
// surface (first), then through the OpenGL back end into an offscreen
// framebuffer (on whatever OpenGL the platform context reaches, llvmpipe
// here) and through the software rasteriser into a bitmap. Every side runs
// on one thread: llvmpipe is asked for one (LP_NUM_THREADS) before the
// first context is made. The software run compares its picture with
// cairo's (output_distance.h) and, when they agree, reports
// ours_over_cairo, its time over cairo's (below 1: faster); the OpenGL run
// reports its ratio to cairo's time without a comparison of the pictures,
// which stay in the framebuffer.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "bench/output_distance.h"
#include "compositor/ogl/dxl_context.h"
#include "compositor/ogl/gl_names.h"
#include "bench/software_target.h"
#include "compositor/software/sw_context.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "platform/dizuzi/gl/dxl.h"
#include "toolkit/shape.h"
#include "bench/bench_timing.h"

namespace {

constexpr int kTarget = 2048;
constexpr int kTile = 256;
constexpr int kQuads = 1000;

// cairo's seconds per iteration and its picture (0xAARRGGBB words, top row
// first).
double g_cairo_seconds = 0;
std::vector<uint32_t> g_cairo_picture;

using bench::seconds_since;

// The same scattered positions for both renderers.
void position(int i, int *x, int *y) {
  *x = (i * 37) % (kTarget - kTile);
  *y = (i * 53) % (kTarget - kTile);
}

// Half-transparent premultiplied texels with a gradient, bytes r, g, b, a.
std::vector<uint32_t> tile_pixels() {
  std::vector<uint32_t> p(size_t(kTile) * kTile);
  for (int y = 0; y < kTile; y++)
    for (int x = 0; x < kTile; x++) {
      uint32_t const a = 160, r = uint32_t(x) * a / 255, g = uint32_t(y) * a / 255, b = a / 2;
      p[size_t(y * kTile + x)] = r | g << 8 | b << 16 | a << 24;
    }
  return p;
}

void CairoTexturedQuads(benchmark::State &state) {
  std::vector<uint32_t> pixels = tile_pixels();
  // cairo's ARGB32 is premultiplied native-endian words: a, r, g, b from the
  // top byte down.
  for (uint32_t &p : pixels) {
    uint32_t const r = p & 0xff, g = (p >> 8) & 0xff, b = (p >> 16) & 0xff, a = p >> 24;
    p = a << 24 | r << 16 | g << 8 | b;
  }
  cairo_surface_t *tile = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char *>(pixels.data()), CAIRO_FORMAT_ARGB32, kTile, kTile, kTile * 4);
  std::vector<uint8_t> target(size_t(kTarget) * kTarget * 4);
  cairo_surface_t *surface = cairo_image_surface_create_for_data(target.data(), CAIRO_FORMAT_ARGB32,
                                                                 kTarget, kTarget, kTarget * 4);
  cairo_t *cr = cairo_create(surface);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    for (int i = 0; i < kQuads; i++) {
      int x, y;
      position(i, &x, &y);
      cairo_set_source_surface(cr, tile, x, y);
      cairo_rectangle(cr, x, y, kTile, kTile);
      cairo_fill(cr);
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(target.data());
  }
  if (state.iterations()) g_cairo_seconds = seconds_since(start) / double(state.iterations());
  g_cairo_picture.assign(reinterpret_cast<const uint32_t *>(target.data()),
                         reinterpret_cast<const uint32_t *>(target.data()) + size_t(kTarget) * kTarget);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  cairo_surface_destroy(tile);
  state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(CairoTexturedQuads)
    ->Name("Cairo/TexturedQuads1000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void OpenGLTexturedQuads(benchmark::State &state) {
  // One rasterising thread, as the other two sides have.
  setenv("LP_NUM_THREADS", "1", 1);
  int32_t const attrs[] = {0};
  DXLPixelFormatObj format = nullptr;
  DXLContextObj dxl = nullptr;
  int32_t n = 0;
  if (DXLChoosePixelFormat(attrs, &format, &n) != kDXLNoError || n < 1 ||
      DXLCreateContext(format, nullptr, &dxl) != kDXLNoError) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  DXLSetCurrentContext(dxl);
  DXLDispatch const *gl = DXLGetDispatch(dxl);
  {
    LV::OGL::DXLContext ctx(dxl);
    LV::Shape clip(LV::Bounds{0, 0, kTarget, kTarget});
    LVTransform3D identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    LV::OGL::Gstate root;
    root.clip = &clip;
    root.transform = &identity;
    root.translation_only = true;
    if (!ctx.update()) {
      state.SkipWithError("unsupported OpenGL");
      return;
    }
    unsigned texture = 0;
    std::vector<uint32_t> const pixels = tile_pixels();
    gl->GenTextures(1, &texture);
    gl->BindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    gl->TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->TexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, kTile, kTile, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, pixels.data());
    gl->BindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    LV::Bounds const bounds{0, 0, kTarget, kTarget};
    LV::OGL::Surface *surface = nullptr;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
      LV::OGL::Context::FrameScope frame(ctx, &root);
      ctx.init_state();
      if (!surface) surface = ctx.create_surface(&bounds);
      ctx.push_surface(surface, true);
      LV::OGL::ContextState &s = ctx.pending_state();
      s.function = LV::OGL::kFunctionTextureColor;
      s.texture_target[0] = GL_TEXTURE_RECTANGLE_ARB;
      s.texture_name[0] = texture;
      s.blend = LV::OGL::ContextState::kBlendEnabled | LV::OGL::kBlendFunctionSourceOver;
      for (int i = 0; i < kQuads; i++) {
        int x, y;
        position(i, &x, &y);
        ctx.array_check(1);
        ctx.array_rect(x, y, x + kTile, y + kTile);
        ctx.array_tex_rect(0, 0, 0, kTile, kTile);
        ctx.array_color(0xffffffff);
      }
      ctx.array_flush();
      ctx.array_empty();
      ctx.finish();
      ctx.pop_surface();
      ctx.set_surface(nullptr);
      ctx.surface_set_ = nullptr;
      ctx.restore_state();
    }
    if (state.iterations() && g_cairo_seconds > 0)
      state.counters["ours_over_cairo"] = seconds_since(start) / double(state.iterations()) / g_cairo_seconds;
    if (surface) ctx.finalize_surface(surface);
    gl->DeleteTextures(1, &texture);
  }
  DXLSetCurrentContext(nullptr);
  DXLReleaseContext(dxl);
  DXLReleasePixelFormat(format);
  state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(OpenGLTexturedQuads)
    ->Name("OpenGL/TexturedQuads1000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void SoftwareTexturedQuads(benchmark::State &state) {
  // The same texels as 0xAARRGGBB words.
  std::vector<uint32_t> pixels = tile_pixels();
  for (uint32_t &p : pixels) {
    uint32_t const r = p & 0xff, g = (p >> 8) & 0xff, b = (p >> 16) & 0xff, a = p >> 24;
    p = a << 24 | r << 16 | g << 8 | b;
  }
  size_t const rowbytes = kTile * 4;
  Ref<LV::Render::Image> image = LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, kTile, kTile, 1, nullptr,
                                                              pixels.data(), &rowbytes, nullptr, nullptr);
  SoftwareTarget sw(kTarget);
  std::vector<uint32_t> &target = sw.pixels;
  LV::OGL::SWContext &ctx = sw.ctx;
  LV::OGL::Gstate &root = sw.root;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::fill(target.begin(), target.end(), 0);
    LV::OGL::Context::FrameScope frame(ctx, &root);
    float rect[4];
    ctx.bind_image_impl(0, image.get(), LV::OGL::kBindFlipped, LV::OGL::kFilterLinear, LV::OGL::kFilterLinear, 0,
                        rect);
    LV::OGL::ContextState &s = ctx.pending_state();
    s.function = LV::OGL::kFunctionTextureColor;
    s.blend = LV::OGL::ContextState::kBlendEnabled | LV::OGL::kBlendFunctionSourceOver;
    for (int i = 0; i < kQuads; i++) {
      int x, y;
      position(i, &x, &y);
      ctx.array_check(1);
      ctx.array_rect(x, y, x + kTile, y + kTile);
      ctx.array_tex_rect(0, rect[0], rect[1], rect[2], rect[3]);
      ctx.array_color(0xffffffff);
    }
    ctx.array_flush();
    ctx.array_empty();
    benchmark::DoNotOptimize(target.data());
  }
  const double seconds = state.iterations() ? seconds_since(start) / double(state.iterations()) : 0;
  if (g_cairo_picture.size() == target.size() &&
      report_distance(state,
                      output_distance(reinterpret_cast<const uint8_t *>(target.data()),
                                      reinterpret_cast<const uint8_t *>(g_cairo_picture.data()),
                                      size_t(kTarget) * 4, 4, 0, 0, kTarget, kTarget),
                      {0.5, 1.0}) &&
      g_cairo_seconds > 0)
    state.counters["ours_over_cairo"] = seconds / g_cairo_seconds;
  state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(SoftwareTexturedQuads)
    ->Name("Software/TexturedQuads1000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();


}  // namespace
