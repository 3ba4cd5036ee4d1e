#include <gtest/gtest.h>

#include "image/engine/format.h"
#include "image/engine/format_lookups.h"

namespace {

TEST(FormatLookups, Rowbytes) {
  struct Case {
    uint32_t format;
    uint64_t width, expected;
  } cases[] = {
      {22, 128, 576},   // 512 bytes, a power of two from 512: one more block
      {22, 100, 448},   // 400 bytes up to a multiple of 64
      {34, 256, 4160},  // 4096 bytes
      {19, 1, 64},      // RGB_8: 3 bytes
      {22, 0, 0},
      {22, 64, 256},    // 256 bytes: a power of two below 512 stays
      {22, 256, 1088},  // 1024 + 64
      {22, 192, 768},   // 768 is not a power of two
      {40, 100, 0},     // undefined codes read the NIL row
  };
  for (const Case &c : cases)
    EXPECT_EQ(fe_format_rowbytes(c.format, c.width), c.expected) << c.format << " " << c.width;
}

TEST(FormatLookups, GlAlign) {
  EXPECT_EQ(fe_format_gl_align(22, 6), 2);
  EXPECT_EQ(fe_format_gl_align(0, 12), 4);
  EXPECT_EQ(fe_format_gl_align(34, 16), 8);
  EXPECT_EQ(fe_format_gl_align(34, 7), 1);
  EXPECT_EQ(fe_format_gl_align(34, 0), 8);
}

TEST(FormatLookups, OSTypes) {
  EXPECT_EQ(fe_format_from_OSType(0x32767579), 1u);  // '2vuy'
  EXPECT_EQ(fe_format_from_OSType(0x79757673), 2u);  // 'yuvs'
  EXPECT_EQ(fe_format_from_OSType(0x42475241), 23u);  // 'BGRA'
  EXPECT_EQ(fe_format_from_OSType(0), 23u);
}

TEST(FormatLookups, TextureTargets) {
  const uint32_t gl[] = {0x84F5, 0x0DE0, 0x0DE1, 0x806F, 0x8513};
  for (uint32_t target = 1; target <= 5; target++) {
    EXPECT_EQ(fe_texture_target_gl_target(target), gl[target - 1]);
    EXPECT_EQ(fe_texture_target_from_gl_target(gl[target - 1]), target);
  }
  EXPECT_EQ(fe_texture_target_gl_target(0), 0x84F5u);
  EXPECT_EQ(fe_texture_target_gl_target(9), 0x84F5u);
  EXPECT_EQ(fe_texture_target_from_gl_target(0x0DE2), 0u);
}

TEST(FormatLookups, RaiseChainsEndInRgbaF) {
  for (uint32_t f = 1; f < FE_FORMAT_COUNT; f++) {
    uint32_t last = f;
    int steps = 0;
    for (uint32_t g = f; g != 0 && steps < 10; g = fe_format_raise(g), steps++) last = g;
    EXPECT_EQ(last, uint32_t(FE_FORMAT_RGBA_F)) << fe_format_name(f);
  }
}

}  // namespace
