/*
 * Exercises fe_bitmap_copy along its different routes: plain row copies, the widening of RGB_16 to
 * RGBA_16, and general format conversion. Each test allocates its bitmaps, fills the source with a
 * recognisable pattern, copies, and inspects the destination bytes. The checks also cover what
 * surrounds the pixels, such as row padding, dirty flags, flipped strides and further slices. The
 * last argument of the copy is tried both ways in the flip test, where it must not change the
 * result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/engine/bitmap_copy.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/page_cache.h"

namespace {

// Purging the page cache around each test keeps blocks freed by one test from being reused, with
// old contents, by the next.
class BitmapCopy : public ::testing::Test {
 protected:
  void SetUp() override { fe_vm_purge(); }
  void TearDown() override { fe_vm_purge(); }
  // Finds logical row y. The product is signed because a flipped bitmap has its data pointer at
  // the last memory row and a negative stride.
  static uint8_t *row(const fe_bitmap_struct &b, uint64_t y) {
    return static_cast<uint8_t *>(b.data) + static_cast<int64_t>(y) * b.rowbytes;
  }
};

TEST_F(BitmapCopy, FlippedSourceCopiesMemoryRowsInOrder) {
  fe_bitmap_struct src, dst;
  ASSERT_TRUE(fe_bitmap_init(&src, 4, 3, 1, FE_FORMAT_BGRA_8));
  ASSERT_TRUE(fe_bitmap_init(&dst, 4, 3, 1, FE_FORMAT_BGRA_8));
  // Memory row y holds y + 1 in its 4 * 4 = 16 pixel bytes, so no row looks like cleared memory.
  for (uint64_t y = 0; y < 3; y++) std::memset(row(src, y), static_cast<int>(y + 1), 16);
  fe_bitmap_flip(&src);  // logical row 0 is now memory row 2
  for (bool pages : {false, true}) {
    // Cleared between passes, so the second cannot succeed on the bytes left by the first.
    std::memset(dst.data, 0, dst.data_size);
    fe_bitmap_copy(&dst, &src, 4, 3, 1, pages);
    for (uint64_t y = 0; y < 3; y++) EXPECT_EQ(row(dst, y)[0], y + 1) << pages;
    // In logical row order the destination shows the source upside down.
    EXPECT_EQ(row(dst, 0)[0], row(src, 2)[0]);
  }
  fe_bitmap_free(&src);
  fe_bitmap_free(&dst);
}

TEST_F(BitmapCopy, MarksTheDestinationDirtyAndKeepsItsPadding) {
  fe_bitmap_struct src, dst;
  ASSERT_TRUE(fe_bitmap_init(&src, 5, 2, 1, FE_FORMAT_RGB_8));
  ASSERT_TRUE(fe_bitmap_init(&dst, 5, 2, 1, FE_FORMAT_RGB_8));
  std::memset(src.data, 0x33, src.data_size);
  // Leaves a lazy clear pending on the destination. If the copy did not drop that flag, a later
  // fe_bitmap_ensure_data could wipe the copied pixels.
  fe_bitmap_clear(&dst);
  fe_bitmap_copy(&dst, &src, 5, 2, 1, false);
  EXPECT_EQ(dst.flags & (FE_BITMAP_CLEARED | FE_BITMAP_KNOWN_ZERO | FE_BITMAP_PENDING_CLEAR), 0);
  // Five pixels of three bytes fill bytes 0 to 14, so byte 14 is the last one copied.
  EXPECT_EQ(row(dst, 1)[14], 0x33);
  EXPECT_EQ(row(dst, 1)[15], 0);  // beyond width x bytes per pixel
  fe_bitmap_free(&src);
  fe_bitmap_free(&dst);
}

TEST_F(BitmapCopy, AreaBeyondEitherBitmapCopiesNothing) {
  fe_bitmap_struct src, dst;
  ASSERT_TRUE(fe_bitmap_init(&src, 4, 4, 1, FE_FORMAT_BGRA_8));
  ASSERT_TRUE(fe_bitmap_init(&dst, 2, 2, 1, FE_FORMAT_BGRA_8));
  std::memset(src.data, 1, src.data_size);
  // The area is not clipped to the 2 x 2 that would fit: a request that is too large leaves the
  // destination untouched.
  fe_bitmap_copy(&dst, &src, 4, 4, 1, false);
  EXPECT_EQ(row(dst, 0)[0], 0);
  fe_bitmap_copy(&dst, &src, 2, 2, 2, false);  // a second slice neither has
  EXPECT_EQ(row(dst, 0)[0], 0);
  fe_bitmap_free(&src);
  fe_bitmap_free(&dst);
}

TEST_F(BitmapCopy, Rgb16WidensToRgba16) {
  fe_bitmap_struct src, dst;
  ASSERT_TRUE(fe_bitmap_init(&src, 3, 2, 1, FE_FORMAT_RGB_16));
  ASSERT_TRUE(fe_bitmap_init(&dst, 3, 2, 1, FE_FORMAT_RGBA_16));
  // The second row is used so that the different strides of the two bitmaps matter as well.
  auto *w = reinterpret_cast<uint16_t *>(row(src, 1));
  for (int i = 0; i < 9; i++) w[i] = static_cast<uint16_t>(1000 + i);
  fe_bitmap_copy(&dst, &src, 3, 2, 1, true);
  auto *out = reinterpret_cast<uint16_t *>(row(dst, 1));
  const uint16_t expected[12] = {1000, 1001, 1002, 65535, 1003, 1004, 1005, 65535,
                                 1006, 1007, 1008, 65535};
  EXPECT_EQ(std::memcmp(out, expected, sizeof expected), 0);
  fe_bitmap_free(&src);
  fe_bitmap_free(&dst);
}

TEST_F(BitmapCopy, ConvertsThroughThePixelConverter) {
  fe_bitmap_struct bgra, floats, back;
  ASSERT_TRUE(fe_bitmap_init(&bgra, 300, 3, 2, FE_FORMAT_BGRA_8));
  ASSERT_TRUE(fe_bitmap_init(&floats, 300, 3, 2, FE_FORMAT_RGBA_F));
  ASSERT_TRUE(fe_bitmap_init(&back, 300, 3, 2, FE_FORMAT_BGRA_8));
  for (uint64_t s = 0; s < 2; s++) {
    for (uint64_t y = 0; y < 3; y++) {
      uint8_t *r = row(bgra, y) + s * bgra.imagebytes;
      // The pattern shifts by one between neighbouring rows and between slices, so a wrong stride
      // or slice offset shows up.
      for (int i = 0; i < 1200; i++) r[i] = static_cast<uint8_t>(i * 7 + y + s);
    }
  }
  fe_bitmap_copy(&floats, &bgra, 300, 3, 2, true);
  // Last row of the second slice, reached by adding imagebytes to the row address.
  const float *f = reinterpret_cast<const float *>(row(floats, 2) + floats.imagebytes);
  const uint8_t *b = row(bgra, 2) + bgra.imagebytes;
  // The comparison is exact, so the expected value is multiplied by the reciprocal; dividing by
  // 255 may round differently.
  EXPECT_EQ(f[0], b[2] * (1.0f / 255.0f));  // red from byte 2
  EXPECT_EQ(f[3], b[3] * (1.0f / 255.0f));
  // Going to float and back must restore each of the 300 * 4 = 1200 pixel bytes in a row.
  fe_bitmap_copy(&back, &floats, 300, 3, 2, true);
  for (uint64_t s = 0; s < 2; s++) {
    for (uint64_t y = 0; y < 3; y++) {
      EXPECT_EQ(std::memcmp(row(back, y) + s * back.imagebytes, row(bgra, y) + s * bgra.imagebytes, 1200), 0);
    }
  }
  // A source without alpha gives opaque pixels: XRGB_8 padding becomes 255.
  fe_bitmap_struct xrgb, argb;
  ASSERT_TRUE(fe_bitmap_init(&xrgb, 2, 1, 1, FE_FORMAT_XRGB_8));
  ASSERT_TRUE(fe_bitmap_init(&argb, 2, 1, 1, FE_FORMAT_RGBA_8));
  const uint8_t px[8] = {7, 10, 20, 30, 0, 40, 50, 60};
  std::memcpy(xrgb.data, px, 8);
  // The first source byte of each pixel is the padding: {7, 10, 20, 30} becomes {10, 20, 30, 255}.
  fe_bitmap_copy(&argb, &xrgb, 2, 1, 1, false);
  const uint8_t expected[8] = {10, 20, 30, 255, 40, 50, 60, 255};
  EXPECT_EQ(std::memcmp(argb.data, expected, 8), 0);
  // Intensity: the value is also the alpha.
  fe_bitmap_struct inten, rgba;
  ASSERT_TRUE(fe_bitmap_init(&inten, 1, 1, 1, FE_FORMAT_INTEN_8));
  ASSERT_TRUE(fe_bitmap_init(&rgba, 1, 1, 1, FE_FORMAT_RGBA_8));
  static_cast<uint8_t *>(inten.data)[0] = 90;
  fe_bitmap_copy(&rgba, &inten, 1, 1, 1, false);
  EXPECT_EQ(static_cast<uint8_t *>(rgba.data)[3], 90);
  for (fe_bitmap_struct *bm : {&bgra, &floats, &back, &xrgb, &argb, &inten, &rgba}) fe_bitmap_free(bm);
}

}  // namespace
