// Tiled textures: level geometry, and the tiles of a render image's tiled
// view.

#include <gtest/gtest.h>

#include <vector>

#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "render/images/tiled_image.h"

namespace {

using namespace LV::Render;

// A tiled texture with a chosen geometry and no tiles.
class Geometry : public TiledTexture {
 public:
  // Tiles are 256 by 256; base is the level at which the texture has the size w by h.
  Geometry(uint32_t w, uint32_t h, int32_t levels, int32_t base)
      : TiledTexture(kTypeNil, 0, w, h, nullptr, 256, 256, levels, base) {}
  Type type() const override { return kTypeNil; }
  Ref<Texture> copy_subtexture(const FrameInfo *, int32_t, int32_t, int32_t, uint32_t, double *, uint32_t *) override {
    return nullptr;
  }
};

TEST(RenderTiledTexture, MaxLod) {
  // The result is the bit length of the smaller side: 1 needs one bit, 256 needs nine, 3 needs two
  // and 4 needs three. The larger side has no say, or 1 by 100 would give 7.
  EXPECT_EQ(TiledTexture::max_lod(1, 100), 1);
  EXPECT_EQ(TiledTexture::max_lod(256, 300), 9);
  EXPECT_EQ(TiledTexture::max_lod(3, 3), 2);
  EXPECT_EQ(TiledTexture::max_lod(7, 4), 3);
}

TEST(RenderTiledTexture, LevelsAroundTheBase) {
  // With base 2 the size 1000 by 600 belongs to level 2. Each level below doubles it and each
  // level above halves it, so level 4 is 250 by 150. Levels outside 0 to 4 report zero instead of
  // failing.
  auto *t = new Geometry(1000, 600, 5, 2);
  const uint32_t widths[5] = {4000, 2000, 1000, 500, 250};
  for (int32_t l = 0; l < 5; ++l) EXPECT_EQ(t->lod_width(l), widths[l]);
  EXPECT_EQ(t->lod_height(4), 150u);
  EXPECT_EQ(t->lod_width(5), 0u);
  EXPECT_EQ(t->lod_width(-1), 0u);
  EXPECT_EQ(t->lod_scale(0).width, 4.0);
  EXPECT_EQ(t->lod_scale(5).width, 0.0);
  EXPECT_EQ(t->tiled_texture_cast(), t);
  // The object was made with plain new, so the test gives up that first reference itself.
  t->unref();
}

TEST(RenderTiledImage, TilesAreSharedSubimages) {
  const size_t rb = format_rowbytes(kFormatBGRA8888, 300);
  std::vector<uint8_t> bytes(rb * 260);
  Ref<Image> image = Image::new_image(kFormatBGRA8888, 300, 260, 1, nullptr, bytes.data(), &rb, nullptr, nullptr);
  TiledTexture *view = image->tiled_texture(true);
  ASSERT_TRUE(view);
  EXPECT_EQ(image->tiled_texture(true), view);
  // The flag selects one of two separate views, each with its own row order.
  EXPECT_NE(image->tiled_texture(false), view);
  EXPECT_EQ(view->type(), kTypeNil);
  EXPECT_EQ(view->tile_width(), 256u);
  double scale = 0;
  uint32_t value = 9;
  Ref<Texture> a = view->copy_subtexture(nullptr, 0, 1, 0, 0, &scale, &value);
  Ref<Texture> b = view->copy_subtexture(nullptr, 0, 1, 0, 0, nullptr, nullptr);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(scale, 1.0);
  EXPECT_EQ(value, 0u);
  auto *tile = static_cast<Image *>(a.get());
  // Column 1 starts at pixel 256 and holds the remaining 300 - 256 = 44; row 0 takes a full 256 of
  // the 260 rows. The data pointer shows that the tile refers to the image's own memory.
  EXPECT_EQ(tile->width(), 44u);
  EXPECT_EQ(tile->height(), 256u);
  EXPECT_EQ(tile->data(0), bytes.data() + 256 * 4);
  // Column 2 would start at pixel 512, past the width, and the image has a single level.
  EXPECT_FALSE(view->copy_subtexture(nullptr, 0, 2, 0, 0, nullptr, nullptr));
  EXPECT_FALSE(view->copy_subtexture(nullptr, 1, 0, 0, 0, nullptr, nullptr));
  // Bottom-up tiles count rows from the bottom.
  Ref<Texture> low = image->tiled_texture(false)->copy_subtexture(nullptr, 0, 0, 0, 0, nullptr, nullptr);
  ASSERT_TRUE(low);
  // The lowest 256 of 260 rows begin at row 4 in memory.
  EXPECT_EQ(static_cast<Image *>(low.get())->data(0), bytes.data() + 4 * rb);
  image->bump_content_seed();
  Ref<Texture> again = view->copy_subtexture(nullptr, 0, 1, 0, 0, nullptr, nullptr);
  // A tile asked for after the bump carries the image's new seed.
  EXPECT_EQ(again->content_seed(), 2u);
}

TEST(RenderTiledImage, AViewOutlivesItsImage) {
  const size_t rb = format_rowbytes(kFormatA8, 10);
  std::vector<uint8_t> bytes(rb * 10);
  Ref<Image> image = Image::new_image(kFormatA8, 10, 10, 1, nullptr, bytes.data(), &rb, nullptr, nullptr);
  Ref<TiledTexture> view(image->tiled_texture(true));
  Ref<Texture> tile = view->copy_subtexture(nullptr, 0, 0, 0, 0, nullptr, nullptr);
  ASSERT_TRUE(tile);
  // The view does not keep its image alive. Once the image is gone it gives no more tiles, but a
  // tile handed out earlier stays usable.
  image = nullptr;
  EXPECT_FALSE(view->copy_subtexture(nullptr, 0, 0, 0, 0, nullptr, nullptr));
  EXPECT_EQ(static_cast<Image *>(tile.get())->width(), 10u);
}

}  // namespace
