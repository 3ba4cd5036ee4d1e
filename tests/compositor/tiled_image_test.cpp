// Tiled textures drawn by the compositor: the plan of a draw (level,
// fraction, tiles), missing tiles, binding one visible tile directly, scales
// that show nothing; and an image provider's tiles composited by the
// software rasteriser and by OpenGL.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <set>
#include <tuple>
#include <vector>

#include "compositor/primitives/tiled_image.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/images/image.h"
#include "render/images/image_provider.h"
#include "render/images/pixel_format.h"
#include "render/images/tiled_texture.h"
#include "server/update/update.h"
#include "tests/compositor/compositor_fixture.h"
#include "tests/compositor/scene_renderers.h"
#include "tests/server/update/update_test_support.h"

namespace {

using namespace LV::OGL;
using LV::Render::FrameInfo;

// A tiled texture whose tiles are solid images; the keys it is asked for
// are recorded, and tiles can be taken away or given a weight.
class FakeTiles : public LV::Render::TiledTexture {
 public:
  FakeTiles(uint32_t w, uint32_t h, uint32_t tile, int32_t levels)
      : TiledTexture(LV::Render::kTypeImageProvider, 0, w, h, nullptr, tile, tile, levels, 0) {}
  LV::Render::Type type() const override { return LV::Render::kTypeImageProvider; }
  Ref<LV::Render::Texture> copy_subtexture(const FrameInfo *, int32_t level, int32_t x, int32_t y, uint32_t flag,
                                           double *weight, uint32_t *value) override {
    asked.push_back({level, x, y, flag});
    if (missing.count({level, x, y})) return nullptr;
    if (weight) *weight = level == weak_level ? 0.5 : 1;
    if (value) *value = 0;
    const size_t rows[1] = {64 * 4};
    static uint32_t pixels[64 * 64];
    return LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, 64, 64, 1, nullptr, pixels, rows, nullptr,
                                        nullptr);
  }
  struct Ask {
    int32_t level, x, y;
    uint32_t flag;
  };
  std::vector<Ask> asked;
  std::set<std::tuple<int32_t, int32_t, int32_t>> missing;
  int32_t weak_level = -1;
};

struct Drawing {
  test::SurfaceRecordingContext c;
  LVTransform3D transform;
  LV::Shape *clip;
  Gstate g;
  LV::Render::Update update;
  std::optional<Context::FrameScope> scope;

  Drawing(double scale, LV::Bounds visible)
      : clip(LV::Shape::new_shape(visible)), update(nullptr, 0, 1, nullptr, 0, visible) {
    LVTransform3DMakeScale_(&transform, scale, scale, 1);
    init_gstate(g, nullptr);
    g.transform = &transform;
    g.translation_only = false;
    g.clip = clip;
    scope.emplace(c, &g);
    c.update_ = &update;
  }
  ~Drawing() {
    c.update_ = nullptr;
    scope.reset();
    clip->unref();
  }
};

TEST(TiledImagePlan, LevelFractionAndTiles) {
  Ref<FakeTiles> t = Ref<FakeTiles>::adopt(new FakeTiles(4096, 4096, 256, 6));
  Drawing d(0.3, LV::Bounds{0, 0, 300, 200});
  TiledImageGeometry plan(t.get(), &d.c, 0, kFilterLinearMipmapLinear, kFilterLinear, 0, nullptr);
  ASSERT_FALSE(plan.empty);
  EXPECT_EQ(plan.level, 1);
  EXPECT_TRUE(plan.trilinear);
  const double dd = -std::log2(0.3);
  EXPECT_NEAR(plan.fraction, std::floor(dd) + 1 - dd, 1e-6);
  EXPECT_EQ(plan.level_width, 2048u);
  // 300 x 200 device pixels are 1000 x 667 image pixels, 500 x 334 at level 1.
  EXPECT_EQ(plan.tiles[0], 0u);
  EXPECT_EQ(plan.tiles[2], 2u);
  EXPECT_EQ(plan.tiles[3], 2u);
  EXPECT_EQ(plan.min_filter, kFilterLinear);
}

TEST(TiledImagePlan, MagnifiedLevelZeroAndScalesThatShowNothing) {
  Ref<FakeTiles> t = Ref<FakeTiles>::adopt(new FakeTiles(512, 512, 256, 3));
  {
    Drawing d(2, LV::Bounds{0, 0, 100, 100});
    TiledImageGeometry plan(t.get(), &d.c, 0, kFilterLinearMipmapLinear, kFilterLinear, 0, nullptr);
    EXPECT_EQ(plan.level, 0);
    EXPECT_EQ(plan.effective_scale, 1);
    EXPECT_FALSE(plan.trilinear);
  }
  for (double scale : {0.0, std::nan(""), -1.0}) {
    SCOPED_TRACE(scale);
    Drawing d(scale, LV::Bounds{0, 0, 100, 100});
    TiledImageGeometry plan(t.get(), &d.c, 0, kFilterLinear, kFilterLinear, 0, nullptr);
    EXPECT_TRUE(plan.empty);
    plan.draw_tiles(false, false);
    EXPECT_TRUE(t->asked.empty());
  }
  // A clip outside the image.
  Drawing outside(1, LV::Bounds{600, 600, 10, 10});
  TiledImageGeometry plan(t.get(), &outside.c, 0, kFilterLinear, kFilterLinear, 0, nullptr);
  EXPECT_TRUE(plan.empty);
}

TEST(TiledImageDraw, MissingExactTilesFlagTheFrameSubstitutesDoNot) {
  Ref<FakeTiles> t = Ref<FakeTiles>::adopt(new FakeTiles(512, 512, 256, 3));
  {
    Drawing d(1, LV::Bounds{0, 0, 200, 200});
    t->missing.insert({0, 0, 0});
    TiledImageGeometry plan(t.get(), &d.c, 0, kFilterLinear, kFilterLinear, 0, nullptr);
    plan.draw_tiles(false, false);
    EXPECT_TRUE(d.update.flags & LV::Render::Update::kFlagContentMissing);
    ASSERT_FALSE(t->asked.empty());
    EXPECT_EQ(t->asked[0].flag, 0u);  // the exact tile asks for a request
  }
  t->asked.clear();
  t->missing = {{1, 0, 0}};
  t->weak_level = 0;  // the exact tile is fading in: a coarser one is sought
  {
    Drawing d(1, LV::Bounds{0, 0, 200, 200});
    TiledImageGeometry plan(t.get(), &d.c, 0, kFilterLinear, kFilterLinear, 0, nullptr);
    plan.draw_tiles(false, false);
    EXPECT_FALSE(d.update.flags & LV::Render::Update::kFlagContentMissing);
    // Coarser levels are tried while the weight stays below 1.
    ASSERT_EQ(t->asked.size(), 3u);
    EXPECT_EQ(t->asked[1].level, 1);
    EXPECT_EQ(t->asked[2].level, 2);
    EXPECT_EQ(t->asked[1].flag, 1u);  // a substitute asks for nothing
  }
}

TEST(TiledImageBind, OneVisibleTileIsBoundDirectly) {
  Ref<FakeTiles> t = Ref<FakeTiles>::adopt(new FakeTiles(1024, 512, 256, 1));
  Drawing d(1, LV::Bounds{300, 10, 50, 50});  // inside tile (1, 0)
  d.g.translation_only = true;
  LVTransform3DMakeScale_(&d.transform, 1, 1, 1);
  float rect[4] = {0, 0, 0, 0};
  Image *bound = bind_tiled_image(d.c, 0, t.get(), 0, kFilterLinear, kFilterLinear, 0, nullptr, rect);
  ASSERT_NE(bound, nullptr);
  EXPECT_TRUE(d.c.made.empty());  // no surface
  ASSERT_EQ(d.c.bound_images.size(), 1u);
  // The tile's 0..1 widened to the whole level: 64-pixel tiles images here,
  // so one tile's texture span is 1/64 per pixel.
  const float per_pixel = 1.0f / 64;
  EXPECT_FLOAT_EQ(rect[0], -256 * per_pixel);
  EXPECT_FLOAT_EQ(rect[2], 1 + (1024 - 256 - 64) * per_pixel);
  EXPECT_FLOAT_EQ(rect[3], 1 + (512 - 64) * per_pixel);
}

TEST(TiledImageBind, SeveralTilesAreRenderedIntoASurface) {
  Ref<FakeTiles> t = Ref<FakeTiles>::adopt(new FakeTiles(1024, 512, 256, 1));
  Drawing d(1, LV::Bounds{200, 10, 100, 50});  // tiles (0, 0) and (1, 0)
  d.g.translation_only = true;
  LVTransform3DMakeScale_(&d.transform, 1, 1, 1);
  float rect[4];
  Image *bound = bind_tiled_image(d.c, 0, t.get(), 0, kFilterLinear, kFilterLinear, 0, nullptr, rect);
  ASSERT_NE(bound, nullptr);
  ASSERT_EQ(d.c.made.size(), 1u);
  EXPECT_EQ(d.c.made[0].x, 200);
  EXPECT_EQ(d.c.made[0].width, 100);
  EXPECT_FLOAT_EQ(rect[0], -200);
  EXPECT_FLOAT_EQ(rect[2], -200 + 1024);
  d.c.unbind_image(bound, 0);
}

// An image provider's tiles in a layer, composited by both back ends.
using namespace update_test;

Ref<LV::Render::Image> solid_tile(uint32_t side, uint32_t argb) {
  const size_t rows[1] = {LV::Render::format_rowbytes(LV::Render::kFormatBGRA8888, side)};
  auto *pixels = static_cast<uint32_t *>(malloc(rows[0] * side));
  for (size_t i = 0; i < rows[0] / 4 * side; i++) pixels[i] = argb;
  return LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, side, side, 1, nullptr, pixels, rows,
                                      [](void *p, void *) { free(p); }, nullptr);
}

TEST(TiledImagePixels, ProviderTilesInBothBackEnds) {
  Tree tree;
  LV::Render::ImageProvider::create(tree.context.get(), 900, 64, 64, 32, 32, 1, 0, 0);
  const uint32_t colors[4] = {0xFFCC2020, 0xFF20CC20, 0xFF2020CC, 0xFFCCCC20};
  for (int32_t y = 0; y < 2; y++)
    for (int32_t x = 0; x < 2; x++)
      LV::Render::ImageProvider::set_subimage(tree.context.get(), 900, 0, x, y, solid_tile(32, colors[y * 2 + x]), 0,
                                              0);
  auto *provider = tree.context->lookup_object(900, LV::Render::kTypeImageProvider);
  ASSERT_TRUE(provider);
  tree.commit(2, {DXRectMake(0, 0, 64, 64), 0, {}, [provider](Layer *l) { l->set_contents(provider); }});
  tree.commit(1, {DXRectMake(0, 0, 64, 64), 0xFFFFFFFF, {2}, nullptr});
  tree.set_root(1);
  scene_renderers::Picture sw = scene_renderers::draw_software(tree.context.get(), 64, 64);
  ASSERT_EQ(sw.size(), 64u * 64u);
  // Each quarter shows its tile (the image's first row at the top).
  auto near = [](uint32_t a, uint32_t b) {
    for (int s = 0; s < 32; s += 8)
      if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 3) return false;
    return true;
  };
  int matching = 0;
  for (int q = 0; q < 4; q++) {
    const int x = (q % 2) * 32 + 16, y = (q / 2) * 32 + 16;
    const uint32_t p = sw[size_t(y * 64 + x)];
    for (uint32_t c : colors) matching += near(p, c);
  }
  EXPECT_EQ(matching, 4);
  scene_renderers::Picture gl = scene_renderers::draw_opengl(tree.context.get(), 64, 64);
  if (gl.empty()) GTEST_SKIP() << "no OpenGL context";
  int differing = 0;
  for (size_t i = 0; i < sw.size(); i++) differing += !near(sw[i], gl[i]);
  EXPECT_EQ(differing, 0);
}

// The 64 x 64 pixels drawn over opaque white as plain image contents and
// as a provider whose tiles are cut from them, tile row 0 at the bottom as
// a tiled layer draws them.
std::array<scene_renderers::Picture, 2> plain_and_tiled(uint32_t *pixels) {
  const size_t rows[1] = {64 * 4};
  Ref<LV::Render::Image> image =
      LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, 64, 64, 1, nullptr, pixels, rows, nullptr, nullptr);
  std::array<scene_renderers::Picture, 2> pictures;
  for (int tiled = 0; tiled < 2; tiled++) {
    Tree tree;
    LV::Render::Object *contents = image.get();
    if (tiled) {
      LV::Render::ImageProvider::create(tree.context.get(), 900, 64, 64, 32, 32, 1, 0, 0);
      for (uint32_t y = 0; y < 2; y++)
        for (uint32_t x = 0; x < 2; x++)
          LV::Render::ImageProvider::set_subimage(tree.context.get(), 900, 0, int32_t(x), int32_t(y),
                                                  image->copy_subimage(0, x * 32, y * 32, 32, 32, false), 0, 0);
      contents = tree.context->lookup_object(900, LV::Render::kTypeImageProvider);
    }
    tree.commit(2, {DXRectMake(0, 0, 64, 64), 0, {}, [contents](Layer *l) {
                      l->set_contents(contents);
                      l->set_magnification_filter(LV::Render::kImageFilterNearest);
                    }});
    tree.commit(1, {DXRectMake(0, 0, 64, 64), 0xFFFFFFFF, {2}, nullptr});
    tree.set_root(1);
    pictures[size_t(tiled)] = scene_renderers::draw_software(tree.context.get(), 64, 64);
  }
  return pictures;
}

// The tiles land where the image's pixels do, and translucent tiles are
// blended once, as the plain image is.
TEST(TiledImagePixels, TilesShowTheImageTheyAreCutFrom) {
  struct Case {
    char const *name;
    uint32_t alpha;
  } const cases[] = {{"opaque", 255}, {"translucent", 128}};
  for (Case const &c : cases) {
    static uint32_t pixels[64 * 64];
    // Premultiplied: each colour channel at most alpha.
    for (uint32_t y = 0; y < 64; y++)
      for (uint32_t x = 0; x < 64; x++)
        pixels[y * 64 + x] = c.alpha << 24 | (x * 4 * c.alpha / 255) << 16 | (y * 4 * c.alpha / 255) << 8;
    std::array<scene_renderers::Picture, 2> const pictures = plain_and_tiled(pixels);
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    int differing = 0;
    for (size_t i = 0; i < pictures[0].size(); i++) differing += pictures[0][i] != pictures[1][i];
    EXPECT_EQ(differing, 0) << c.name << std::hex << " " << pictures[0][0] << " " << pictures[1][0] << " "
                            << pictures[0][64 * 63] << " " << pictures[1][64 * 63];
  }
}

}  // namespace
