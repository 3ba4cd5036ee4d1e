/*
 * Checks the conversions between pixel memory and float RGBA colours, mostly by running a scalar
 * member as the reference beside a vector member on the same input and comparing the results bit
 * for bit. Misaligned starts, short runs and filled guard space catch errors at the edges of a
 * run. Tests with fixed values pin rounding, clamping, NaN and channel order, where two members
 * could agree and both be wrong. The AVX2 loops are called directly, so those tests check for the
 * processor feature first and set the control word themselves. The rest covers the alignment
 * helper, a 16-bit conversion and source-over compositing onto bitmaps.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "image/cpu/cpu_features.h"
#include "image/cpu/fp_control.h"
#include "image/cpu/pixel_channels.h"
#include "image/cpu/pixel_io.h"
#include "image/cpu/pixel_io_avx2.h"
#include "image/cpu/write_pixels.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

using Writer = void (*)(uint32_t, void *, const float *, uint32_t);
using Reader = void (*)(uint32_t, float *, const void *, uint32_t);

// Two members that must write identical bytes for one format. pixel_bytes is the size of a pixel
// in memory, which sizes the buffers and locates the first guard byte after a run.
struct WriterPair {
  const char *name;
  Writer scalar, sse;
  size_t pixel_bytes;
};
// Two members that must produce identical floats for one format. Whatever the size of the stored
// pixel, a reader gives four floats for each.
struct ReaderPair {
  const char *name;
  Reader scalar, sse;
  size_t pixel_bytes;
};

// The format name is both quoted for messages and pasted into the function names, so W(RGB_8, 3)
// yields "RGB_8", its scalar and SSE writers, and 3 bytes per pixel.
#define W(F, B) {#F, fe_fragment_write_pixels_##F##__scalar, fe_fragment_write_pixels_##F##__sse, B}
#define R(F, B) {#F, fe_fragment_read_pixels_##F##__scalar, fe_fragment_read_pixels_##F##__sse, B}
const WriterPair kWriters[] = {W(BGRA_8, 4),       W(ARGB_8, 4),       W(RGBA_8, 4),
                               W(RGB_8, 3),        W(RGBA_16, 8),      W(RGB_16, 6),
                               W(INTENSITY_8, 1),  W(INTENSITY_16, 2), W(INTENSITY_F, 4),
                               W(RGB_F, 12)};
const ReaderPair kReaders[] = {R(BGRA_8, 4),       R(ARGB_8, 4),       R(RGBA_8, 4),
                               R(RGBA_16, 8),      R(INTENSITY_8, 1),  R(INTENSITY_F, 4),
                               R(INTENSITY_16, 2), R(RGB_8, 3),        R(RGB_16, 6),
                               R(RGB_F, 12)};
#undef W
#undef R

// Colours that probe every rule: out of range, NaN, infinities, signed
// zeros, denormals and values within an ulp of a rounding step.
std::vector<float> tricky_colours(size_t count) {
  // 127.5/255 and 32767.5/65535 scale to exactly halfway between two output values, and their
  // lower neighbours fall just short of that. 1e-39 and denorm_min are denormals, which a control
  // word that flushes them treats as zero.
  const float specials[] = {0.0f,
                            -0.0f,
                            1.0f,
                            1.2f,
                            -0.5f,
                            0.5f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min(),
                            1e-39f,
                            std::nextafter(0.5f, 0.0f),
                            std::nextafter(0.5f, 1.0f),
                            std::nextafter(1.0f, 0.0f),
                            0.999f,
                            0.997f,
                            127.5f / 255.0f,
                            std::nextafter(127.5f / 255.0f, 0.0f),
                            32767.5f / 65535.0f,
                            std::nextafter(32767.5f / 65535.0f, 0.0f)};
  // The seed is fixed so that a failure repeats. The standard fixes the engine's sequence but not
  // how the distribution maps it, so colours may differ between libraries, and the tests compare
  // members with each other instead of with stored bytes.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> uniform(-0.1f, 1.1f);
  std::vector<float> out(4 * count);
  for (size_t i = 0; i < out.size(); i++) {
    // About one value in three is a special. The uniform range reaches 0.1 beyond each end of [0,
    // 1], so ordinary values need clamping now and then too.
    out[i] = (rng() % 3 == 0) ? specials[rng() % std::size(specials)] : uniform(rng);
  }
  return out;
}

TEST(PixelWriters, ScalarAndVectorGiveTheSameBytes) {
  const uint32_t kMax = 40;
  std::vector<float> colours = tricky_colours(kMax);
  for (const WriterPair &w : kWriters) {
    // Offsets 0 to 32 pass through every alignment relative to 32 bytes, wherever the vector's
    // storage happens to begin.
    for (size_t offset = 0; offset < 33; offset++) {
      // The counts include an empty run, runs shorter than four pixels, whole groups and groups
      // with a tail.
      for (uint32_t count : {0u, 1u, 3u, 4u, 7u, 16u, 17u, 31u, kMax}) {
        std::vector<uint8_t> a(offset + count * w.pixel_bytes + 64, 0xCD);
        std::vector<uint8_t> b(a);
        w.scalar(0, a.data() + offset, colours.data(), count);
        w.sse(0, b.data() + offset, colours.data(), count);
        // The whole buffers are compared, so bytes changed before the offset or after the run by
        // only one member show up here. The loop after it needs to look at a alone, because b is
        // known to be equal by then.
        ASSERT_EQ(a, b) << w.name << " offset " << offset << " count " << count;
        // Nothing beyond the run is touched.
        for (size_t k = offset + count * w.pixel_bytes; k < a.size(); k++) ASSERT_EQ(a[k], 0xCD);
      }
    }
  }
}

// The AVX2 loop of the 8-bit four-channel writers, called directly,
// against the scalar writers of the same byte order.
TEST(PixelWriters, Avx2LoopGivesTheScalarBytes) {
  // Executing AVX2 instructions on a processor without them would end the process, so the skip has
  // to come before any call to the loop.
  if (!fe_cpu_has_avx2()) GTEST_SKIP() << "the processor has no AVX2";
  const struct {
    fe_pixel_order_8x4 order;
    Writer scalar;
  } kCases[] = {{fe_pixel_order_8x4::RGBA, fe_fragment_write_pixels_RGBA_8__scalar},
                {fe_pixel_order_8x4::BGRA, fe_fragment_write_pixels_BGRA_8__scalar},
                {fe_pixel_order_8x4::ARGB, fe_fragment_write_pixels_ARGB_8__scalar}};
  const uint32_t kCount = 48;
  const std::vector<float> colours = tricky_colours(kCount);
  for (const auto &c : kCases) {
    // The run starts one byte in, so it is never aligned to a whole pixel. That leaves one guard
    // byte before it and 15 after it.
    std::vector<uint8_t> a(4 * kCount + 16, 0xCD), b(a);
    c.scalar(0, a.data() + 1, colours.data(), kCount);
    {
      // The loop is called without the writer around it, so the test supplies the control word.
      // The inner block keeps that setting away from the scalar call and the comparison.
      fe_pixel::ScopedControl control(fe_pixel::kControlPixels);
      fe_pixel_write_8x4_avx2(c.order, b.data() + 1, colours.data(), kCount);
    }
    ASSERT_EQ(a, b) << "order " << static_cast<int>(c.order);
  }
}

// The AVX2 compositing loop of the 8-bit four-channel formats against the
// scalar reader, the blend and the scalar writer of the same byte order, on
// premultiplied colours under random pixels.
TEST(PixelWriters, Avx2OverLoopGivesTheScalarBytes) {
  if (!fe_cpu_has_avx2()) GTEST_SKIP() << "the processor has no AVX2";
  const struct {
    fe_pixel_order_8x4 order;
    Reader read;
    Writer write;
  } kCases[] = {
      {fe_pixel_order_8x4::RGBA, fe_fragment_read_pixels_RGBA_8__scalar, fe_fragment_write_pixels_RGBA_8__scalar},
      {fe_pixel_order_8x4::BGRA, fe_fragment_read_pixels_BGRA_8__scalar, fe_fragment_write_pixels_BGRA_8__scalar},
      {fe_pixel_order_8x4::ARGB, fe_fragment_read_pixels_ARGB_8__scalar, fe_fragment_write_pixels_ARGB_8__scalar}};
  constexpr uint32_t kCount = 64;
  std::mt19937 rng(7);
  std::vector<float> colours(4 * kCount);
  for (uint32_t i = 0; i < kCount; i++) {
    const float a = float(rng() % 256) / 255.0f;
    // Each colour channel is alpha times a factor from 0 to 1, so it never exceeds alpha. The
    // blend c + d * (1 - a) then stays within [0, 1], apart from rounding, for any pixel d below
    // it.
    for (int k = 0; k < 3; k++) colours[4 * i + k] = a * float(rng() % 1001) / 1000.0f;
    colours[4 * i + 3] = a;
  }
  std::vector<uint8_t> under(4 * kCount);
  for (uint8_t &b : under) b = uint8_t(rng());
  for (const auto &c : kCases) {
    // Both paths start from the same pixels and work in place. The reference reads them, blends in
    // float and writes them back, while the AVX2 loop does all of that in one call.
    std::vector<uint8_t> expected = under, got = under;
    std::vector<float> d(4 * kCount);
    c.read(0, d.data(), expected.data(), kCount);
    // The reader has already put the channels in R, G, B, A order, so index 3 is alpha for every
    // byte order and one formula serves all three cases.
    for (uint32_t i = 0; i < kCount; i++)
      for (int k = 0; k < 4; k++) d[4 * i + k] = colours[4 * i + k] + d[4 * i + k] * (1.0f - colours[4 * i + 3]);
    c.write(0, expected.data(), d.data(), kCount);
    {
      fe_pixel::ScopedControl control(fe_pixel::kControlPixels);
      fe_pixel_over_8x4_avx2(c.order, got.data(), colours.data(), kCount);
    }
    ASSERT_EQ(expected, got) << "order " << static_cast<int>(c.order);
  }
}

// The AVX2 loop of the 8-bit four-channel readers, called directly,
// against the scalar readers of the same byte order.
TEST(PixelReaders, Avx2LoopGivesTheScalarColours) {
  if (!fe_cpu_has_avx2()) GTEST_SKIP() << "the processor has no AVX2";
  const struct {
    fe_pixel_order_8x4 order;
    Reader scalar;
  } kCases[] = {{fe_pixel_order_8x4::RGBA, fe_fragment_read_pixels_RGBA_8__scalar},
                {fe_pixel_order_8x4::BGRA, fe_fragment_read_pixels_BGRA_8__scalar},
                {fe_pixel_order_8x4::ARGB, fe_fragment_read_pixels_ARGB_8__scalar}};
  const uint32_t kCount = 48;
  std::vector<uint8_t> bytes(4 * kCount + 1);
  // 37 is odd, so the products modulo 256 do not repeat within 256 steps. All 193 bytes differ,
  // and a swapped channel or a shifted pixel cannot go unnoticed.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  for (const auto &c : kCases) {
    // The last four floats are guards. A channel read from a byte is never negative, so -3 cannot
    // be mistaken for a colour.
    std::vector<float> a(4 * kCount + 4, -3.0f), b(a);
    c.scalar(0, a.data(), bytes.data() + 1, kCount);
    {
      fe_pixel::ScopedControl control(fe_pixel::kControlPixels);
      fe_pixel_read_8x4_avx2(c.order, b.data(), bytes.data() + 1, kCount);
    }
    ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float))) << "order " << static_cast<int>(c.order);
  }
}

TEST(PixelReaders, ScalarAndVectorGiveTheSameColours) {
  std::mt19937 rng(7);
  // The longest read starts at offset 32 and takes 33 pixels of 12 bytes, ending at byte 428, well
  // inside the 544 bytes here.
  std::vector<uint8_t> bytes(64 + 40 * 12);
  for (uint8_t &b : bytes) b = static_cast<uint8_t>(rng());
  // Some float patterns for the float formats, NaN included.
  const float floats[] = {0.25f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 1e-40f};
  // The four floats fill bytes 8 to 23, so float-format runs that start at a small multiple of
  // four can read them whole. Other offsets see shifted bit patterns.
  std::memcpy(bytes.data() + 8, floats, sizeof floats);
  for (const ReaderPair &r : kReaders) {
    for (size_t offset = 0; offset < 33; offset++) {
      for (uint32_t count : {0u, 1u, 3u, 4u, 7u, 16u, 17u, 33u}) {
        std::vector<float> a(4 * count + 4, 7.0f), b(a);
        r.scalar(0, a.data(), bytes.data() + offset, count);
        r.sse(0, b.data(), bytes.data() + offset, count);
        // Bits are compared because NaN is unequal to itself under ==, and a NaN in the source
        // must come out the same from both members.
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0)
            << r.name << " offset " << offset << " count " << count;
        EXPECT_EQ(a[4 * count], 7.0f);
      }
    }
  }
}

TEST(PixelWriters, SpecifiedValues) {
  alignas(16) const float c[4] = {1.2f, -0.5f, 0.5f, 1.0f};
  for (Writer w : {fe_fragment_write_pixels_BGRA_8__scalar, fe_fragment_write_pixels_BGRA_8__sse}) {
    uint8_t out[4];
    w(0, out, c, 1);
    // Blue is stored first: 0.5 * 255 + 0.5 = 128. Green at -0.5 clamps to 0 and red at 1.2 clamps
    // to 255.
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[3], 255);
  }
  // 0.999 * 255 + 0.5 = 255.245 is cut to 255, while 0.997 * 255 + 0.5 = 254.735 is cut to 254.
  alignas(16) const float i999[4] = {0.999f, 0, 0, 0}, i997[4] = {0.997f, 0, 0, 0};
  uint8_t v = 0;
  fe_fragment_write_pixels_INTENSITY_8__sse(0, &v, i999, 1);
  EXPECT_EQ(v, 255);
  fe_fragment_write_pixels_INTENSITY_8__sse(0, &v, i997, 1);
  EXPECT_EQ(v, 254);

  // A value whose product with 255 lies just below one half: the multiply
  // and add round to nearest in both members (0.49999997 + 0.5 = 1), so the
  // vector member writes 1 like the scalar one, not the 0 that rounding
  // toward minus infinity throughout would give.
  alignas(16) const float below[16] = {0.0019607842f, 0, 0, 1, 0.0019607842f, 0, 0, 1,
                                       0.0019607842f, 0, 0, 1, 0.0019607842f, 0, 0, 1};
  for (Writer w : {fe_fragment_write_pixels_RGBA_8__scalar, fe_fragment_write_pixels_RGBA_8__sse}) {
    alignas(16) uint8_t out[16];
    // Four pixels at a 16-byte boundary give the vector member a full group, so its vector step is
    // tested and not just its single-pixel steps.
    w(0, out, below, 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(out[4 * i], 1);
  }

  // NaN gives the upper bound in the vector-loop formats and 0 in the others.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  alignas(16) const float n[4] = {nan, nan, nan, nan};
  uint8_t bgra[4];
  fe_fragment_write_pixels_BGRA_8__scalar(0, bgra, n, 1);
  EXPECT_EQ(bgra[0], 255);
  uint16_t rgb16[3];
  fe_fragment_write_pixels_RGB_16__sse(0, rgb16, n, 1);
  EXPECT_EQ(rgb16[0], 0);
  // Starting from 1 shows that the 0 expected below was really written.
  uint8_t inten = 1;
  fe_fragment_write_pixels_INTENSITY_8__sse(0, &inten, n, 1);
  EXPECT_EQ(inten, 0);
}

// Only red is set, at 2.0, so every pixel must be 255, 0, 0. With three-byte pixels, red falls at
// a different place in each vector block, and the 32 offsets move that pattern through every
// alignment.
TEST(PixelWriters, Rgb8RedOfTwoEverywhere) {
  std::vector<float> colours(4 * 40);
  for (size_t i = 0; i < 40; i++) colours[4 * i] = 2.0f;
  for (size_t offset = 0; offset < 32; offset++) {
    std::vector<uint8_t> out(offset + 3 * 40);
    fe_fragment_write_pixels_RGB_8__sse(0, out.data() + offset, colours.data(), 40);
    for (size_t i = 0; i < 40; i++) {
      ASSERT_EQ(out[offset + 3 * i], 255) << offset << " " << i;
      ASSERT_EQ(out[offset + 3 * i + 1], 0);
    }
  }
}

TEST(PixelReaders, SpecifiedValues) {
  const uint16_t rgb16[3] = {65535, 0, 32768};
  alignas(16) float c[4];
  fe_fragment_read_pixels_RGB_16__sse(0, c, rgb16, 1);
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[1], 0.0f);
  // 32768 / 65535 is slightly above one half. The format stores no alpha, so the reader supplies
  // 1.
  EXPECT_FLOAT_EQ(c[2], 0.5000076f);
  EXPECT_EQ(c[3], 1.0f);

  alignas(8) const uint8_t fifty_one[8] = {51, 51, 51, 51, 51, 51, 51, 51};
  alignas(16) float out[32];
  // 51 / 255 = 0.2, and an intensity is copied to all four channels, so eight bytes fill all 32
  // floats.
  fe_fragment_read_pixels_INTENSITY_8__sse(0, out, fifty_one, 8);
  for (float f : out) EXPECT_FLOAT_EQ(f, 0.2f);

  alignas(16) const uint8_t argb[4] = {10, 20, 30, 40};
  fe_fragment_read_pixels_ARGB_8__sse(0, c, argb, 1);
  // The same four bytes are read in two orders: ARGB takes red from byte 1 and alpha from byte 0,
  // BGRA takes red from byte 2 and blue from byte 0. The exact comparison requires the reader's
  // result to equal the product with kInv255 to the last bit.
  EXPECT_EQ(c[0], 20 * fe_pixel::kInv255);
  EXPECT_EQ(c[3], 10 * fe_pixel::kInv255);
  fe_fragment_read_pixels_BGRA_8__sse(0, c, argb, 1);
  EXPECT_EQ(c[0], 30 * fe_pixel::kInv255);
  EXPECT_EQ(c[2], 10 * fe_pixel::kInv255);
}

TEST(PixelReaders, EightBitRoundTrip) {
  alignas(16) uint8_t bytes[1024];
  // The cast wraps, so the byte values 0 to 255 repeat four times over the 256 pixels.
  for (int i = 0; i < 1024; i++) bytes[i] = static_cast<uint8_t>(i);
  alignas(16) float colours[4 * 256];
  alignas(16) uint8_t back[1024];
  fe_fragment_read_pixels_BGRA_8__sse(0, colours, bytes, 256);
  fe_fragment_write_pixels_BGRA_8__sse(0, back, colours, 256);
  EXPECT_EQ(std::memcmp(bytes, back, sizeof bytes), 0);
  alignas(16) uint16_t words[4 * 64];
  // Steps of 257 spread the words over the 16-bit range. The last one, 255 * 257 + 3 = 65538,
  // wraps to 2.
  for (int i = 0; i < 256; i++) words[i] = static_cast<uint16_t>(i * 257 + 3);
  alignas(16) uint16_t words_back[4 * 64];
  fe_fragment_read_pixels_RGBA_16__sse(0, colours, words, 64);
  fe_fragment_write_pixels_RGBA_16__sse(0, words_back, colours, 64);
  EXPECT_EQ(std::memcmp(words, words_back, sizeof words), 0);
}

// head_count gives the number of single pixels to handle before the address reaches the boundary.
// When the boundary is never met it gives the whole run. The buffer is aligned to 32 so that each
// added offset is the true misalignment.
TEST(PixelRuns, AlignmentStretches) {
  alignas(32) uint8_t buffer[64] = {};
  // Seven pixels 4 bytes past a 16-byte boundary: three single steps, then
  // one vector step of four.
  EXPECT_EQ(fe_pixel::head_count(buffer + 4, 16, 4, 7), 3u);
  EXPECT_EQ(fe_pixel::head_count(buffer, 16, 4, 7), 0u);
  EXPECT_EQ(fe_pixel::head_count(buffer + 1, 16, 4, 7), 7u);  // never aligned
  EXPECT_EQ(fe_pixel::head_count(buffer + 1, 32, 3, 100), 21u);  // 1 + 3 * 21 = 64
  // 4 + 8k leaves 4, 12, 20 or 28 modulo 32 and never 0, so all 100 pixels are single steps.
  EXPECT_EQ(fe_pixel::head_count(buffer + 4, 32, 8, 100), 100u);
}

#if defined(__SSE2__)
// Starts from a rounding mode other than the default, so a member that put back the default
// instead of the caller's setting would be caught.
TEST(PixelRuns, ControlWordIsRestored) {
  const unsigned saved = _mm_getcsr();
  _mm_setcsr((saved & ~0x6000u) | 0x6000u);  // round toward zero
  const unsigned before = _mm_getcsr();
  alignas(16) float c[16] = {0.5f};
  alignas(16) uint8_t p[64];
  // Four 8-bit pixels fill 16 bytes, exactly what the two 16-bit pixels read next take up, so the
  // reader sees only written bytes.
  fe_fragment_write_pixels_RGBA_8__sse(0, p, c, 4);
  fe_fragment_read_pixels_RGBA_16__sse(0, c, p, 2);
  // The low six bits are sticky exception flags, which ordinary arithmetic may raise. They are
  // masked out because only the control settings have to be restored.
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, before & ~0x3Fu);
  // Without this, later tests on the thread would run rounding toward zero. The check above is an
  // EXPECT, so a failure there still gets here.
  _mm_setcsr(saved);
}
#endif

TEST(PixelConvert, Rgb16ToRgba16) {
  const uint16_t src[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  // A row holds two RGBA pixels, eight words, and two words of padding. Passing the full row size
  // as the stride shows that the conversion steps by stride and leaves the padding alone.
  uint16_t dst[2][10];
  std::memset(dst, 0xEE, sizeof dst);
  fe_fragment_convert_RGB_16_to_RGBA_16(dst, sizeof dst[0], src, sizeof src[0], 2, 2);
  const uint16_t expected[2][8] = {{1, 2, 3, 65535, 4, 5, 6, 65535},
                                   {7, 8, 9, 65535, 10, 11, 12, 65535}};
  for (int y = 0; y < 2; y++) {
    EXPECT_EQ(std::memcmp(dst[y], expected[y], sizeof expected[y]), 0);
    EXPECT_EQ(dst[y][8], 0xEEEE);  // the padding stays
  }
}

}  // namespace

// The compositing writer: a run put source-over onto the pixels the bitmap
// holds, clipped to the bitmap, in an 8-bit and the float format.
TEST(PixelWriters, OverCompositesOntoThePixels) {
  // Source: half-transparent red, then fully transparent, then opaque blue.
  alignas(16) const float run[12] = {0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 1, 1};
  {
    // B, G, R, A bytes: every pixel half-transparent green.
    std::vector<uint8_t> pixels = {0, 128, 0, 128, 0, 128, 0, 128, 0, 128, 0, 128};
    fe_bitmap_struct bitmap{};
    ASSERT_TRUE(fe_bitmap_init_with_data(&bitmap, pixels.data(), 12, 0, 3, 1, 1, FE_FORMAT_BGRA_8));
    // Starts one pixel left of the bitmap: its first colour falls outside.
    fe_fragment_write_pixels_over(0, &bitmap, 3, -1, 0, run);
    // Pixel 0 receives the fully transparent colour and stays as it was. Pixel 1 receives opaque
    // blue, which replaces it. Pixel 2 lies beyond the end of the shifted run and is not touched.
    const std::vector<uint8_t> expected = {0, 128, 0, 128, 255, 0, 0, 255, 0, 128, 0, 128};
    EXPECT_EQ(pixels, expected);
  }
  {
    std::vector<float> pixels(12, 0.5f);
    fe_bitmap_struct bitmap{};
    ASSERT_TRUE(fe_bitmap_init_with_data(&bitmap, pixels.data(), 48, 0, 3, 1, 1, FE_FORMAT_RGBA_F));
    fe_fragment_write_pixels_over(0, &bitmap, 3, 0, 0, run);
    // The first pixel gives red 0.5 + 0.5 * (1 - 0.5) = 0.75 and green 0 + 0.25, with alpha
    // treated like red. The transparent colour leaves 0.5 and the opaque one replaces everything.
    // These values are exact in binary, so plain equality holds.
    const std::vector<float> expected = {0.75f, 0.25f, 0.25f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 1, 1};
    EXPECT_EQ(pixels, expected);
  }
}

// Texels composited onto pixels of their own format give the bytes of
// reading them and compositing the colours, clipped to the bitmap alike,
// tails of fewer than eight included; texels of another format are refused.
TEST(PixelWriters, TexelsOverGiveTheColoursBytes) {
  if (!fe_cpu_has_avx2()) GTEST_SKIP() << "the processor has no AVX2";
  constexpr uint32_t kWidth = 21;
  std::mt19937 rng(3);
  std::vector<uint8_t> texels(4 * 40);
  for (size_t i = 0; i < texels.size(); i += 4) {
    const uint32_t a = rng() % 256;
    // In the orders that keep alpha in byte 3, the other bytes lie between 0 and alpha, as
    // premultiplied texels require. The + 1 lets a channel equal alpha and avoids a remainder by
    // zero when alpha is 0.
    for (int k = 0; k < 4; k++) texels[i + k] = uint8_t(k == 3 ? a : rng() % (a + 1));
  }
  std::vector<uint8_t> under(4 * kWidth);
  for (uint8_t &b : under) b = uint8_t(rng());
  const struct {
    uint32_t format;
    Reader read;
  } kFormats[] = {{FE_FORMAT_RGBA_8, fe_fragment_read_pixels_RGBA_8__sse},
                  {FE_FORMAT_BGRA_8, fe_fragment_read_pixels_BGRA_8__sse},
                  {FE_FORMAT_ARGB_8, fe_fragment_read_pixels_ARGB_8__sse}};
  // (first pixel, count): inside, from left of the bitmap, past its right.
  const int32_t kRuns[][2] = {{0, 16}, {2, 13}, {-5, 19}, {9, 30}, {20, 1}};
  for (const auto &f : kFormats) {
    // On 21 pixels the runs clip to 16, 13, 14, 12 and 1, leaving tails of 0, 5, 6, 4 and 1 after
    // groups of eight. The run from -5 must also skip its first five texels, not just move its
    // start.
    for (const auto &run : kRuns) {
      std::vector<uint8_t> expected = under, got = under;
      fe_bitmap_struct a{}, b{};
      ASSERT_TRUE(fe_bitmap_init_with_data(&a, expected.data(), 4 * kWidth, 0, kWidth, 1, 1, f.format));
      ASSERT_TRUE(fe_bitmap_init_with_data(&b, got.data(), 4 * kWidth, 0, kWidth, 1, 1, f.format));
      const auto count = uint32_t(run[1]);
      std::vector<float> colours(4 * size_t{count});
      f.read(0, colours.data(), texels.data(), count);
      fe_fragment_write_pixels_over(0, &a, count, run[0], 0, colours.data());
      ASSERT_TRUE(fe_fragment_write_texels_over(0, &b, f.format, count, run[0], 0, texels.data()));
      ASSERT_EQ(expected, got) << f.format << " " << run[0] << " " << run[1];
    }
    fe_bitmap_struct c{};
    std::vector<uint8_t> copy = under;
    ASSERT_TRUE(fe_bitmap_init_with_data(&c, copy.data(), 4 * kWidth, 0, kWidth, 1, 1, f.format));
    // The other format has the same pixel size and differs only in byte order, so a check of size
    // alone would not refuse it.
    const uint32_t other = f.format == FE_FORMAT_RGBA_8 ? FE_FORMAT_BGRA_8 : FE_FORMAT_RGBA_8;
    EXPECT_FALSE(fe_fragment_write_texels_over(0, &c, other, 8, 0, 0, texels.data()));
    // The refusal has to come before any pixel is written, since a caller that gets false must
    // find the bitmap unchanged.
    EXPECT_EQ(copy, under);
  }
}
