/*
 * Samples small textures with known texels and compares the colours with values worked out from
 * those texels and the border colour. Coordinates count in texels with centres at halves; in the
 * cases here filters 1 and 3 take one texel and 2 blends neighbours, while wrap 1 gives the border
 * colour outside, 2 clamps and 3 repeats. Texture builds the input and the expected texels, and
 * sample() turns a point into the two coordinate forms of a one-sample call. Tests of the sample
 * count and of the directly called format functions set up their own buffers.
 */
#include <gtest/gtest.h>

#include <immintrin.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/cpu/sampler/sampler_family.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"

namespace {

using Vec = std::array<float, 4>;

// The nearest tests compare with EXPECT_EQ, so expected colours multiply by this constant;
// dividing by 255 could round differently in the last bit.
constexpr float k255 = 0.00392156886f;

// One position in 16.16 fixed point. Its size and alignment are both 16 bytes, so an array of
// these is a run of four int32 values per sample.
struct alignas(16) Fixed {
  int32_t v[4];
};

// The cast truncates toward zero: 10.75 becomes 704512, and -1.0 / 65536 becomes exactly -1, the
// smallest step outside the texture. Inputs must stay within ±32768, or the cast overflows.
Fixed fixed_of(double x, double y, double z = 0) {
  return {{static_cast<int32_t>(x * 65536), static_cast<int32_t>(y * 65536),
           static_cast<int32_t>(z * 65536), 0}};
}

// An RGBA_8 texture whose texel (i, j) is (i, j, 10 * i + j, 255) in bytes.
struct Texture {
  std::vector<uint8_t> data;
  // Set up over the storage of data, which therefore must not be resized afterwards.
  fe_bitmap_struct bitmap{};
  Texture(uint32_t w, uint32_t h, uint32_t d = 1) : data(static_cast<size_t>(w) * h * d * 4) {
    for (uint32_t k = 0; k < d; k++)
      for (uint32_t j = 0; j < h; j++)
        for (uint32_t i = 0; i < w; i++) {
          uint8_t *p = &data[((k * h + j) * w + i) * 4];
          p[0] = static_cast<uint8_t>(i), p[1] = static_cast<uint8_t>(j);
          // The slice adds 50, so equal columns and rows of two slices differ: texel (2, 1) holds
          // 21 in slice 0 and 71 in slice 1. The cast wraps above 255, which the sizes used here
          // do not reach.
          p[2] = static_cast<uint8_t>(10 * i + j + 50 * k), p[3] = 255;
        }
    fe_bitmap_init_with_data(&bitmap, data.data(), w * 4, static_cast<int64_t>(w) * h * 4, w, h, d,
                             FE_FORMAT_RGBA_8);
  }
  // Uses the same index as the constructor, slice then row then column, so it expects rows without
  // padding.
  Vec texel(uint32_t i, uint32_t j, uint32_t k = 0) const {
    const uint8_t *p = &data[((k * bitmap.height + j) * bitmap.width + i) * 4];
    return {p[0] * k255, p[1] * k255, p[2] * k255, p[3] * k255};
  }
};

// Four different values, so that exchanged lanes show, and each exact in binary, so that they can
// be compared with EXPECT_EQ.
const float kBorder[4] = {0.25f, 0.5f, 0.75f, 1.0f};
const float kOne[4] = {1, 1, 1, 1};

// Passes the same point in fixed point and as floats, for a count of 1. The output starts at -1,
// which no case expects, so a lane left unwritten fails the comparison.
Vec sample(const fe_bitmap_struct &b, uint32_t filter, uint32_t wrap, double x, double y,
           double z = 0, bool is3D = false, const float *scale = kOne) {
  Fixed f = fixed_of(x, y, z);
  alignas(16) float coords[4] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 1};
  alignas(16) float out[4] = {-1, -1, -1, -1};
  fe_fragment_texture_sample(&b, filter, wrap, f.v, coords, out, 1, scale, kBorder, is3D);
  return {out[0], out[1], out[2], out[3]};
}

// The weights are not normalised; callers pass pairs that add up to 1.
Vec mix(const Vec &a, float wa, const Vec &b, float wb) {
  return {a[0] * wa + b[0] * wb, a[1] * wa + b[1] * wb, a[2] * wa + b[2] * wb, a[3] * wa + b[3] * wb};
}

// The tolerance leaves room for the rounding of a blend but is far below one byte step, about
// 0.0039, so a wrong texel still fails.
void expect_near(const Vec &got, const Vec &want, const char *what) {
  for (int c = 0; c < 4; c++) EXPECT_NEAR(got[c], want[c], 2e-6) << what << " lane " << c;
}

// A position less 0.5 gives the left neighbour and the weight of the right one: 10.75 gives 10.25,
// so column 10 weighs 0.75 and column 11 weighs 0.25.
TEST(Samplers, LinearExamples) {
  Texture t(16, 8);
  // Clamp at (10.75, 4.5): a horizontal blend of (10, 4) and (11, 4).
  expect_near(sample(t.bitmap, 2, 2, 10.75, 4.5), mix(t.texel(10, 4), 0.75f, t.texel(11, 4), 0.25f), "clamp");
  // At 0.5 texel 0 alone; at 0.25 both neighbours clamp to texel 0.
  expect_near(sample(t.bitmap, 2, 2, 0.5, 0.5), t.texel(0, 0), "centre");
  expect_near(sample(t.bitmap, 2, 2, 0.25, 0.5), t.texel(0, 0), "clamped edge");
  Texture p(8, 2);
  // 0.25 less 0.5 is -0.25, so the left neighbour is column -1, which wraps to 7 with weight 0.25.
  expect_near(sample(p.bitmap, 2, 3, 0.25, 0.5), mix(p.texel(7, 0), 0.25f, p.texel(0, 0), 0.75f), "periodic");
  // Black: a quarter texel outside blends the border colour in; half a texel
  // and more outside gives the border colour.
  Vec border{kBorder[0], kBorder[1], kBorder[2], kBorder[3]};
  expect_near(sample(t.bitmap, 2, 1, 0.25, 0.5), mix(t.texel(0, 0), 0.75f, border, 0.25f), "black edge");
  expect_near(sample(t.bitmap, 2, 1, -0.5, 0.5), border, "black half");
  expect_near(sample(t.bitmap, 2, 1, -1.5, 0.5), border, "black outside");
  // 7.75 less 0.5 is 7.25, so the lower neighbour is row 8, one past the last of the 8 rows, and
  // the border takes its quarter.
  expect_near(sample(t.bitmap, 2, 1, 3.5, 7.75), mix(t.texel(3, 7), 0.75f, border, 0.25f), "black bottom");
}

TEST(Samplers, NearestWrapModes) {
  Texture t(8, 4);
  // Columns come from rounding down before wrapping: -0.5 gives -1, which repeats to 7, where
  // truncation would give 0. The values one fixed-point unit below 0 and at exactly 8 are the
  // first positions outside on either side.
  struct Case {
    double x;
    uint32_t wrap;
    int column;  // -1: the border colour
  } cases[] = {
      {17.2, 3, 1}, {-0.5, 3, 7}, {-8.0, 3, 0}, {19.0, 3, 3}, {1.5, 2, 1}, {-1.0 / 65536, 2, 0},
      {99, 2, 7}, {-1.0 / 65536, 1, -1}, {8.0, 1, -1}, {7.99, 1, 7}, {0xFFFF / 65536.0, 1, 0},
  };
  for (const Case &c : cases) {
    for (uint32_t filter : {1u, 3u}) {
      Vec got = sample(t.bitmap, filter, c.wrap, c.x, 2.5);
      Vec want = c.column < 0 ? Vec{kBorder[0], kBorder[1], kBorder[2], kBorder[3]} : t.texel(c.column, 2);
      EXPECT_EQ(got, want) << "x " << c.x << " wrap " << c.wrap << " filter " << filter;
    }
  }
}

// Repeating the same points under three wraps shows that the wrap has no effect: x of -5 takes
// column 0 and z of 7.2 takes slice 2, the last.
TEST(Samplers, ThreeDimensionalTexturesAlwaysClamp) {
  Texture t(4, 4, 3);
  for (uint32_t wrap : {1u, 2u, 3u}) {
    EXPECT_EQ(sample(t.bitmap, 3, wrap, -5, 1.5, 7.2, true), t.texel(0, 1, 2)) << wrap;
    // Linear, halfway between slices 0 and 1.
    expect_near(sample(t.bitmap, 2, wrap, 2.5, 1.5, 1.0, true), mix(t.texel(2, 1, 0), 0.5f, t.texel(2, 1, 1), 0.5f),
                "3-D linear");
  }
}

// Every format read through one texel, nearest and linear, with all wraps.
TEST(Samplers, FormatTable) {
  struct Case {
    uint32_t format;
    std::vector<uint8_t> bytes;
    Vec want;
  };
  // Packs the first n of the four values in the machine's own byte order, as a 16-bit format holds
  // them in memory.
  auto u16 = [](uint16_t a, uint16_t b, uint16_t c, uint16_t d, int n) {
    uint16_t w[4] = {a, b, c, d};
    std::vector<uint8_t> v(2 * n);
    std::memcpy(v.data(), w, 2 * n);
    return v;
  };
  auto f32 = [](std::vector<float> f) {
    std::vector<uint8_t> v(4 * f.size());
    std::memcpy(v.data(), f.data(), v.size());
    return v;
  };
  const float k65535 = 1.52590219e-05f;
  // The expected lanes carry the channel rules: single-channel formats repeat their value in all
  // four lanes, RGB formats get alpha 1, and the X formats hand on their fourth channel's byte as
  // alpha.
  std::vector<Case> cases = {
      {FE_FORMAT_INTEN_8, {51}, {51 * k255, 51 * k255, 51 * k255, 51 * k255}},
      {FE_FORMAT_INTEN_16, u16(65535, 0, 0, 0, 1), {1, 1, 1, 1}},
      {FE_FORMAT_INTEN_F, f32({2.5f}), {2.5f, 2.5f, 2.5f, 2.5f}},
      {FE_FORMAT_RGB_8, {255, 0, 51}, {1, 0, 51 * k255, 1}},
      {FE_FORMAT_RGB_16, u16(65535, 0, 32768, 0, 3), {1, 0, 32768 * k65535, 1}},
      {FE_FORMAT_RGB_F, f32({1.5f, -2, 3}), {1.5f, -2, 3, 1}},
      {FE_FORMAT_BGRA_8, {1, 2, 3, 4}, {3 * k255, 2 * k255, 1 * k255, 4 * k255}},
      {FE_FORMAT_BGRX_8, {1, 2, 3, 4}, {3 * k255, 2 * k255, 1 * k255, 4 * k255}},
      {FE_FORMAT_ARGB_8, {1, 2, 3, 4}, {2 * k255, 3 * k255, 4 * k255, 1 * k255}},
      {FE_FORMAT_XRGB_8, {1, 2, 3, 4}, {2 * k255, 3 * k255, 4 * k255, 1 * k255}},
      {FE_FORMAT_RGBA_8, {1, 2, 3, 4}, {1 * k255, 2 * k255, 3 * k255, 4 * k255}},
      {FE_FORMAT_RGBA_16, u16(1, 2, 3, 65535, 4), {1 * k65535, 2 * k65535, 3 * k65535, 1}},
      {FE_FORMAT_RGBA_14, u16(1, 2, 3, 65535, 4), {1 * k65535, 2 * k65535, 3 * k65535, 1}},
      {FE_FORMAT_RGBA_F, f32({1, 2, 3, 4}), {1, 2, 3, 4}},
  };
  for (const Case &c : cases) {
    fe_bitmap_struct b{};
    std::vector<uint8_t> data = c.bytes;
    fe_bitmap_init_with_data(&b, data.data(), static_cast<int64_t>(data.size()), static_cast<int64_t>(data.size()),
                             1, 1, 1, c.format);
    for (uint32_t filter : {2u, 3u})
      for (uint32_t wrap : {2u, 3u}) {
        // At the centre of a one-texel texture the linear filter puts its whole weight on that
        // texel, so both filters must give the same colour.
        Vec got = sample(b, filter, wrap, 0.5, 0.5);
        for (int k = 0; k < 4; k++)
          EXPECT_NEAR(got[k], c.want[k], 1e-6) << fe_format_name(c.format) << " filter " << filter << " wrap " << wrap;
      }
    // Black wrap inside the texel, then far outside.
    EXPECT_NEAR(sample(b, 3, 1, 0.5, 0.5)[0], c.want[0], 1e-6) << fe_format_name(c.format);
    EXPECT_EQ(sample(b, 3, 1, 3.5, 0.5)[1], kBorder[1]) << fe_format_name(c.format);
    EXPECT_EQ(sample(b, 2, 1, 3.5, 0.5)[1], kBorder[1]) << fe_format_name(c.format);
  }
}

TEST(Samplers, NegativeRowBytesWalkUpward) {
  Texture t(4, 4);
  fe_bitmap_struct flipped = t.bitmap;
  // Row 0 of the view is row 3 in memory, 48 bytes in, and each further row lies 16 bytes lower; y
  // 3.5 therefore reads memory row 0.
  flipped.data = t.data.data() + 3 * 16;  // the last row
  flipped.rowbytes = -16;
  EXPECT_EQ(sample(flipped, 3, 2, 1.5, 0.5), t.texel(1, 3));
  EXPECT_EQ(sample(flipped, 3, 2, 1.5, 3.5), t.texel(1, 0));
}

TEST(Samplers, NothingIsWrittenForACountOfZeroOrAFormatWithoutSamplers) {
  Texture t(4, 4);
  Fixed f = fixed_of(1, 1);
  alignas(16) float coords[4] = {1, 1, 0, 1};
  alignas(16) float out[4] = {-1, -1, -1, -1};
  fe_fragment_texture_sample(&t.bitmap, 2, 2, f.v, coords, out, 0, kOne, kBorder, false);
  EXPECT_EQ(out[0], -1);
  fe_bitmap_struct other = t.bitmap;
  // Changes the format alone, so the refusal must come from the format and not from missing
  // pixels.
  other.format = FE_FORMAT_RGBA_H;
  fe_fragment_texture_sample(&other, 3, 2, f.v, coords, out, 1, kOne, kBorder, false);
  EXPECT_EQ(out[0], -1);
}

// Calls the format functions directly, which take the fixed-point positions but neither float
// coordinates nor a scale.
TEST(Samplers, NamedBlackMembers) {
  uint8_t px[8] = {10, 20, 30, 40, 0, 0, 0, 0};
  using Member = void (*)(const fe_bitmap_struct *, const int32_t *, const float *, float *, int32_t);
  struct Case {
    Member member;
    uint32_t format;
    Vec want;
  } cases[] = {
      {sample_nearest_2D_BGRA_8_BLACK, FE_FORMAT_BGRA_8, {30 * k255, 20 * k255, 10 * k255, 40 * k255}},
      {sample_nearest_2D_ARGB_8_BLACK, FE_FORMAT_ARGB_8, {20 * k255, 30 * k255, 40 * k255, 10 * k255}},
      {sample_nearest_2D_RGBA_8_BLACK, FE_FORMAT_RGBA_8, {10 * k255, 20 * k255, 30 * k255, 40 * k255}},
  };
  for (const Case &c : cases) {
    fe_bitmap_struct b{};
    fe_bitmap_init_with_data(&b, px, 4, 4, 1, 1, 1, c.format);
    // The second position lies above the single row, so one call must give a texel and then the
    // border colour.
    Fixed f[2] = {fixed_of(0.5, 0.5), fixed_of(0.5, -0.5)};
    alignas(16) float out[8];
    c.member(&b, f[0].v, kBorder, out, 2);
    EXPECT_EQ((Vec{out[0], out[1], out[2], out[3]}), c.want);
    EXPECT_EQ((Vec{out[4], out[5], out[6], out[7]}), (Vec{kBorder[0], kBorder[1], kBorder[2], kBorder[3]}));
  }
}

TEST(Samplers, LinearMembersRestoreTheCallersMode) {
  Texture t(4, 4);
  const uint32_t saved = _mm_getcsr();
  // Rounds down, which is not the default, so a sampler that put back the default instead of the
  // caller's mode would be caught.
  _mm_setcsr((saved & ~0x6000u) | 0x2000u);
  const uint32_t caller = _mm_getcsr();
  sample(t.bitmap, 2, 3, 1.3, 1.7);
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, caller & ~0x3Fu);  // flags are sticky
  // EXPECT_EQ continues after a failure, so this line still runs and later tests do not inherit
  // the rounding mode.
  _mm_setcsr(saved);
}

}  // namespace

namespace {

// A texture without texels on an axis has nothing to wrap around: every
// sample takes the border colour, whatever the filter and wrap, instead of
// dividing by the empty size.
TEST(Samplers, EmptyTexturesGiveTheBorderInEveryMode) {
  Texture t(4, 4, 2);
  struct Case {
    uint64_t width, height, depth;
    bool is3D;
  } cases[] = {{0, 4, 1, false}, {4, 0, 1, false}, {0, 0, 1, false}, {4, 4, 0, true}, {0, 4, 2, true}};
  for (const Case &c : cases) {
    // Only the sizes shrink to zero while the pixels stay in place, so a sampler that read a texel
    // anyway would return a wrong colour here.
    fe_bitmap_struct empty = t.bitmap;
    empty.width = c.width, empty.height = c.height, empty.depth = c.depth;
    for (uint32_t filter : {1u, 2u, 3u})
      for (uint32_t wrap : {0u, 1u, 2u, 3u})
        for (double x : {-5.5, 0.5, 7.25}) {
          Vec got = sample(empty, filter, wrap, x, 1.5, 0.5, c.is3D);
          EXPECT_EQ(got, (Vec{kBorder[0], kBorder[1], kBorder[2], kBorder[3]}))
              << c.width << "x" << c.height << "x" << c.depth << " filter " << filter << " wrap " << wrap;
        }
  }
}

}  // namespace
