// A 16384 x 16384 tiled image drawn at scale 0.3 into 1920 x 1080 by the
// software rasteriser (draw_tiled_image: level 1, 256 x 256 tiles,
// bilinear), and, as the peer on the same level region, pixman's
// pixman_image_composite32 with a bilinear filter, one thread each. pixman
// runs first; ours reports ours_over_pixman (below 1: ours is faster) when
// the pictures agree.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/output_distance.h"
#include "bench/software_target.h"
#include "compositor/primitives/contents_geometry.h"
#include "compositor/primitives/tiled_image.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/context/context.h"
#include "render/images/image.h"
#include "render/images/image_provider.h"
#include "render/images/pixel_format.h"
#include "bench/bench_timing.h"

namespace {

constexpr int kImage = 16384;
constexpr int kTile = 256;
constexpr double kScale = 0.3;
constexpr int kWidth = 1920, kHeight = 1080;
// Level 1 pixels that 1920 x 1080 device pixels show at scale 0.3 (ratio
// 0.6), and a margin for the filter.
constexpr int kRegionW = 3200 + kTile, kRegionH = 1800 + kTile;

double g_pixman_seconds = 0;
std::vector<uint32_t> g_pixman_picture;

using bench::seconds_since;

// Smooth opaque premultiplied 0xAARRGGBB texels of level 1.
const std::vector<uint32_t> &level_pixels() {
  static const std::vector<uint32_t> p = [] {
    std::vector<uint32_t> v(size_t(kRegionW) * kRegionH);
    for (int y = 0; y < kRegionH; y++)
      for (int x = 0; x < kRegionW; x++) {
        const uint32_t r = uint32_t(x / 13) & 0xFF, g = uint32_t(y / 7) & 0xFF, b = uint32_t((x + y) / 29) & 0xFF;
        v[size_t(y) * kRegionW + size_t(x)] = 0xFF000000u | r << 16 | g << 8 | b;
      }
    return v;
  }();
  return p;
}

void Pixman(benchmark::State &state) {
  // Level rows count up from the bottom (tile row 0 is the bottom one), so
  // pixman, whose rows count down, gets them in reverse.
  std::vector<uint32_t> src_pixels(level_pixels().size());
  for (int y = 0; y < kRegionH; y++)
    std::memcpy(&src_pixels[size_t(y) * kRegionW], &level_pixels()[size_t(kRegionH - 1 - y) * kRegionW], kRegionW * 4);
  std::vector<uint32_t> target(size_t(kWidth) * kHeight);
  pixman_image_t *src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kRegionW, kRegionH, src_pixels.data(), kRegionW * 4);
  pixman_image_t *dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, target.data(), kWidth * 4);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(1 / 0.6), pixman_double_to_fixed(1 / 0.6));
  pixman_image_set_transform(src, &t);
  auto const start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(target.data());
  }
  if (state.iterations()) g_pixman_seconds = seconds_since(start) / double(state.iterations());
  g_pixman_picture = target;
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

void Software(benchmark::State &state) {
  // The provider holds level 1's visible tiles, cut from one image.
  Ref<LV::Render::Context> context = Ref<LV::Render::Context>::adopt(new LV::Render::Context);
  LV::Render::ImageProvider::create(context.get(), 1, kImage, kImage, kTile, kTile, 3, 0, 0);
  std::vector<uint32_t> pixels = level_pixels();
  const size_t rows[1] = {size_t(kRegionW) * 4};
  Ref<LV::Render::Image> level = LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, kRegionW, kRegionH, 1,
                                                              nullptr, pixels.data(), rows, nullptr, nullptr);
  for (int ty = 0; ty < kRegionH / kTile; ty++)
    for (int tx = 0; tx < kRegionW / kTile; tx++)
      LV::Render::ImageProvider::set_subimage(
          context.get(), 1, 1, tx, ty,
          level->copy_subimage(0, uint32_t(tx * kTile), uint32_t(ty * kTile), kTile, kTile, false), 0, 0);
  auto *provider = static_cast<LV::Render::ImageProvider *>(context->lookup_object(1, LV::Render::kTypeImageProvider));

  SoftwareTarget sw(std::max(kWidth, kHeight));
  LV::Shape clip(LV::Bounds{0, 0, kWidth, kHeight});
  LVTransform3D m;
  LVTransform3DMakeScale_(&m, kScale, kScale, 1);
  LV::OGL::Gstate g = sw.root;
  g.clip = &clip;
  g.transform = &m;
  g.translation_only = false;
  auto const start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    LV::OGL::Context::FrameScope frame(sw.ctx, &g);
    LV::OGL::ContentsGeometry geometry(kImage, kImage, DXRect{{0, 0}, {double(kImage), double(kImage)}}, g, provider,
                                       &sw.ctx);
    LV::OGL::draw_tiled_image(sw.ctx, provider, LV::OGL::kFilterLinear, LV::OGL::kFilterLinear, 0, geometry, false);
    benchmark::DoNotOptimize(sw.pixels.data());
  }
  const double seconds = state.iterations() ? seconds_since(start) / double(state.iterations()) : 0;
  // Compare the window both draw (the target is square, rows of its side).
  const int side = std::max(kWidth, kHeight);
  std::vector<uint32_t> window(size_t(kWidth) * kHeight);
  // The software target's first row in memory is device row 0, which
  // samples the image's first row, as pixman's first row does.
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) window[size_t(y) * kWidth + x] = sw.pixels[size_t(y) * side + x];
  bool same = false;
  if (!g_pixman_picture.empty())
    same = report_distance(state,
                           output_distance(reinterpret_cast<const uint8_t *>(window.data()),
                                           reinterpret_cast<const uint8_t *>(g_pixman_picture.data()),
                                           size_t(kWidth) * 4, 4, 0, 0, kWidth, kHeight),
                           OutputTolerance{1.0, 3.0});
  if (same && g_pixman_seconds > 0 && seconds > 0) state.counters["ours_over_pixman"] = seconds / g_pixman_seconds;
  context->destroy();
}

BENCHMARK(Pixman)->Name("TiledImage/Pixman")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Software)->Name("TiledImage/Software")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
