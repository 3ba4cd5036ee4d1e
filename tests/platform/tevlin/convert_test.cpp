/*
 * Checks pixel conversion between packed layouts and RGBA floats, with exact results, round trips,
 * row padding and rejected records. Most tests describe a conversion with record(), run it through
 * tvgConvertPixels and inspect the output; to_floats() does this for one row of RGBA floats. One
 * test bypasses the records and compares the scalar and vector row functions directly. The fixture
 * initializes the library before each test.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/tevlin/layout.h"
#include "platform/tevlin/rows.h"
#include "platform/tevlin/tevlin.h"

namespace {

// A byte read as a colour component.
float u8(int v) { return static_cast<float>(v) * (1.0f / 255.0f); }

class Tevlin : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(tvgInitializeLibrary(), kTVGNoErr); }

  // Value initialization clears the fields not set here, so leftover stack contents cannot reach
  // the converter. The record only borrows both buffers, which must outlive the conversion.
  static tvgConversion record(const void *src, uint32_t src_rowbytes, uint32_t sf, uint32_t st,
                              void *dst, uint32_t dst_rowbytes, uint32_t df, uint32_t dt,
                              uint32_t width, uint32_t height, uint32_t flags = 0) {
    tvgConversion c{};
    c.source = src;
    c.source_rowbytes = src_rowbytes;
    c.source_format = sf;
    c.source_type = st;
    c.destination = dst;
    c.destination_rowbytes = dst_rowbytes;
    c.destination_format = df;
    c.destination_type = dt;
    c.operation = kTVGOperationConvert;
    c.flags = flags;
    c.width = width;
    c.height = height;
    return c;
  }
  static std::vector<float> to_floats(const void *src, uint32_t f, uint32_t t, uint32_t n,
                                      uint32_t flags = 0) {
    std::vector<float> out(4 * n);
    // Both row strides are 0, which the converter accepts for a single row.
    tvgConversion c = record(src, 0, f, t, out.data(), 0, kTVGFormatRGBA, kTVGTypeFloat, n, 1, flags);
    EXPECT_EQ(tvgConvertPixels(&c), kTVGNoErr);
    return out;
  }
};

// Callers rely on this binary layout, so moving or resizing a field fails here first.
TEST_F(Tevlin, RecordOffsets) {
  EXPECT_EQ(offsetof(tvgConversion, source), 0u);
  EXPECT_EQ(offsetof(tvgConversion, destination), 8u);
  EXPECT_EQ(offsetof(tvgConversion, source_format), 20u);
  EXPECT_EQ(offsetof(tvgConversion, destination_type), 36u);
  EXPECT_EQ(sizeof(tvgConversion), 64u);
}

TEST_F(Tevlin, BgraBytesToFloatsAndBack) {
  const uint8_t bgra[8] = {10, 20, 30, 40, 255, 0, 128, 255};
  std::vector<float> f = to_floats(bgra, kTVGFormatBGRA, kTVGTypeUInt8888Rev, 2);
  // The bytes are B, G, R, A and the floats R, G, B, A, so the first float comes from the third
  // byte, 30.
  EXPECT_EQ(f[0], u8(30));
  EXPECT_EQ(f[1], u8(20));
  EXPECT_EQ(f[2], u8(10));
  EXPECT_EQ(f[3], u8(40));
  // Index 6 is the blue of the second pixel: 255 / 255 is exactly 1.
  EXPECT_EQ(f[6], 1.0f);
  uint8_t back[8] = {};
  tvgConversion c = record(f.data(), 0, kTVGFormatRGBA, kTVGTypeFloat, back, 0, kTVGFormatBGRA,
                           kTVGTypeUInt8888Rev, 2, 1);
  ASSERT_EQ(tvgConvertPixels(&c), kTVGNoErr);
  EXPECT_EQ(std::memcmp(back, bgra, 8), 0);
  // The word order of type 18 is reversed in memory: ARGB bytes.
  const uint8_t argb[4] = {40, 30, 20, 10};
  std::vector<float> g = to_floats(argb, kTVGFormatBGRA, kTVGTypeUInt8888, 1);
  EXPECT_EQ(g[0], u8(30));
  EXPECT_EQ(g[3], u8(40));
}

TEST_F(Tevlin, LayoutsRoundTripThroughFloats) {
  struct L {
    uint32_t format, type;
  } layouts[] = {{3, 0},  {3, 2},  {3, 6},  {3, 7},  {4, 0},  {4, 2},  {4, 6},  {4, 7},
                 {5, 2},  {5, 7},  {6, 19}, {6, 18}, {8, 0},  {8, 2},  {8, 6},  {8, 7},
                 {10, 0}, {10, 2}, {10, 7}, {11, 0}, {11, 2}, {11, 6}, {11, 7}, {4, 19}};
  // A fixed seed gives the same data in each run, so a failure can be repeated.
  std::mt19937 rng(3);
  for (const L &l : layouts) {
    tvg::Layout layout;
    ASSERT_TRUE(tvg::describe_layout(l.format, l.type, &layout));
    const uint32_t n = 300;  // more than one pass of the colour buffer
    std::vector<uint8_t> src(n * layout.pixel_bytes);
    for (uint8_t &b : src) b = static_cast<uint8_t>(rng());
    if (layout.type == tvg::Component::F32 || layout.type == tvg::Component::Half) {
      // Values in [0, 1] so that the comparison is not about NaN payloads.
      for (uint32_t i = 0; i < n * layout.components; i++) {
        // The remainder runs from 0 to 999, so both 0 and 1 can occur.
        float v = static_cast<float>(rng() % 1000) / 999.0f;
        if (layout.type == tvg::Component::F32) {
          std::memcpy(src.data() + 4 * i, &v, 4);
        } else {
          // Bit patterns below 0x3C00, which is 1.0 as a half float, are values from 0 to just
          // under 1, without sign, infinity or NaN.
          uint16_t h = static_cast<uint16_t>(rng() % 0x3C00);
          std::memcpy(src.data() + 2 * i, &h, 2);
        }
      }
    }
    std::vector<float> mid = to_floats(src.data(), l.format, l.type, n);
    // Eight guard bytes follow the row; the check on the first of them catches a write just past
    // the end.
    std::vector<uint8_t> back(src.size() + 8, 0xEE);
    tvgConversion c = record(mid.data(), 0, kTVGFormatRGBA, kTVGTypeFloat, back.data(), 0,
                             l.format, l.type, n, 1);
    ASSERT_EQ(tvgConvertPixels(&c), kTVGNoErr);
    EXPECT_EQ(std::memcmp(back.data(), src.data(), src.size()), 0) << l.format << "," << l.type;
    EXPECT_EQ(back[src.size()], 0xEE);
  }
}

TEST_F(Tevlin, ComponentRules) {
  const uint8_t alpha[1] = {51};
  std::vector<float> a = to_floats(alpha, kTVGFormatAlpha, kTVGTypeUInt8, 1);
  // An alpha-only source has black as its colour.
  EXPECT_EQ(a[0], 0.0f);
  EXPECT_EQ(a[2], 0.0f);
  EXPECT_EQ(a[3], u8(51));
  const uint16_t lum[1] = {65535};
  std::vector<float> l = to_floats(lum, kTVGFormatLuminance, kTVGTypeUInt16, 1);
  // Luminance is copied into the colour components, and the missing alpha becomes 1.
  EXPECT_EQ(l[1], 1.0f);
  EXPECT_EQ(l[3], 1.0f);
  const uint8_t inten[1] = {51};
  // With the intensity flag the single value fills alpha as well, where plain luminance would give
  // 1.
  std::vector<float> i = to_floats(inten, kTVGFormatLuminance, kTVGTypeUInt8, 1, kTVGFlagIntensity);
  EXPECT_EQ(i[3], u8(51));
  // Padding of a source without alpha becomes alpha 1.
  const uint8_t xrgb[4] = {7, 1, 2, 3};
  std::vector<float> x = to_floats(xrgb, kTVGFormatBGRA, kTVGTypeUInt8888, 1, kTVGFlagOpaqueSource);
  EXPECT_EQ(x[3], 1.0f);
  // Packing: luminance takes red; integers saturate, NaN gives 0.
  const float colours[8] = {0.5f, 1.0f, 1.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f, -1.0f, 0.25f};
  uint8_t out[4];
  tvgConversion c = record(colours, 0, kTVGFormatRGBA, kTVGTypeFloat, out, 0,
                           kTVGFormatLuminanceAlpha, kTVGTypeUInt8, 2, 1);
  ASSERT_EQ(tvgConvertPixels(&c), kTVGNoErr);
  // 0.5 * 255 = 127.5 is rounded up to 128, and in the second pixel an alpha of 0.25 gives 63.75
  // and so 64. Its red is NaN, which gives the 0 between them.
  EXPECT_EQ(out[0], 128);
  EXPECT_EQ(out[1], 255);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 64);
  // Float destinations keep the values unless the clamp flag asks.
  float f[8];
  c = record(colours, 0, kTVGFormatRGBA, kTVGTypeFloat, f, 0, kTVGFormatRGBA, kTVGTypeFloat, 2, 1,
             kTVGFlagClamp);
  ASSERT_EQ(tvgConvertPixels(&c), kTVGNoErr);
  // Clamping turns the second pixel's NaN, 2 and -1 into 0, 1 and 0. The same record without the
  // flag then keeps the 2.
  EXPECT_EQ(f[4], 0.0f);
  EXPECT_EQ(f[5], 1.0f);
  EXPECT_EQ(f[6], 0.0f);
  c.flags = 0;
  ASSERT_EQ(tvgConvertPixels(&c), kTVGNoErr);
  EXPECT_EQ(f[5], 2.0f);
}

TEST_F(Tevlin, VectorRowsMatchScalarRows) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-0.2f, 1.2f);
  // Not a multiple of 2, 4 or 8, so pixels are left over after the last whole vector and the tail
  // is tested too.
  const uint32_t n = 37;
  std::vector<float> colours(4 * n);
  for (float &v : colours) v = d(rng);
  // NaN, negative zero and infinity are where vector minimum, maximum and rounding most easily
  // differ from scalar code.
  colours[5] = nan;
  colours[9] = -0.0f;
  colours[10] = std::numeric_limits<float>::infinity();
  std::vector<uint8_t> bytes(4 * n);
  for (uint8_t &b : bytes) b = static_cast<uint8_t>(rng());
  for (uint32_t format : {kTVGFormatRGBA, kTVGFormatARGB, kTVGFormatBGRA}) {
    for (uint32_t type : {kTVGTypeUInt8, kTVGTypeUInt8888, kTVGTypeUInt8888Rev}) {
      tvg::Layout l;
      ASSERT_TRUE(tvg::describe_layout(format, type, &l));
      std::vector<uint8_t> a(4 * n), b(4 * n);
      tvg::pack_row(l, colours.data(), a.data(), n, 0, n);
      // A false result means there is no vector path, so the test is skipped before the untouched
      // buffer is compared.
      if (!tvg::pack_row_vector(l, colours.data(), b.data(), n)) GTEST_SKIP() << "no vector unit";
      EXPECT_EQ(a, b) << format << "," << type;
      std::vector<float> fa(4 * n), fb(4 * n);
      tvg::unpack_row(l, bytes.data(), fa.data(), n, 0, n);
      ASSERT_TRUE(tvg::unpack_row_vector(l, bytes.data(), fb.data(), n));
      // Compares bits instead of values, so even a 0 and a -0 would count as different.
      EXPECT_EQ(std::memcmp(fa.data(), fb.data(), fa.size() * 4), 0);
    }
  }
}

TEST_F(Tevlin, YCbCr) {
  // Black, white, and a red pair, in Cb Y0 Cr Y1 order.
  const uint8_t two_vuy[8] = {128, 16, 128, 235, 90, 81, 240, 81};
  std::vector<float> f = to_floats(two_vuy, kTVGFormatYCbCr422, kTVGTypeCbYCrY, 4);
  EXPECT_NEAR(f[0], 0.0f, 1e-6);
  EXPECT_NEAR(f[4], 1.0f, 1e-6);
  EXPECT_EQ(f[7], 1.0f);
  // The tolerance is wider for red because its 8-bit components are already rounded.
  EXPECT_NEAR(f[8], 1.0f, 0.01);
  EXPECT_NEAR(f[9], 0.0f, 0.01);
  EXPECT_NEAR(f[10], 0.0f, 0.01);
  // The same pixels in the other byte order give the same colours.
  const uint8_t yuvs[8] = {16, 128, 235, 128, 81, 90, 81, 240};
  EXPECT_EQ(to_floats(yuvs, kTVGFormatYCbCr422, kTVGTypeYCbYCr, 4), f);

  // Packing pure red, white and black.
  const float rgb[12] = {1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1};
  uint8_t out[8] = {};
  tvgConversion c = record(rgb, 0, kTVGFormatRGBA, kTVGTypeFloat, out, 0, kTVGFormatYCbCr422,
                           kTVGTypeCbYCrY, 2, 1);
  ASSERT_EQ(tvgConvertPixels(&c), kTVGNoErr);
  // Red has Y = 16 + 219 * 0.299 = 81.48, stored as 81, and Cr = 128 + 112 = 240. Both pixels are
  // red, so sharing the chroma loses nothing.
  EXPECT_EQ(out[0], 90);
  EXPECT_EQ(out[1], 81);
  EXPECT_EQ(out[2], 240);
  EXPECT_EQ(out[3], 81);
  // An odd row: the last pixel writes Y and Cb only.
  uint8_t odd[8];
  // The fill value shows which bytes the conversion leaves alone.
  std::memset(odd, 0xAB, sizeof odd);
  c = record(rgb, 0, kTVGFormatRGBA, kTVGTypeFloat, odd, 0, kTVGFormatYCbCr422, kTVGTypeYCbYCr, 3, 1);
  ASSERT_EQ(tvgConvertPixels(&c), kTVGNoErr);
  EXPECT_EQ(odd[4], 235);  // white's Y
  EXPECT_EQ(odd[5], 128);  // and its Cb
  EXPECT_EQ(odd[6], 0xAB);
  std::vector<float> back = to_floats(odd, kTVGFormatYCbCr422, kTVGTypeYCbYCr, 3);
  // Byte 7, where Cr would be, still holds the fill value. Reading it as chroma would pull green
  // below 1, so the two checks show that the lone pixel is read without it.
  EXPECT_NEAR(back[8], 1.0f, 1e-6);
  EXPECT_NEAR(back[9], 1.0f, 1e-6);
}

TEST_F(Tevlin, Rows) {
  // Two rows of three BGRA pixels with padding, into floats with padding.
  uint8_t src[2][16];
  for (int y = 0; y < 2; y++) {
    // Row 1 starts at 100, so its first red, the third byte, is 102. A wrong source stride would
    // pick up another number.
    for (int i = 0; i < 16; i++) src[y][i] = static_cast<uint8_t>(y * 100 + i);
  }
  // Three pixels fill 12 of the 14 floats; the last two are padding.
  float dst[2][14];
  std::memset(dst, 0, sizeof dst);
  tvgConversion c = record(src, 16, kTVGFormatBGRA, kTVGTypeUInt8888Rev, dst, sizeof dst[0],
                           kTVGFormatRGBA, kTVGTypeFloat, 3, 2);
  ASSERT_EQ(tvgConvertPixels(&c), kTVGNoErr);
  EXPECT_EQ(dst[1][0], u8(102));
  EXPECT_EQ(dst[1][12], 0.0f);  // the padding stays
}

TEST_F(Tevlin, BadRecords) {
  uint8_t a[64] = {}, b[64] = {};
  // Two RGBA pixels of one byte per component need 8 bytes, but the source stride is only 4.
  tvgConversion c = record(a, 4, kTVGFormatRGBA, kTVGTypeUInt8, b, 4, kTVGFormatRGBA, kTVGTypeFloat, 2, 2);
  EXPECT_EQ(tvgConvertPixels(&c), kTVGErrBadParameter);  // rows shorter than the pixels
  c = record(a, 8, kTVGFormatRGBA, kTVGTypeUInt8, b, 32, kTVGFormatRGBA, kTVGTypeFloat, 2, 1);
  c.operation = 1;
  EXPECT_EQ(tvgConvertPixels(&c), kTVGErrBadParameter);
  c.operation = kTVGOperationConvert;
  c.source = nullptr;
  EXPECT_EQ(tvgConvertPixels(&c), kTVGErrBadParameter);
  c.width = 0;
  // The source is still null here, yet the call succeeds: an empty size is settled before the
  // pointer is looked at.
  EXPECT_EQ(tvgConvertPixels(&c), kTVGNoErr);  // nothing to do
  c.source = a;
  c.width = 2;
  c.source_format = 9;
  EXPECT_EQ(tvgConvertPixels(&c), kTVGErrUnsupported);
  c.source_format = kTVGFormatRGB;
  c.source_type = kTVGTypeUInt8888;  // packed words need four components
  EXPECT_EQ(tvgConvertPixels(&c), kTVGErrUnsupported);
  c.source_format = kTVGFormatYCbCr422;
  // The YCbCr format goes with its own packed types, so plain bytes are refused.
  c.source_type = kTVGTypeUInt8;
  EXPECT_EQ(tvgConvertPixels(&c), kTVGErrUnsupported);
  // A null record is reported as an error and not dereferenced.
  EXPECT_EQ(tvgConvertPixels(nullptr), kTVGErrBadParameter);
}

}  // namespace
