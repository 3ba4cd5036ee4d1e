/*
 * Checks how an image description is filled in over memory the caller owns, and which layouts are
 * turned away. The first two tests call fe_bitmap_init_with_data() on stack arrays and read the
 * struct back, both after success and after refusal. The last one feeds a table of row sizes to
 * fe_bitmap_layout_error(), which judges numbers alone and gets no pointer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "image/engine/bitmap.h"
#include "image/engine/format.h"

namespace {

TEST(Bitmap, InitWithDataDescribesCallerMemory) {
  unsigned char pixels[1024];
  fe_bitmap_struct bitmap;
  // Garbage goes in first, so the zero flags, zero data_size and null provider expected below must
  // have been written by the call.
  std::memset(&bitmap, 0xAB, sizeof bitmap);
  ASSERT_TRUE(fe_bitmap_init_with_data(&bitmap, pixels, 256, 1024, 64, 4, 1, 22));
  EXPECT_EQ(bitmap.flags, 0);
  EXPECT_EQ(bitmap.format, 22);
  EXPECT_EQ(bitmap.width, 64u);
  EXPECT_EQ(bitmap.height, 4u);
  EXPECT_EQ(bitmap.depth, 1u);
  EXPECT_EQ(bitmap.rowbytes, 256);
  EXPECT_EQ(bitmap.imagebytes, 1024);
  EXPECT_EQ(bitmap.data, pixels);
  EXPECT_EQ(bitmap.data_size, 0u);
  EXPECT_EQ(bitmap.provider, nullptr);
}

TEST(Bitmap, SlicesMustBeWholeRows) {
  unsigned char pixels[4096];
  fe_bitmap_struct bitmap;
  std::memset(&bitmap, 0, sizeof bitmap);
  bitmap.width = 77;
  // With four slices, 1000 bytes is three rows of 256 and 232 left over, so the call fails and
  // must leave the struct as it was.
  EXPECT_FALSE(fe_bitmap_init_with_data(&bitmap, pixels, 256, 1000, 64, 4, 4, 22));
  EXPECT_EQ(bitmap.width, 77u);  // untouched
  EXPECT_FALSE(fe_bitmap_init_with_data(&bitmap, pixels, 0, 1024, 64, 4, 4, 22));
  EXPECT_TRUE(fe_bitmap_init_with_data(&bitmap, pixels, 256, 1024, 64, 4, 4, 22));
  // A single slice may have any slice size, and a flipped stride is fine.
  EXPECT_TRUE(fe_bitmap_init_with_data(&bitmap, pixels, 0, 1000, 64, 4, 1, 22));
  // The start is the last of the four rows, 3 * 256 = 768 bytes in, and each next row lies 256
  // bytes lower, ending at pixels.
  EXPECT_TRUE(fe_bitmap_init_with_data(&bitmap, pixels + 768, -256, 1024, 64, 4, 4, 22));
}

// The one check of caller memory: rows at least as long as a row of the
// width, never negative, and a byte count for the rows that fits.
TEST(Bitmap, CallerLayoutsMustHoldTheirRows) {
  const struct {
    int64_t rowbytes;
    uint64_t width, height;
    uint32_t format;
    const char *error;  // null: accepted
  } cases[] = {
      {64, 16, 16, FE_FORMAT_RGBA_8, nullptr},
      {65, 16, 16, FE_FORMAT_RGBA_8, nullptr},
      {0, 0, 16, FE_FORMAT_RGBA_8, nullptr},  // rows of no pixels
      {8, 16, 16, FE_FORMAT_RGBA_8, "row bytes are fewer than a row of the width holds"},
      {63, 16, 16, FE_FORMAT_RGBA_8, "row bytes are fewer than a row of the width holds"},
      {255, 16, 16, FE_FORMAT_RGBA_F, "row bytes are fewer than a row of the width holds"},
      {16, 16, 1, FE_FORMAT_ALPHA_8, nullptr},
      {-64, 16, 16, FE_FORMAT_RGBA_8, "row bytes are negative"},
      {INT64_MIN, 16, 16, FE_FORMAT_RGBA_8, "row bytes are negative"},
      {64, 16, 16, 0, "the pixel format has no pixel size"},
      {INT64_MAX, UINT64_MAX / 2, 1, FE_FORMAT_RGBA_8, "a row of the width overflows a byte count"},
      {INT64_MAX, UINT64_MAX / 128 + 1, 1, FE_FORMAT_RGBA_F, "a row of the width overflows a byte count"},
      {INT64_MAX / 8, 16, 16, FE_FORMAT_RGBA_8, "the rows overflow a byte count"},
      {64, 16, UINT64_MAX, FE_FORMAT_RGBA_8, "the rows overflow a byte count"},
      {INT64_MAX, 16, 1, FE_FORMAT_RGBA_8, nullptr},
  };
  for (const auto &c : cases) {
    const char *error = fe_bitmap_layout_error(c.rowbytes, c.width, c.height, c.format);
    // A null result is compared as a pointer, so that an unexpected message can be printed with
    // the failing case.
    if (c.error == nullptr)
      EXPECT_EQ(error, nullptr) << c.rowbytes << " " << c.width << " " << (error != nullptr ? error : "");
    else
      EXPECT_STREQ(error, c.error) << c.rowbytes << " " << c.width << " x " << c.height;
  }
}

}  // namespace
