/*
 * Turns bitmaps into DXImage and DXImageBlock objects and follows who owns the pixel memory
 * afterwards. A bitmap that owns its block hands it over without a copy, while memory supplied by
 * the caller is copied. The tests note the block's address first, then look for it in the page
 * cache: it must be absent while the image or block lives and present once that is released.
 * Unsupported formats are refused, and the two functions differ in what they then do with the
 * bitmap.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/engine/bitmap_image.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/page_cache.h"

namespace {

class BitmapImage : public ::testing::Test {
 protected:
  void SetUp() override { fe_vm_purge(); }
  void TearDown() override { fe_vm_purge(); }
  // Tells whether a freed block is waiting in the page cache. It compares addresses as numbers and
  // does not touch the memory, which may belong to something else; a size of zero marks an empty
  // slot.
  static bool cached(uintptr_t address) {
    fe_vm_entry entries[4];
    uint32_t index;
    fe_vm_cache_state(entries, &index);
    for (const fe_vm_entry &e : entries) {
      if (e.size != 0 && e.address == address) return true;
    }
    return false;
  }
};

TEST_F(BitmapImage, FlippedOwningBitmapGivesItsMemoryToTheImage) {
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  fe_bitmap_struct b;
  ASSERT_TRUE(fe_bitmap_init(&b, 8, 4, 1, FE_FORMAT_BGRA_8));
  // Saved before the flip moves the data pointer to the last row and before the handover clears
  // it.
  const uintptr_t start = reinterpret_cast<uintptr_t>(b.data);
  for (int y = 0; y < 4; y++) std::memset(static_cast<uint8_t *>(b.data) + y * b.rowbytes, y, 32);
  fe_bitmap_flip(&b);
  Ref<DXImage> image = fe_bitmap_create_DXImage(&b, rgb.get());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 8u);
  EXPECT_EQ(image->height(), 4u);
  EXPECT_EQ(image->bytesPerRow(), 64u);  // positive stride
  EXPECT_EQ(image->bitsPerComponent(), 8u);
  EXPECT_EQ(image->bitsPerPixel(), 32u);
  EXPECT_EQ(image->bitmapInfo(), 0x2002u);
  // Rows in memory order.
  const auto *bytes = static_cast<const uint8_t *>(image->dataProvider()->bytes());
  // The image starts at the lowest address, although the flipped bitmap pointed 3 * 64 = 192 bytes
  // further on.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes), start);
  EXPECT_EQ(bytes[3 * 64], 3);
  // The bitmap owns nothing now, and no longer points at the image's memory.
  EXPECT_EQ(b.data_size, 0u);
  EXPECT_EQ(b.data, nullptr);
  fe_bitmap_free(&b);  // harmless
  // Freeing the emptied bitmap must not put the block in the cache while the image still uses it.
  EXPECT_FALSE(cached(start));
  image = Ref<DXImage>();  // the provider gives the block back to the cache
  EXPECT_TRUE(cached(start));
}

TEST_F(BitmapImage, CallerMemoryIsCopied) {
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  uint8_t pixels[2 * 16];
  std::memset(pixels, 5, sizeof pixels);
  fe_bitmap_struct b;
  fe_bitmap_init_with_data(&b, pixels, 16, 32, 4, 2, 1, FE_FORMAT_RGBA_8);
  // The array lives on this stack frame and an image may outlive it, hence the copy of 2 * 16 = 32
  // bytes.
  Ref<DXImage> image = fe_bitmap_create_DXImage(&b, rgb.get());
  ASSERT_TRUE(image);
  EXPECT_NE(image->dataProvider()->bytes(), pixels);
  EXPECT_EQ(image->dataProvider()->size(), 32u);
  EXPECT_EQ(b.data, pixels);
}

TEST_F(BitmapImage, FormatsTheLayerCannotHold) {
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  for (uint32_t format : {FE_FORMAT_RGB_8, FE_FORMAT_RGBA_14, FE_FORMAT_RGBA_H, FE_FORMAT_CbYCrY_8}) {
    fe_bitmap_struct b;
    ASSERT_TRUE(fe_bitmap_init(&b, 4, 4, 1, format));
    EXPECT_FALSE(fe_bitmap_create_DXImage(&b, rgb.get()));
    // A refusal leaves ownership with the bitmap, so the caller still has to free it.
    EXPECT_NE(b.data_size, 0u);  // still its own
    fe_bitmap_free(&b);
  }
  for (uint32_t format : {FE_FORMAT_RGBA_F, FE_FORMAT_RGB_F, FE_FORMAT_XRGB_8, FE_FORMAT_RGB_16,
                          FE_FORMAT_ARGB_16}) {
    fe_bitmap_struct b;
    ASSERT_TRUE(fe_bitmap_init(&b, 4, 4, 1, format));
    // On success the image takes the memory and is destroyed with this statement, so the bitmap is
    // not freed here.
    EXPECT_TRUE(fe_bitmap_create_DXImage(&b, rgb.get())) << fe_format_name(format);
  }
}

TEST_F(BitmapImage, ImageBlockTakesTheMemory) {
  fe_bitmap_struct b;
  ASSERT_TRUE(fe_bitmap_init(&b, 8, 4, 1, FE_FORMAT_BGRA_8));
  const uintptr_t start = reinterpret_cast<uintptr_t>(b.data);
  fe_bitmap_flip(&b);
  // The last two arguments become the origin of the block's rectangle; its size comes from the
  // bitmap.
  DXImageBlockRef block = fe_bitmap_create_DXImageBlock_and_free(&b, 3, 5);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(DXImageBlockGetData(block)), start);
  EXPECT_EQ(DXImageBlockGetBytesPerRow(block), 64u);
  DXRect r = DXImageBlockGetRect(block);
  EXPECT_EQ(r.origin.x, 3);
  EXPECT_EQ(r.size.height, 4);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_FALSE(cached(start));
  // The block owns the memory until this release, which returns it to the cache.
  DXImageBlockRelease(block);
  EXPECT_TRUE(cached(start));

  fe_bitmap_struct half;
  ASSERT_TRUE(fe_bitmap_init(&half, 4, 4, 1, FE_FORMAT_RGBA_H));
  const uintptr_t half_start = reinterpret_cast<uintptr_t>(half.data);
  // Unlike fe_bitmap_create_DXImage, this call consumes the bitmap even when it fails, so no free
  // follows.
  EXPECT_EQ(fe_bitmap_create_DXImageBlock_and_free(&half, 0, 0), nullptr);
  EXPECT_EQ(half.data, nullptr);  // freed
  EXPECT_TRUE(cached(half_start));
}

}  // namespace
