// Bitmap texture tiles on the software rasteriser: layouts and packing of
// the tile records, the global table's growth, re-sending only dirty tiles,
// purging and collecting, and dropping idle bitmap references.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <vector>

#include "image/engine/bitmap.h"
#include "image/engine/format.h"
#include "image/engine/shape.h"
#include "image/gpu/gl/gl_tiles.h"
#include "tests/image/gpu/gl/gl_fixture.h"

namespace {

using fe_gl_test::GLEngineTest;

// A bitmap over memory the test keeps.
struct Pixels {
  Pixels(uint64_t width, uint64_t height, int64_t rowbytes, uint32_t format)
      : bytes(size_t(rowbytes) * height, 0x11) {
    fe_bitmap_describe(&bitmap, bytes.data(), rowbytes, rowbytes * int64_t(height), width, height, 1, format,
                       nullptr);
  }
  std::vector<unsigned char> bytes;
  fe_bitmap_struct bitmap{};
};

class TilesTest : public GLEngineTest {
 protected:
  fe_context_gl_struct *start() {
    fe_context_gl_struct *c = make();
    if (c != nullptr) fe_gl_before_render(c);
    return c;
  }
  void TearDown() override {
    if (engine_ != nullptr) fe_gl_after_render(engine_);
    GLEngineTest::TearDown();
  }
  // The width and internal format of the GL texture of a tile.
  void level_of(const fe_gl_tiles *t, uint32_t index, int *width, int *height) {
    fe_gl_scoped_current current(context);
    const DXLDispatch *d = DXLGetDispatch(context);
    d->BindTexture(t->target, t->names[index]);
    int values[2] = {0, 0};
    glGetTexLevelParameteriv(t->target, 0, GL_TEXTURE_WIDTH, &values[0]);
    glGetTexLevelParameteriv(t->target, 0, GL_TEXTURE_HEIGHT, &values[1]);
    *width = values[0];
    *height = values[1];
  }
};

TEST_F(TilesTest, LayoutAndPackingOfRecords) {
  fe_context_gl_struct *c = start();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->image_tile_size, 256u);
  const struct {
    uint64_t width, height;
    int64_t rowbytes;
    uint32_t format;
    uint16_t columns, rows;
    bool converted;
    uint32_t texture_format;
    int last_width, last_height;  // GL size of the last tile
  } table[] = {
      {300, 200, 1200, FE_FORMAT_RGBA_8, 1, 1, false, FE_FORMAT_RGBA_8, 300, 200},
      {600, 600, 2400, FE_FORMAT_RGBA_8, 3, 3, false, FE_FORMAT_RGBA_8, 88, 88},
      {100, 10, 300, FE_FORMAT_RGB_8, 1, 1, true, FE_FORMAT_BGRA_8, 75, 10},
      {100, 10, 302, FE_FORMAT_RGB_8, 1, 1, false, FE_FORMAT_RGB_8, 100, 10},
      {255, 4, 1536, FE_FORMAT_RGB_16, 1, 1, true, FE_FORMAT_BGRA_8, 383, 4},
      {10, 4, 80, FE_FORMAT_ARGB_8, 1, 1, true, FE_FORMAT_BGRA_8, 10, 4},
  };
  for (const auto &row : table) {
    Pixels p(row.width, row.height, row.rowbytes, row.format);
    fe_gl_tiles *t = fe_gl_bitmap_tiles(c, &p.bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, true);
    ASSERT_NE(t, nullptr) << row.width << " format " << row.format;
    EXPECT_EQ(t->columns, row.columns) << row.width;
    EXPECT_EQ(t->rows, row.rows) << row.width;
    EXPECT_EQ((t->flags & FE_GL_TILES_CONVERTED) != 0, row.converted) << row.width;
    EXPECT_EQ(t->texture_format, row.texture_format) << row.width;
    int w = 0, h = 0;
    level_of(t, fe_gl_tiles_count_of(t) - 1, &w, &h);
    EXPECT_EQ(w, row.last_width) << row.width << " format " << row.format;
    EXPECT_EQ(h, row.last_height) << row.width << " format " << row.format;
    fe_gl_purge_bitmap(&p.bitmap);
    fe_gl_bitmap_collect(c, false);
  }
  EXPECT_EQ(fe_gl_tiles_count(), 0u);
}

TEST_F(TilesTest, SixteenBitRGBAWithoutNativeChannelsIsTwiceAsWide) {
  fe_context_gl_struct *c = start();
  ASSERT_NE(c, nullptr);
  Pixels p(20, 2, 160, FE_FORMAT_RGBA_16);
  fe_gl_tiles *t = fe_gl_bitmap_tiles(c, &p.bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, false);
  ASSERT_NE(t, nullptr);
  if (fe_accel_get(accel(), 7, 0) != 0) {
    EXPECT_EQ(t->texture_format, FE_FORMAT_RGBA_16);
  } else {
    EXPECT_EQ(t->texture_format, FE_FORMAT_BGRA_8);
    EXPECT_EQ(fe_gl_tiles_texels(t, 20), 40u);
  }
}

TEST_F(TilesTest, TableGrowsFromEightToThirtyTwoBucketsAtTheThirtyThirdRecord) {
  fe_context_gl_struct *c = start();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(fe_gl_tiles_count(), 0u);
  std::vector<Pixels> bitmaps;
  bitmaps.reserve(33);
  for (int i = 0; i < 33; i++) {
    bitmaps.emplace_back(2, 2, 8, FE_FORMAT_RGBA_8);
    ASSERT_NE(fe_gl_bitmap_tiles(c, &bitmaps.back().bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, false),
              nullptr);
    EXPECT_EQ(fe_gl_tiles_buckets(), i < 32 ? 8u : 32u) << "record " << i + 1;
  }
  // Every record is still found after the rehash.
  for (auto &p : bitmaps) {
    fe_gl_tiles *t = fe_gl_bitmap_tiles(c, &p.bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->bitmap, &p.bitmap);
  }
  EXPECT_EQ(fe_gl_tiles_count(), 33u);
  fe_gl_bitmap_collect(c, true);
  EXPECT_EQ(fe_gl_tiles_count(), 0u);
}

struct SubImage {
  int x, y, w, h;
  const void *pixels;
};
std::vector<SubImage> g_sub_images;
void (*g_tex_sub_image)(unsigned, int, int, int, int, int, unsigned, unsigned, const void *) = nullptr;
void recording_tex_sub_image(unsigned target, int level, int x, int y, int w, int h, unsigned format, unsigned type,
                             const void *pixels) {
  g_sub_images.push_back({x, y, w, h, pixels});
  g_tex_sub_image(target, level, x, y, w, h, format, type, pixels);
}

TEST_F(TilesTest, DirtyRectangleResendsOnlyItsTile) {
  fe_context_gl_struct *c = start();
  ASSERT_NE(c, nullptr);
  DXLDispatch *d = DXLTestMutableDispatch(context);
  g_tex_sub_image = d->TexSubImage2D;
  d->TexSubImage2D = recording_tex_sub_image;
  g_sub_images.clear();
  Pixels p(600, 600, 2400, FE_FORMAT_RGBA_8);
  fe_gl_tiles *t = fe_gl_bitmap_tiles(c, &p.bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, true);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(g_sub_images.empty());
  // Loading again without changes sends nothing.
  ASSERT_EQ(fe_gl_bitmap_tiles(c, &p.bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, true), t);
  EXPECT_TRUE(g_sub_images.empty());

  const DXRect rect = {{300, 10}, {20, 5}};
  const fe_shape shape{nullptr, rect, 0};
  fe_gl_dirty_bitmap(&p.bitmap, &shape);
  for (uint32_t i = 0; i < fe_gl_tiles_count_of(t); i++) EXPECT_EQ(t->dirty[i], i == 1 ? 1 : 0) << i;
  ASSERT_EQ(fe_gl_bitmap_tiles(c, &p.bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, true), t);
  ASSERT_EQ(g_sub_images.size(), 1u);
  EXPECT_EQ(g_sub_images[0].w, 256);
  EXPECT_EQ(g_sub_images[0].h, 256);
  EXPECT_EQ(g_sub_images[0].pixels, p.bytes.data() + 256 * 4);
  EXPECT_EQ(t->flags & FE_GL_TILES_DIRTY, 0);

  // The engine's notice without a rectangle marks every tile.
  g_sub_images.clear();
  fe_context_dirty_bitmap(&p.bitmap, nullptr);
  ASSERT_EQ(fe_gl_bitmap_tiles(c, &p.bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, true), t);
  EXPECT_EQ(g_sub_images.size(), 9u);
}

TEST_F(TilesTest, UploadedTileHoldsTheBitmapsPixels) {
  fe_context_gl_struct *c = start();
  ASSERT_NE(c, nullptr);
  Pixels p(600, 300, 2400, FE_FORMAT_RGBA_8);
  for (size_t i = 0; i < p.bytes.size(); i++) p.bytes[i] = uint8_t(i * 7 + i / 2400);
  fe_gl_tiles *t = fe_gl_bitmap_tiles(c, &p.bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, true);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->columns, 3);
  ASSERT_EQ(t->rows, 2);
  fe_gl_scoped_current current(context);
  const DXLDispatch *d = DXLGetDispatch(context);
  // Tile (2, 1): 88 × 44 pixels from (512, 256).
  std::vector<unsigned char> out(88 * 44 * 4);
  d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, t->names[5]);
  d->PixelStorei(GL_PACK_ALIGNMENT, 1);
  d->GetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  for (int y = 0; y < 44; y++)
    for (int x = 0; x < 88 * 4; x++)
      ASSERT_EQ(out[size_t(y * 88 * 4 + x)], p.bytes[size_t((256 + y) * 2400 + 512 * 4 + x)]) << x << "," << y;
}

TEST_F(TilesTest, PurgedRecordIsReplacedAndCollected) {
  fe_context_gl_struct *c = start();
  ASSERT_NE(c, nullptr);
  Pixels p(8, 8, 32, FE_FORMAT_RGBA_8);
  fe_gl_tiles *first = fe_gl_bitmap_tiles(c, &p.bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, true);
  ASSERT_NE(first, nullptr);
  fe_context_purge_bitmap(&p.bitmap);
  EXPECT_NE(first->flags & FE_GL_TILES_DELETED, 0);
  fe_gl_tiles *second = fe_gl_bitmap_tiles(c, &p.bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, true);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(fe_gl_tiles_count(), 2u);
  fe_gl_collect(c);
  EXPECT_EQ(fe_gl_tiles_count(), 1u);
  EXPECT_EQ(fe_gl_bitmap_tiles(c, &p.bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, false), second);
}

TEST_F(TilesTest, IdleRecordDropsItsReferenceAndKeepsItsTextures) {
  fe_context_gl_struct *c = start();
  ASSERT_NE(c, nullptr);
  fe_bitmap_struct source{};
  std::vector<unsigned char> bytes(16 * 16 * 4, 0);
  fe_bitmap_describe(&source, bytes.data(), 64, 64 * 16, 16, 16, 1, FE_FORMAT_RGBA_8, nullptr);
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new_with_bitmap(&source, nullptr, nullptr);
  ASSERT_NE(tiled, nullptr);
  const uint32_t base = fe_retain_count(tiled);
  uint64_t tx = 0, ty = 0;
  fe_tile_handle handle{};
  fe_bitmap_struct *bitmap = fe_tiled_bitmap_ref(tiled, 0, 0, &tx, &ty, &handle);
  ASSERT_NE(bitmap, nullptr);
  c->timestamp = 100.0f;
  fe_gl_tiles *t = fe_gl_bitmap_tiles(c, bitmap, GL_TEXTURE_RECTANGLE_ARB, handle, true);
  ASSERT_NE(t, nullptr);
  const uint32_t held = fe_retain_count(tiled);
  const uint32_t name = t->names[0];

  const struct {
    float time;
    bool referenced;
  } table[] = {{104.0f, true}, {105.0f, false}};
  for (const auto &row : table) {
    c->timestamp = row.time;
    fe_gl_collect(c);
    EXPECT_EQ((t->flags & FE_GL_TILES_REFERENCED) != 0, row.referenced) << row.time;
  }
  EXPECT_EQ(t->names[0], name);
  EXPECT_LE(fe_retain_count(tiled), held);
  EXPECT_GE(fe_retain_count(tiled), base);
  // Asked for again, the record takes the new reference.
  bitmap = fe_tiled_bitmap_ref(tiled, 0, 0, &tx, &ty, &handle);
  ASSERT_EQ(fe_gl_bitmap_tiles(c, bitmap, GL_TEXTURE_RECTANGLE_ARB, handle, true), t);
  EXPECT_NE(t->flags & FE_GL_TILES_REFERENCED, 0);
  fe_gl_bitmap_collect(c, true);
  fe_release(tiled);
}

TEST_F(TilesTest, BadBitmapsHaveNoRecord) {
  fe_context_gl_struct *c = start();
  ASSERT_NE(c, nullptr);
  Pixels empty(0, 0, 4, FE_FORMAT_RGBA_8);
  EXPECT_EQ(fe_gl_bitmap_tiles(c, &empty.bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, true), nullptr);
  Pixels flipped(4, 4, 16, FE_FORMAT_RGBA_8);
  flipped.bitmap.rowbytes = -16;
  flipped.bitmap.data = flipped.bytes.data() + 48;
  EXPECT_EQ(fe_gl_bitmap_tiles(c, &flipped.bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, true), nullptr);
  EXPECT_EQ(fe_gl_tiles_count(), 0u);
  // Notices about bitmaps without records do nothing.
  fe_context_dirty_bitmap(&empty.bitmap, nullptr);
  fe_context_purge_bitmap(&empty.bitmap);
}

}  // namespace
