#include <gtest/gtest.h>

#include <cstring>

#include "image/engine/bitmap.h"

namespace {

TEST(Bitmap, InitWithDataDescribesCallerMemory) {
  unsigned char pixels[1024];
  fe_bitmap_struct bitmap;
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
  EXPECT_FALSE(fe_bitmap_init_with_data(&bitmap, pixels, 256, 1000, 64, 4, 4, 22));
  EXPECT_EQ(bitmap.width, 77u);  // untouched
  EXPECT_FALSE(fe_bitmap_init_with_data(&bitmap, pixels, 0, 1024, 64, 4, 4, 22));
  EXPECT_TRUE(fe_bitmap_init_with_data(&bitmap, pixels, 256, 1024, 64, 4, 4, 22));
  // A single slice may have any slice size, and a flipped stride is fine.
  EXPECT_TRUE(fe_bitmap_init_with_data(&bitmap, pixels, 0, 1000, 64, 4, 1, 22));
  EXPECT_TRUE(fe_bitmap_init_with_data(&bitmap, pixels + 768, -256, 1024, 64, 4, 4, 22));
}

}  // namespace
