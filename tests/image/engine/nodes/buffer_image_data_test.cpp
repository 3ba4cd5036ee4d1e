// The pixels of buffer images: over client bitmaps and tiled bitmaps, made
// from 2D-graphics images (in place, read or drawn tile by tile), converted
// for a context, handed out as textures, tiles and bitmaps, and collected.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/nodes/buffer_image_ops.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/dizuzi/image_mask.h"
#include "tests/image/engine/engine_test_util.h"
#include "tests/image/engine/fake/fake_backend.h"

using namespace engine_test;

namespace {

uint64_t bit(uint32_t format) { return uint64_t{1} << format; }

// A client bitmap of 4-byte pixels whose pixel (x, y) holds bytes
// (x, y, 10 + x + y, 200).
struct ClientBitmap {
  std::vector<uint8_t> memory;
  fe_bitmap_struct bitmap{};
  ClientBitmap(uint32_t width, uint32_t height, uint32_t format) : memory(width * height * 4) {
    for (uint32_t y = 0; y < height; y++)
      for (uint32_t x = 0; x < width; x++) {
        uint8_t *p = &memory[(y * width + x) * 4];
        p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(10 + x + y);
        p[3] = 200;
      }
    fe_bitmap_init_with_data(&bitmap, memory.data(), width * 4, width * height * 4, width, height, 1, format);
  }
};

const uint8_t *pixel_at(const fe_bitmap_struct *b, uint64_t x, uint64_t y, uint32_t bytes = 4) {
  return static_cast<const uint8_t *>(b->data) + static_cast<int64_t>(y) * b->rowbytes + x * bytes;
}

// A 2D-graphics image of premultiplied RGBA bytes whose pixel (x, y), rows
// from the top, is (x, y, 7, 255).
Ref<DXImage> counting_image(size_t width, size_t height) {
  std::vector<uint8_t> pixels(width * height * 4);
  for (size_t y = 0; y < height; y++)
    for (size_t x = 0; x < width; x++) {
      uint8_t *p = &pixels[(y * width + x) * 4];
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 7, p[3] = 255;
    }
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(pixels.data(), pixels.size());
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  return DXImageCreate(width, height, 8, 32, width * 4, rgb.get(), kDXImageAlphaPremultipliedLast, provider.get(),
                       nullptr, false, kDXRenderingIntentDefault);
}

TEST(BufferImageData, OverAClientBitmapConvertsAlongTheRaiseChain) {
  ClientBitmap client(6, 5, FE_FORMAT_RGBA_8);
  Held<fe_image_struct> image(fe_image_new_with_bitmap(&client.bitmap, nullptr, nullptr, nullptr));
  ASSERT_NE(image.get(), nullptr);
  auto *buffer = static_cast<fe_image_buffer_struct *>(image.get());
  EXPECT_TRUE(image->format & FE_IMAGE_FLIPPED);
  EXPECT_EQ(fe_image_get_format(image.get()), FE_FORMAT_RGBA_8);
  expect_rect(image->extent, 0, 0, 6, 5);
  // Accepted as it is, and in place.
  EXPECT_EQ(image_buffer_get_bitmap(image.get())->data, client.memory.data());

  // A context that takes BGRA_8 and RGBA_F gets one converted BGRA_8 bitmap.
  fe_tiled_bitmap_struct *data = image_buffer_get_data(buffer, bit(FE_FORMAT_BGRA_8) | bit(FE_FORMAT_RGBA_F));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->format, FE_FORMAT_BGRA_8);
  ASSERT_NE(data->bitmap, nullptr);
  const uint8_t *p = pixel_at(data->bitmap, 3, 2);
  EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[2], p[3]}), (std::vector<uint8_t>{15, 2, 3, 200}));
  fe_release(data);
  // One that takes only RGBA_F follows BGRA_8, ARGB_8, RGBA_16, RGBA_H to it.
  data = image_buffer_get_data(buffer, bit(FE_FORMAT_RGBA_F));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->format, FE_FORMAT_RGBA_F);
  const float *f = reinterpret_cast<const float *>(pixel_at(data->bitmap, 3, 2, 16));
  EXPECT_NEAR(f[0], 3 / 255.0f, 1e-6);
  EXPECT_NEAR(f[2], 15 / 255.0f, 1e-6);
  fe_release(data);
  // A format no chain reaches leaves the pixels as they are.
  data = image_buffer_get_data(buffer, bit(FE_FORMAT_INTEN_8));
  EXPECT_EQ(data->format, FE_FORMAT_RGBA_F);
  fe_release(data);
}

void fill_pattern(uint64_t x, uint64_t y, fe_bitmap_struct *tile, void *) {
  fe_bitmap_ensure_data(tile);
  for (uint64_t j = 0; j < tile->height; j++)
    for (uint64_t i = 0; i < tile->width; i++) {
      auto *p = static_cast<uint8_t *>(tile->data) + j * tile->rowbytes + i * 4;
      p[0] = static_cast<uint8_t>(x + i), p[1] = static_cast<uint8_t>(y + j), p[2] = 1, p[3] = 255;
    }
}

TEST(BufferImageData, TiledImagesAreNotConverted) {
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new(8, 8, 4, 4, FE_FORMAT_RGBA_8, fill_pattern, nullptr, nullptr);
  Options options;
  options.add("origin", numbers({100, 200}));
  Held<fe_image_struct> image(fe_image_new_with_tiled_bitmap(tiled, options.get()));
  fe_release(tiled);
  auto *buffer = static_cast<fe_image_buffer_struct *>(image.get());
  fe_tiled_bitmap_struct *data = image_buffer_get_data(buffer, bit(FE_FORMAT_BGRA_8));
  EXPECT_EQ(data, tiled);  // several tiles: returned unconverted
  fe_release(data);
  EXPECT_EQ(image_buffer_get_bitmap(image.get()), nullptr);  // no single bitmap
  fake_context_struct *context = fake_context_new();
  EXPECT_TRUE(image_buffer_test_dma(context, image.get()));
  fe_release(context);
}

void collect_tile(fe_texture_object_struct *texture, void *info, const DXRect *rect) {
  EXPECT_NE(texture, nullptr);
  static_cast<std::vector<DXRect> *>(info)->push_back(*rect);
}

TEST(BufferImageData, TileMapsTurnShapesIntoBitmapSpaceAndTilesBack) {
  fake_context_struct *context = fake_context_new();
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new(8, 8, 4, 4, FE_FORMAT_RGBA_8, fill_pattern, nullptr, nullptr);
  Options options;
  options.add("origin", numbers({100, 200}));
  Held<fe_image_struct> image(fe_image_new_with_tiled_bitmap(tiled, options.get()));
  fe_release(tiled);
  EXPECT_FALSE(image_buffer_texture_tilable_p(context, image.get(), 3));
  fake_log(context).tilable = true;
  EXPECT_TRUE(image_buffer_texture_tilable_p(context, image.get(), 3));

  // The bottom three rows in working space are bitmap rows 5 to 7 (the
  // image is flipped): the tiles of bitmap rows 4 to 7, handed back at the
  // bottom of the working-space extent.
  fe_shape shape{};
  shape.rect = DXRectMake(100, 200, 8, 3);
  std::vector<DXRect> tiles;
  image_buffer_texture_tile_map(context, image.get(), &shape, 3, 2, collect_tile, &tiles);
  ASSERT_EQ(fake_log(context).tile_map_shapes.size(), 1u);
  expect_rect(fake_log(context).tile_map_shapes[0], 0, 5, 8, 3);
  ASSERT_EQ(tiles.size(), 2u);
  expect_rect(tiles[0], 100, 200, 4, 4);
  expect_rect(tiles[1], 104, 200, 4, 4);
  fe_release(context);
}

TEST(BufferImageData, TextureRequestsOfFlippedImagesLoadTheMirroredRows) {
  fake_context_struct *context = fake_context_new();
  context->texture_formats = bit(FE_FORMAT_BGRA_8);
  ClientBitmap client(20, 100, FE_FORMAT_BGRA_8);
  Held<fe_image_struct> image(fe_image_new_with_bitmap(&client.bitmap, nullptr, nullptr, nullptr));
  DXRect rect = DXRectMake(0, 0, 10, 10);
  void *handle = nullptr;
  fe_texture_object_struct *texture =
      image_buffer_texture_ref(context, image.get(), &rect, 3, 2, 1, &handle);
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(fake_log(context).load_rects.size(), 1u);
  expect_rect(fake_log(context).load_rects[0], 0, 90, 10, 10);  // bitmap rows 90 to 99
  expect_rect(rect, 0, 0, 10, 10);                              // back in working space
  fe_release(texture);
  fe_release(context);
}

TEST(BufferImageData, SourceBytesAreUsedInPlaceAndPartsAreCut) {
  Ref<DXImage> source = counting_image(8, 6);
  Held<fe_image_struct> image(fe_image_new(source.get(), nullptr));
  fe_bitmap_struct *bitmap = image_buffer_get_bitmap(image.get());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->data, source->dataProvider()->bytes());
  EXPECT_EQ(bitmap->format & 0x3F, fe_image_get_format(image.get()));
  // The whole extent is the source itself; a part inside it is cut from
  // the source's top-down rows (working y 0 is the bottom row).
  void *whole = image_buffer_get_DXImage(nullptr, image.get(), &image->extent);
  EXPECT_EQ(whole, source.get());
  static_cast<DXImage *>(whole)->release();
  const DXRect part_rect = DXRectMake(2, 0, 3, 2);
  Ref<DXImage> part = Ref<DXImage>::adopt(static_cast<DXImage *>(image_buffer_get_DXImage(nullptr, image.get(), &part_rect)));
  ASSERT_NE(part.get(), nullptr);
  EXPECT_EQ(part->width(), 3u);
  EXPECT_EQ(part->height(), 2u);
  const auto *bytes = static_cast<const uint8_t *>(part->dataProvider()->bytes());
  EXPECT_EQ(bytes[0], 2);  // x 2
  EXPECT_EQ(bytes[1], 4);  // source row 4: the second row from the bottom
  const DXRect outside = DXRectMake(6, 0, 4, 2);
  EXPECT_EQ(image_buffer_get_DXImage(nullptr, image.get(), &outside), nullptr);
}

TEST(BufferImageData, SourcesOfOtherLayoutsAreDrawnIntoTilesAndConvertedWhole) {
  // RGB with a skipped last byte has no engine format: drawn as ARGB_8.
  std::vector<uint8_t> pixels(5 * 3 * 4);
  for (size_t p = 0; p < 15; p++) {
    pixels[4 * p] = static_cast<uint8_t>(10 * p), pixels[4 * p + 1] = 3, pixels[4 * p + 2] = 200;
    pixels[4 * p + 3] = 0;
  }
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(pixels.data(), pixels.size());
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  Ref<DXImage> source = DXImageCreate(5, 3, 8, 32, 20, rgb.get(), kDXImageAlphaNoneSkipLast, provider.get(), nullptr,
                                      false, kDXRenderingIntentDefault);
  ASSERT_NE(source.get(), nullptr);
  Held<fe_image_struct> image(fe_image_new(source.get(), nullptr));
  ASSERT_EQ(fe_image_get_format(image.get()), FE_FORMAT_ARGB_8);
  auto *buffer = static_cast<fe_image_buffer_struct *>(image.get());
  fe_tiled_bitmap_struct *data = image_buffer_get_data(buffer, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->bitmap, nullptr);  // drawn tile by tile
  EXPECT_EQ(image_buffer_get_bitmap(image.get()), nullptr);
  fe_tile_handle handle{};
  fe_bitmap_struct *tile = fe_tiled_bitmap_ref(data, 0, 0, nullptr, nullptr, &handle);
  ASSERT_NE(tile, nullptr);
  const uint8_t *p = pixel_at(tile, 2, 1);  // source pixel 7: A, R, G, B
  EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[2], p[3]}), (std::vector<uint8_t>{255, 70, 3, 200}));
  fe_tiled_bitmap_unref(handle);
  fe_release(data);
  // Its one tile covers the whole image: converted into a single bitmap.
  data = image_buffer_get_data(buffer, bit(FE_FORMAT_RGBA_F));
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->bitmap, nullptr);
  EXPECT_EQ(data->format, FE_FORMAT_RGBA_F);
  const float *f = reinterpret_cast<const float *>(pixel_at(data->bitmap, 2, 1, 16));
  EXPECT_NEAR(f[0], 70 / 255.0f, 1e-6);
  EXPECT_NEAR(f[3], 1.0f, 1e-6);
  fe_release(data);
}

TEST(BufferImageData, ReadTilesCopyTheirPartOfTheSourceRows) {
  Ref<DXImage> source = counting_image(10, 6);
  image_provider_source *record = image_provider_source_new(source.get(), nullptr);
  for (uint64_t pad : {0u, 8u, 40u}) {  // tile rows shorter, a little longer, much longer than the source's
    fe_bitmap_struct tile{};
    ASSERT_TRUE(fe_bitmap_init_(&tile, 4 * 4 + pad, (4 * 4 + pad) * 3, 4, 3, 1, FE_FORMAT_RGBA_8));
    image_provider_read(4, 2, &tile, record);
    for (uint64_t j = 0; j < 3; j++)
      for (uint64_t i = 0; i < 4; i++) {
        const uint8_t *p = pixel_at(&tile, i, j);
        EXPECT_EQ(p[0], 4 + i) << pad;
        EXPECT_EQ(p[1], 2 + j) << pad;
      }
    // The last tile row of the source: reading stops at the end of its bytes.
    image_provider_read(6, 3, &tile, record);
    EXPECT_EQ(pixel_at(&tile, 3, 2)[0], 9);
    EXPECT_EQ(pixel_at(&tile, 3, 2)[1], 5);
    fe_bitmap_free(&tile);
  }
  image_provider_release(record);
}

TEST(BufferImageData, DrawnTilesAreClearedAtTheEdgeAndUpright) {
  Ref<DXImage> source = counting_image(100, 10);
  image_provider_source *record = image_provider_source_new(source.get(), nullptr);
  fe_bitmap_struct tile{};
  ASSERT_TRUE(fe_bitmap_init(&tile, 64, 8, 1, FE_FORMAT_BGRA_8));
  std::memset(tile.data, 0x55, static_cast<size_t>(tile.imagebytes));
  fe_bitmap_mark_dirty(&tile);
  image_provider_draw(64, 2, &tile, record);
  // BGRA bytes of source pixel (64 + i, 2 + j); beyond the source's 100
  // columns the tile was cleared.
  const uint8_t *p = pixel_at(&tile, 5, 3);
  EXPECT_EQ(p[2], 69);
  EXPECT_EQ(p[1], 5);
  EXPECT_EQ(p[0], 7);
  EXPECT_EQ(p[3], 255);
  const uint8_t *beyond = pixel_at(&tile, 40, 0);
  EXPECT_EQ((std::vector<uint8_t>{beyond[0], beyond[1], beyond[2], beyond[3]}), (std::vector<uint8_t>{0, 0, 0, 0}));
  fe_bitmap_free(&tile);
  image_provider_release(record);
}

TEST(BufferImageData, IdlePixelsOfSourceImagesAreCollected) {
  Ref<DXImage> source = counting_image(4, 4);
  Options soon, never;
  soon.add("gc_delay", number(0.001));
  never.add("gc_delay", number(0));
  Held<fe_image_struct> collected(fe_image_new(source.get(), soon.get()));
  Held<fe_image_struct> kept(fe_image_new(source.get(), never.get()));
  ClientBitmap client(2, 2, FE_FORMAT_RGBA_8);
  Held<fe_image_struct> client_image(fe_image_new_with_bitmap(&client.bitmap, nullptr, nullptr, soon.get()));
  for (fe_image_struct *i : {collected.get(), kept.get(), client_image.get()})
    ASSERT_NE(image_buffer_get_bitmap(i), nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  fe_context_gc_image_buffers(nullptr);
  EXPECT_EQ(static_cast<fe_image_buffer_struct *>(collected.get())->cache, nullptr);
  EXPECT_NE(static_cast<fe_image_buffer_struct *>(kept.get())->cache, nullptr);
  // Without a source the pixels could not be made again: never collected.
  EXPECT_NE(static_cast<fe_image_buffer_struct *>(client_image.get())->cache, nullptr);
  // The next request makes them anew.
  EXPECT_NE(image_buffer_get_bitmap(collected.get()), nullptr);
}

TEST(BufferImageData, OpaqueShapeAndDecode) {
  Held<fe_image_struct> image(buffer_image(10, 10));
  fe_shape shape{};
  shape.rect = DXRectMake(1, 2, 3, 4);
  image_buffer_set_shape(image.get(), 0, &shape);  // other kinds are ignored
  EXPECT_EQ(static_cast<fe_image_buffer_struct *>(image.get())->opaque_region, nullptr);
  image_buffer_set_shape(image.get(), 1, &shape);
  fe_shape opaque;
  fe_image_get_shape(image.get(), 1, &opaque);
  ASSERT_NE(opaque.region, nullptr);
  expect_rect(bounds(opaque.region), 1, 2, 3, 4);

  // A gray decode range serves red, green and blue; alpha stays (0, 1).
  std::vector<uint8_t> pixels(4, 9);
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(pixels.data(), pixels.size());
  Ref<DXColorSpace> gray = DXColorSpaceCreateDeviceGray();
  const double inverted[2] = {1, 0}, identity[2] = {0, 1};
  float decode[8];
  for (const double *d : {inverted, identity}) {
    Ref<DXImage> source = DXImageCreate(2, 2, 8, 8, 2, gray.get(), kDXImageAlphaNone, provider.get(), d, false,
                                        kDXRenderingIntentDefault);
    ASSERT_NE(source.get(), nullptr);
    Held<fe_image_struct> decoded(fe_image_new(source.get(), nullptr));
    bool any = fe_image_get_decode(decoded.get(), decode);
    EXPECT_EQ(any, d == inverted);
    EXPECT_EQ((std::vector<float>(decode, decode + 8)),
              (std::vector<float>{float(d[0]), float(d[1]), float(d[0]), float(d[1]), float(d[0]), float(d[1]), 0, 1}));
  }
}

}  // namespace
