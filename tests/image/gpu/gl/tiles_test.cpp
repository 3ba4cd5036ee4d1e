// Bitmap texture tiles on the software rasteriser: layouts and packing of
// the tile records, the global table's growth, re-sending only dirty tiles,
// purging and collecting, and dropping idle bitmap references.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/engine/bitmap.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/shape.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/gpu/gl/gl_texture.h"
#include "image/gpu/gl/gl_texture_load.h"
#include "image/gpu/gl/gl_tiles.h"
#include "tests/image/gpu/gl/gl_fixture.h"

namespace {

using fe_gl_test::GLEngineTest;

// A bitmap over memory the test keeps.
struct Pixels {
  // The bitmap borrows the memory of bytes and does not own it, so it is usable just while the
  // Pixels lives.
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
  // Tests run between fe_gl_before_render and fe_gl_after_render. TearDown closes the pair while
  // engine_ is still there, and skips it if no engine was made.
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
    // The size is asked of GL rather than taken from the record. The query works on the current
    // context, hence the guard.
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
  // One tile may be wider than image_tile_size, as the 300 wide row shows, while 600 splits into
  // 256 + 256 + 88. Converted rows are uploaded as raw bytes in four-byte texels: 100 RGB_8 pixels
  // are 300 bytes or 75 texels, and 255 RGB_16 pixels are 1530 bytes, rounded up to 383 texels.
  // With 302 bytes a row, not a multiple of four, the same RGB_8 bitmap keeps its own format.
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
    // A purge marks the record and the collect removes it, so the next row, whose bitmap may sit
    // at the same stack address, cannot find this one.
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
  // The accelerator's answer decides which branch holds on this renderer. Without native channels
  // an eight-byte RGBA_16 pixel takes two four-byte BGRA_8 texels, so 20 pixels become 40 texels.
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
  // The table is global, so records left behind by another test would bring the growth forward.
  ASSERT_EQ(fe_gl_tiles_count(), 0u);
  std::vector<Pixels> bitmaps;
  // Records are tied to the bitmap's address, so the vector must not reallocate: a move would
  // leave the earlier records pointing at old addresses.
  bitmaps.reserve(33);
  for (int i = 0; i < 33; i++) {
    bitmaps.emplace_back(2, 2, 8, FE_FORMAT_RGBA_8);
    ASSERT_NE(fe_gl_bitmap_tiles(c, &bitmaps.back().bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, false),
              nullptr);
    // Eight buckets serve up to 32 records, four per bucket on average: at i = 31 the 32nd record
    // still fits, and at i = 32 the 33rd takes the table to 32 buckets.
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

// Counts the TexSubImage2D calls to see what is sent again. The first load uses none, an unchanged
// reload uses none, a dirty rectangle costs the one tile it meets, and a notice without a
// rectangle costs all nine.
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

  // Columns 300 to 320 lie between 256 and 512, and rows 10 to 15 lie below 256, so the rectangle
  // meets column 1 of row 0: tile 0 * 3 + 1 = 1.
  const DXRect rect = {{300, 10}, {20, 5}};
  const fe_shape shape{nullptr, rect, 0};
  fe_gl_dirty_bitmap(&p.bitmap, &shape);
  for (uint32_t i = 0; i < fe_gl_tiles_count_of(t); i++) EXPECT_EQ(t->dirty[i], i == 1 ? 1 : 0) << i;
  ASSERT_EQ(fe_gl_bitmap_tiles(c, &p.bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, true), t);
  ASSERT_EQ(g_sub_images.size(), 1u);
  // The whole 256x256 tile goes again, not just the 20x5 rectangle. Its source starts 256 pixels
  // of four bytes, 1024 bytes, into the first row, which shows that the upload reads the bitmap's
  // own memory and not a copy.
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
  // Adding the row number i / 2400 matters: i * 7 alone moves by 16800, or 160 modulo 256, from
  // row to row and repeats after eight rows. With it the step is 161, which is odd, so rows less
  // than 256 apart differ.
  for (size_t i = 0; i < p.bytes.size(); i++) p.bytes[i] = uint8_t(i * 7 + i / 2400);
  fe_gl_tiles *t = fe_gl_bitmap_tiles(c, &p.bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, true);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->columns, 3);
  ASSERT_EQ(t->rows, 2);
  fe_gl_scoped_current current(context);
  const DXLDispatch *d = DXLGetDispatch(context);
  // Tile (2, 1): 88 × 44 pixels from (512, 256).
  std::vector<unsigned char> out(88 * 44 * 4);
  // Index 5 is row 1 times three columns plus column 2.
  d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, t->names[5]);
  d->PixelStorei(GL_PACK_ALIGNMENT, 1);
  d->GetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  for (int y = 0; y < 44; y++)
    for (int x = 0; x < 88 * 4; x++)
      ASSERT_EQ(out[size_t(y * 88 * 4 + x)], p.bytes[size_t((256 + y) * 2400 + 512 * 4 + x)]) << x << "," << y;
}

// A purge doesn't free the record but flags it as deleted. The next request passes it over and
// makes a new one, so two records exist for one bitmap until fe_gl_collect removes the flagged
// one. Thus first is readable after the purge but not after the collect.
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

// The record holds a reference taken through the handle. After a spell without use the collector
// gives that reference back but keeps the record and its GL textures, so a later request finds
// them and takes the new reference.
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
  // The record's idle time counts from this value, so it has to be set before the load. At 104 the
  // record has been idle for 4 and keeps its reference; at 105, idle for 5, it loses it.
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
  // A negative stride with data at the last row, 3 * 16 = 48 bytes in, describes memory that is
  // really there, bottom row first. The bitmap is refused for its stride and not for bad bounds.
  flipped.bitmap.rowbytes = -16;
  flipped.bitmap.data = flipped.bytes.data() + 48;
  EXPECT_EQ(fe_gl_bitmap_tiles(c, &flipped.bitmap, GL_TEXTURE_RECTANGLE_ARB, fe_tile_handle{}, true), nullptr);
  EXPECT_EQ(fe_gl_tiles_count(), 0u);
  // Notices about bitmaps without records do nothing.
  fe_context_dirty_bitmap(&empty.bitmap, nullptr);
  fe_context_purge_bitmap(&empty.bitmap);
}

}  // namespace

namespace {

using fe_gl_test::GLEngineTest;

class TextureLoadTest : public GLEngineTest {
 protected:
  fe_context_gl_struct *start() {
    fe_context_gl_struct *c = make();
    if (c != nullptr) fe_gl_before_render(c);
    return c;
  }
  void TearDown() override {
    // The reference to what tiled() returns stays in tiled_, so tests don't release it themselves.
    // The collect with true then drops tile records from the global table while the engine still
    // exists, even those that were not purged.
    for (fe_tiled_bitmap_struct *t : tiled_) fe_release(t);
    if (engine_ != nullptr) {
      fe_gl_after_render(engine_);
      fe_gl_bitmap_collect(static_cast<fe_context_gl_struct *>(engine_), true);
    }
    GLEngineTest::TearDown();
  }
  fe_tiled_bitmap_struct *tiled(uint64_t width, uint64_t height, int64_t rowbytes, uint32_t format,
                                const std::vector<unsigned char> &bytes) {
    fe_bitmap_struct b{};
    fe_bitmap_describe(&b, const_cast<unsigned char *>(bytes.data()), rowbytes, rowbytes * int64_t(height), width,
                       height, 1, format, nullptr);
    tiled_.push_back(fe_tiled_bitmap_new_with_bitmap(&b, nullptr, nullptr));
    return tiled_.back();
  }
  // Decodes an IEEE half: with e not 0 the value is (1024 + m) * 2^(e - 25), so 0x3800, where e =
  // 14 and m = 0, gives 1024 / 2048 = 0.5. With e = 0 there is no hidden bit and the unit is
  // 2^-24. Exponent 31, infinity and NaN, gets no case of its own; the channels compared here lie
  // between 0 and 1.
  static float half(uint16_t h) {
    const int e = (h >> 10) & 31, m = h & 1023;
    const float v = e == 0 ? std::ldexp(float(m), -24) : std::ldexp(float(m | 1024), e - 25);
    return (h & 0x8000) != 0 ? -v : v;
  }
  // The first pixel of a buffer read back, as (r, g, b, a).
  static std::vector<float> first_pixel(fe_buffer_struct *buffer) {
    fe_bitmap_struct *b = fe_buffer_get_bitmap(buffer);
    if (b == nullptr) return {};
    const auto *p = static_cast<const uint8_t *>(b->data);
    switch (b->format & 63u) {
      case FE_FORMAT_RGBA_8: return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
      case FE_FORMAT_ARGB_8: return {p[1] / 255.f, p[2] / 255.f, p[3] / 255.f, p[0] / 255.f};
      case FE_FORMAT_RGB_8: return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, 1};
      case FE_FORMAT_BGRA_8: return {p[2] / 255.f, p[1] / 255.f, p[0] / 255.f, p[3] / 255.f};
      case FE_FORMAT_RGBA_16: {
        const auto *q = reinterpret_cast<const uint16_t *>(p);
        return {q[0] / 65535.f, q[1] / 65535.f, q[2] / 65535.f, q[3] / 65535.f};
      }
      case FE_FORMAT_RGBA_H: {
        const auto *q = reinterpret_cast<const uint16_t *>(p);
        return {half(q[0]), half(q[1]), half(q[2]), half(q[3])};
      }
      case FE_FORMAT_RGBA_F: {
        const auto *q = reinterpret_cast<const float *>(p);
        return {q[0], q[1], q[2], q[3]};
      }
      default: return {};
    }
  }
  std::vector<fe_tiled_bitmap_struct *> tiled_;
};

TEST_F(TextureLoadTest, RequestInsideOneTileReturnsThatTilesTexture) {
  fe_context_gl_struct *c = start();
  ASSERT_NE(c, nullptr);
  std::vector<unsigned char> bytes(600 * 600 * 4, 7);
  fe_tiled_bitmap_struct *t = tiled(600, 600, 2400, FE_FORMAT_RGBA_8, bytes);
  // Columns 300 to 320 and rows 10 to 15 lie inside tile 1, so no buffer has to be drawn and rect
  // comes back as the tile's bounds, from 256 to 512 across. The texture covers that returned
  // rect, not the one asked for.
  DXRect rect = {{300, 10}, {20, 5}};
  fe_buffer_struct *buffer = nullptr;
  fe_texture_object_struct *first = fe_gl_texture_load(c, t, &rect, 1, 0, 0, &buffer);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(rect.origin.x, 256);
  EXPECT_EQ(rect.origin.y, 0);
  EXPECT_EQ(rect.size.width, 256);
  EXPECT_EQ(rect.size.height, 256);
  // A different rectangle in the same tile gives the same object. Both calls hand out a reference,
  // so it is released twice.
  DXRect again = {{260, 20}, {4, 4}};
  fe_texture_object_struct *second = fe_gl_texture_load(c, t, &again, 1, 0, 0, nullptr);
  EXPECT_EQ(second, first);
  fe_release(first);
  fe_release(second);
}

TEST_F(TextureLoadTest, BlackWrapWidensToWholeTiles) {
  fe_context_gl_struct *c = start();
  ASSERT_NE(c, nullptr);
  std::vector<unsigned char> bytes(600 * 600 * 4, 7);
  fe_tiled_bitmap_struct *t = tiled(600, 600, 2400, FE_FORMAT_RGBA_8, bytes);
  // The first request crosses x = 256 and so takes tiles 0 and 1, from 0 to 512. The second runs
  // from 500 to 520 over columns 1 and 2 and lies in tile row 2, so it ends at the bitmap's edges:
  // 600 - 256 = 344 wide and 600 - 512 = 88 high. Both need two tiles in one texture, hence the
  // buffer.
  const struct {
    DXRect in, out;
  } table[] = {
      {{{250, 10}, {20, 5}}, {{0, 0}, {512, 256}}},
      {{{500, 590}, {20, 5}}, {{256, 512}, {344, 88}}},
  };
  for (const auto &row : table) {
    DXRect rect = row.in;
    fe_buffer_struct *buffer = nullptr;
    fe_texture_object_struct *texture = fe_gl_texture_load(c, t, &rect, 1, 1, 0, &buffer);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(buffer, nullptr);
    EXPECT_EQ(rect.origin.x, row.out.origin.x);
    EXPECT_EQ(rect.origin.y, row.out.origin.y);
    EXPECT_EQ(rect.size.width, row.out.size.width);
    EXPECT_EQ(rect.size.height, row.out.size.height);
    fe_release(texture);
    fe_release(buffer);
  }
}

TEST_F(TextureLoadTest, ConversionProgramsUnpackRawBytes) {
  fe_context_gl_struct *c = start();
  ASSERT_NE(c, nullptr);
  const uint16_t rgba16[4] = {0x1234, 0x8000, 0xffff, 0xffff};
  std::vector<unsigned char> b16(8);
  std::memcpy(b16.data(), rgba16, 8);
  // Formats whose bytes are uploaded raw need a program to put the channels back. The RGB_8 pixel
  // has a padding byte, since its row must be a multiple of four bytes to be uploaded that way.
  const struct {
    uint32_t format;
    std::vector<unsigned char> bytes;
    float expected[4];
  } table[] = {
      {FE_FORMAT_ARGB_8, {0x80, 0x10, 0x20, 0x30}, {0x10 / 255.f, 0x20 / 255.f, 0x30 / 255.f, 0x80 / 255.f}},
      {FE_FORMAT_RGBA_16, b16, {0x1234 / 65535.f, 0x8000 / 65535.f, 1, 1}},
      {FE_FORMAT_RGB_8, {0x10, 0x20, 0x30, 0}, {0x10 / 255.f, 0x20 / 255.f, 0x30 / 255.f, 1}},
  };
  for (const auto &row : table) {
    fe_tiled_bitmap_struct *t = tiled(1, 1, int64_t(row.bytes.size()), row.format, row.bytes);
    DXRect rect = {{0, 0}, {1, 1}};
    fe_buffer_struct *buffer = nullptr;
    fe_texture_object_struct *texture = fe_gl_texture_load(c, t, &rect, 1, 0, 0, &buffer);
    ASSERT_NE(texture, nullptr) << row.format;
    ASSERT_NE(buffer, nullptr) << row.format;
    const uint32_t bf = fe_buffer_format(buffer);
    // The tolerance follows the buffer's precision: half a step, 0.5 / 255, for eight-bit
    // channels, and for half floats 5e-4, just over their spacing of 2^-11, about 4.9e-4, between
    // 0.5 and 1. The <= relies on the order of the format numbers.
    const float tolerance = bf <= FE_FORMAT_RGBA_8 ? 0.5f / 255 : bf == FE_FORMAT_RGBA_H ? 5e-4f : 1e-4f;
    const std::vector<float> px = first_pixel(buffer);
    ASSERT_EQ(px.size(), 4u) << "buffer format " << bf;
    for (int i = 0; i < 4; i++)
      EXPECT_NEAR(px[size_t(i)], row.expected[i], tolerance) << "format " << row.format << " channel " << i;
    fe_release(texture);
    fe_release(buffer);
  }
}

TEST_F(TextureLoadTest, EmptyAndBadRectanglesLoadNothing) {
  fe_context_gl_struct *c = start();
  ASSERT_NE(c, nullptr);
  std::vector<unsigned char> bytes(16 * 16 * 4, 7);
  fe_tiled_bitmap_struct *t = tiled(16, 16, 64, FE_FORMAT_RGBA_8, bytes);
  const double nan = std::nan("");
  // In order: empty, negative width, NaN origin, NaN size, and wholly outside the 16x16 bitmap. In
  // the last two it is origin plus size that matters: -1e300 + 1e300 is 0, so the rectangle ends
  // at the bitmap's left edge, and -INFINITY + INFINITY is NaN.
  const DXRect table[] = {
      {{0, 0}, {0, 0}}, {{2, 2}, {-3, 4}}, {{nan, 0}, {4, 4}}, {{0, 0}, {nan, 4}}, {{100, 100}, {4, 4}},
      {{-1e300, 0}, {1e300, 4}}, {{-INFINITY, 0}, {INFINITY, 4}},
  };
  for (const DXRect &in : table) {
    DXRect rect = in;
    EXPECT_EQ(fe_gl_texture_load(c, t, &rect, 1, 0, 0, nullptr), nullptr) << in.origin.x << " " << in.size.width;
  }
  // An unbounded request is the bitmap's part of it, drawn into a buffer of
  // finite bounds.
  std::vector<unsigned char> big(600 * 300 * 4, 9);
  fe_tiled_bitmap_struct *wide = tiled(600, 300, 2400, FE_FORMAT_RGBA_8, big);
  // The infinite right edge is cut to the bitmap's 600, leaving 600 - 10 = 590. That crosses three
  // tile columns, so it is drawn into a buffer.
  DXRect rect = {{10, 0}, {INFINITY, 4}};
  fe_buffer_struct *buffer = nullptr;
  fe_texture_object_struct *texture = fe_gl_texture_load(c, wide, &rect, 1, 0, 0, &buffer);
  ASSERT_NE(texture, nullptr);
  EXPECT_NE(buffer, nullptr);
  EXPECT_EQ(rect.origin.x, 10);
  EXPECT_EQ(rect.size.width, 590);
  fe_release(texture);
  fe_release(buffer);
}

// A 16-bit destination held as two 8-bit planes (float pixels hidden, so
// RGBA_16 is neither promoted nor native): an RGBA_16 bitmap, uploaded as
// raw bytes, is drawn twice, plane 0 with the high-byte program and plane 1
// with the low-byte one, and reads back whole.
TEST_F(TextureLoadTest, SplitDestinationIsDrawnInTwoPasses) {
  // The extension is hidden before the engine is made, as the engine has to be built without it.
  // The assertion on fe_context_promote_format then stops the test if RGBA_16 is still promoted,
  // since no split would take place.
  DXLTestHideExtension("GL_DUZIDE_float_pixels");
  fe_context_gl_struct *c = start();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(fe_context_promote_format(c, FE_FORMAT_RGBA_16), uint32_t(FE_FORMAT_RGBA_16));
  // High and low bytes differ in six of the eight channels: 0x1234 is 0x12 * 256 + 0x34 = 4660,
  // and 0x00ff and 0xff00 each have one byte empty, so a lost or swapped plane shows.
  const uint16_t pixels[2][4] = {{0x1234, 0x00ff, 0xff00, 0xffff}, {0xfedc, 0x8001, 0x0102, 0xffff}};
  std::vector<unsigned char> bytes(sizeof pixels);
  std::memcpy(bytes.data(), pixels, sizeof pixels);
  fe_tiled_bitmap_struct *t = tiled(2, 1, 16, FE_FORMAT_RGBA_16, bytes);
  // Set to plane 0 here and checked again after the load, as the second pass draws plane 1 and has
  // to put the value back.
  c->output_plane = 0;
  DXRect rect = {{0, 0}, {2, 1}};
  fe_buffer_struct *buffer = nullptr;
  fe_texture_object_struct *texture = fe_gl_texture_load(c, t, &rect, 1, 0, 0, &buffer);
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(fe_buffer_format(buffer), uint32_t(FE_FORMAT_RGBA_16));
  // Both halves' programs ran; the whole-value one did not.
  EXPECT_EQ(c->conversion_programs[0], 0u);
  EXPECT_NE(c->conversion_programs[1], 0u);
  EXPECT_NE(c->conversion_programs[2], 0u);
  EXPECT_EQ(c->output_plane, 0u);
  fe_bitmap_struct *b = fe_buffer_get_bitmap(buffer);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->format & 63u, uint32_t(FE_FORMAT_RGBA_16));
  for (int x = 0; x < 2; x++)
    for (int i = 0; i < 4; i++) {
      const auto *q = reinterpret_cast<const uint16_t *>(static_cast<const uint8_t *>(b->data) + x * 8);
      EXPECT_NEAR(q[i], pixels[x][i], 1) << "pixel " << x << " channel " << i;
    }
  fe_release(texture);
  fe_release(buffer);
}

// A bitmap provider that hands over GL textures of its own and is told
// when the engine lets go of one.
struct TestProvider {
  // Must stay the first member: the callbacks get a pointer to base and cast it to the whole
  // TestProvider.
  fe_bitmap_provider_struct base;
  fe_bitmap_struct described;  // the pixels, for the tile path
  uint32_t name;               // what provide_texture answers
  int provided = 0, deleted = 0;
  uint32_t deleted_name = 0;
  const void *seen_bitmap = nullptr, *seen_share = nullptr;
  unsigned seen_target = 0;
  fe_buffer_struct *buffer_of_texture = nullptr;
};
fe_bitmap_struct *provider_fetch(fe_bitmap_provider_struct *provider) {
  return &reinterpret_cast<TestProvider *>(provider)->described;
}
// Variadic arguments have to be read in the order passed and with their own types, so unused ones
// are read and dropped too. The name travels back as a pointer, so an answer of 0 is null, which
// means no texture.
void *provider_texture(fe_bitmap_provider_struct *provider, ...) {
  auto *p = reinterpret_cast<TestProvider *>(provider);
  va_list args;
  va_start(args, provider);
  p->seen_bitmap = va_arg(args, void *);
  (void)va_arg(args, const DXRect *);
  (void)va_arg(args, void *);
  p->seen_share = va_arg(args, void *);
  (void)va_arg(args, void *);
  p->seen_target = va_arg(args, unsigned);
  va_end(args);
  p->provided++;
  return reinterpret_cast<void *>(uintptr_t(p->name));
}
void provider_delete(fe_bitmap_provider_struct *provider, ...) {
  auto *p = reinterpret_cast<TestProvider *>(provider);
  va_list args;
  va_start(args, provider);
  (void)va_arg(args, void *);
  p->deleted_name = va_arg(args, unsigned);
  va_end(args);
  p->deleted++;
}
bool provider_is_buffer(fe_bitmap_provider_struct *provider, ...) {
  auto *p = reinterpret_cast<TestProvider *>(provider);
  va_list args;
  va_start(args, provider);
  (void)va_arg(args, void *);
  (void)va_arg(args, unsigned);
  (void)va_arg(args, void *);
  fe_buffer_struct *buffer = va_arg(args, fe_buffer_struct *);
  va_end(args);
  // The null test matters because buffer_of_texture starts as null, and a null buffer would
  // otherwise match.
  return buffer != nullptr && buffer == p->buffer_of_texture;
}

// A provider's texture is returned as a provider-backed texture object
// without any upload; the provider gets the name back when the object goes,
// and says whether it is a buffer's. A provider that gives no texture falls
// through to the bitmap's own tiles.
TEST_F(TextureLoadTest, ProviderTexturesAreUsedAsGiven) {
  fe_context_gl_struct *c = start();
  ASSERT_NE(c, nullptr);
  std::vector<unsigned char> bytes(8 * 8 * 4, 0x40);
  unsigned own = 0;
  {
    fe_gl_scoped_current current(context);
    DXLGetDispatch(context)->GenTextures(1, &own);
  }
  for (const uint32_t answer : {own, 0u}) {
    TestProvider p{};
    p.base.fetch = provider_fetch;
    p.base.provide_texture = provider_texture;
    p.base.delete_texture = provider_delete;
    p.base.texture_is_buffer = provider_is_buffer;
    p.name = answer;
    fe_bitmap_describe(&p.described, bytes.data(), 32, 256, 8, 8, 1, FE_FORMAT_RGBA_8, nullptr);
    fe_bitmap_struct b{};
    ASSERT_TRUE(fe_bitmap_init_with_provider(&b, &p.base, 8, 8, 1, FE_FORMAT_RGBA_8));
    fe_tiled_bitmap_struct *t = fe_tiled_bitmap_new_with_bitmap(&b, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    DXRect rect = {{1, 2}, {3, 4}};
    fe_buffer_struct *buffer = nullptr;
    fe_texture_object_struct *texture = fe_gl_texture_load(c, t, &rect, 1, 0, 0, &buffer);
    EXPECT_EQ(p.provided, 1);
    EXPECT_EQ(p.seen_share, static_cast<const void *>(context));
    EXPECT_EQ(p.seen_target, unsigned(GL_TEXTURE_RECTANGLE_ARB));
    if (answer != 0) {
      ASSERT_NE(texture, nullptr);
      auto *gl = static_cast<fe_gl_texture_struct *>(texture);
      EXPECT_EQ(gl->name, own);
      EXPECT_NE(gl->gl_flags & FE_GL_TEXTURE_PROVIDER, 0);
      EXPECT_EQ(gl->provider, static_cast<void *>(&p.base));
      EXPECT_EQ(texture->width, 3u);
      EXPECT_EQ(texture->height, 4u);
      EXPECT_EQ(buffer, nullptr);
      EXPECT_EQ(rect.origin.x, 1);  // the request stands
      fe_buffer_struct *other = fe_buffer_new(FE_FORMAT_RGBA_8, &rect);
      p.buffer_of_texture = other;
      EXPECT_TRUE(fe_gl_texture_is_buffer_p(c, texture, other));
      EXPECT_FALSE(fe_gl_texture_is_buffer_p(c, texture, nullptr));
      fe_release(other);
      // The GL name belongs to the provider, so releasing the object reports it through
      // delete_texture, once, and the test itself deletes own at the end.
      fe_release(texture);
      EXPECT_EQ(p.deleted, 1);
      EXPECT_EQ(p.deleted_name, own);
    } else {
      // The request lies in the one tile: the tile's own texture.
      ASSERT_NE(texture, nullptr);
      EXPECT_EQ(static_cast<fe_gl_texture_struct *>(texture)->gl_flags & FE_GL_TEXTURE_PROVIDER, 0);
      fe_release(texture);
      fe_release(buffer);
      EXPECT_EQ(p.deleted, 0);
    }
    fe_release(t);
    // The tile path may have left records for a bitmap whose provider is p, and p ends with this
    // pass, so they go now.
    fe_gl_bitmap_collect(c, true);
  }
  fe_gl_scoped_current current(context);
  DXLGetDispatch(context)->DeleteTextures(1, &own);
}

}  // namespace

namespace {

using fe_gl_test::GLEngineTest;

class TileMapTest : public GLEngineTest {};

struct Visit {
  fe_texture_object_struct *texture;
  DXRect rect;
};
void record_visit(fe_texture_object_struct *texture, void *info, const DXRect *rect) {
  // The info pointer is the vector given to the map. The rectangle is copied, since the pointer is
  // the caller's; the texture is stored without taking a reference.
  static_cast<std::vector<Visit> *>(info)->push_back({texture, *rect});
}

TEST_F(TileMapTest, CallsBackForEveryTileMeetingTheShape) {
  fe_context_gl_struct *c = make();
  ASSERT_NE(c, nullptr);
  fe_gl_before_render(c);
  std::vector<unsigned char> bytes(600 * 600 * 4, 3);
  fe_bitmap_struct b{};
  fe_bitmap_describe(&b, bytes.data(), 2400, 2400 * 600, 600, 600, 1, FE_FORMAT_RGBA_8, nullptr);
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new_with_bitmap(&b, nullptr, nullptr);
  ASSERT_NE(tiled, nullptr);
  EXPECT_TRUE(fe_gl_texture_tilable_p(c, tiled, 1));
  // The shape runs from x = 250 to 270 across the boundary at 256, so it meets tiles 0 and 1. They
  // are reported left to right with the whole tile's bounds rather than the overlap.
  const fe_shape shape{nullptr, {{250, 10}, {20, 5}}, 0};
  std::vector<Visit> visits;
  fe_gl_texture_tile_map(c, tiled, &shape, 1, 2, record_visit, &visits);
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0].rect.origin.x, 0);
  EXPECT_EQ(visits[1].rect.origin.x, 256);
  EXPECT_EQ(visits[1].rect.size.width, 256);
  EXPECT_EQ(visits[0].texture->filter, 2);
  // The same tile textures come back on the next map.
  std::vector<Visit> again;
  fe_gl_texture_tile_map(c, tiled, &shape, 1, 2, record_visit, &again);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1].texture, visits[1].texture);
  // Shapes outside the bitmap or of NaN bounds meet no tile.
  const double nan = std::nan("");
  for (const DXRect &r : {DXRect{{700, 0}, {5, 5}}, DXRect{{nan, 0}, {5, 5}}, DXRect{{0, 0}, {0, 0}}}) {
    std::vector<Visit> none;
    const fe_shape outside{nullptr, r, 0};
    fe_gl_texture_tile_map(c, tiled, &outside, 1, 2, record_visit, &none);
    EXPECT_TRUE(none.empty()) << r.origin.x;
  }
  // TileMapTest has no TearDown of its own, so rendering is closed and the records are dropped
  // here, before the tiled bitmap goes.
  fe_gl_after_render(c);
  fe_gl_bitmap_collect(c, true);
  fe_release(tiled);
}

TEST_F(TileMapTest, ConvertedBitmapsAreNotTilable) {
  fe_context_gl_struct *c = make();
  ASSERT_NE(c, nullptr);
  fe_gl_before_render(c);
  std::vector<unsigned char> bytes(16 * 16 * 4, 3);
  // A tile map hands the tile textures to the callback without drawing a conversion in between.
  // ARGB_8 is uploaded as raw BGRA_8 bytes, whose channels are out of order until converted, so it
  // cannot be mapped.
  const struct {
    uint32_t format;
    bool tilable;
  } table[] = {{FE_FORMAT_RGBA_8, true}, {FE_FORMAT_ARGB_8, false}, {FE_FORMAT_BGRA_8, true}};
  for (const auto &row : table) {
    fe_bitmap_struct b{};
    fe_bitmap_describe(&b, bytes.data(), 64, 64 * 16, 16, 16, 1, row.format, nullptr);
    fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new_with_bitmap(&b, nullptr, nullptr);
    EXPECT_EQ(fe_gl_texture_tilable_p(c, tiled, 1), row.tilable) << row.format;
    fe_gl_bitmap_collect(c, true);
    fe_release(tiled);
  }
  fe_gl_after_render(c);
}

}  // namespace
