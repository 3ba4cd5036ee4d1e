// The rectangle sampler routines of generated code against the
// interpreter's nearest sampler (bit for bit) and a double-precision
// bilinear reference, over every served format and both wrap modes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "image/cpu/cpu_features.h"
#include "image/cpu/jit/sampler_family.h"
#include "image/cpu/jit/samplers.h"
#include "sampler_texture.h"

namespace {

using namespace fe_jit_test;

// Width and height differ, so a routine that mixes up the axes reads other texels.
// reference_linear() bounds its corners with these constants, so it is valid only for textures of
// this size.
constexpr uint32_t kW = 5, kH = 4;

// Every engine format the routines serve, aliases included.
const uint32_t kFormats[] = {FE_FORMAT_INTEN_8, FE_FORMAT_INTEN_16, FE_FORMAT_INTEN_F, FE_FORMAT_RGB_8,
                             FE_FORMAT_BGRX_8,  FE_FORMAT_XRGB_8,   FE_FORMAT_BGRA_8,  FE_FORMAT_ARGB_8,
                             FE_FORMAT_RGBA_8,  FE_FORMAT_RGB_16,   FE_FORMAT_RGBA_16, FE_FORMAT_RGBA_14v0,
                             FE_FORMAT_RGBA_14, FE_FORMAT_RGB_F,    FE_FORMAT_RGBA_F};
const uint8_t kWraps[] = {FE_WRAP_CLAMP, FE_WRAP_BLACK};

// The four lanes of one routine call: point n is (x[n], y[n]), and what names the set in failure
// messages.
struct Coordinates {
  const char *what;
  Lanes x, y;
};

// The interpreter's nearest sample at (x, y), from 16.16 coordinates.
Vec reference_nearest(const Texture &t, uint8_t wrap, float x, float y) {
  // Puts the interpreter under the same control word that run() sets for the routine, since
  // rounding would otherwise differ in the last bit. The destructor restores the caller's word on
  // return.
  GeneratedCodeControl control;
  // Floor rather than truncation keeps a tiny negative coordinate below zero: -0.000001 becomes -1
  // in 16.16, where truncation would give 0 and land in column 0. The product must fit an int32_t,
  // so x and y have to stay within about ±32768.
  alignas(16) int32_t fixed[4] = {static_cast<int32_t>(std::floor(x * 65536.0)),
                                  static_cast<int32_t>(std::floor(y * 65536.0)), 0, 0};
  // The -9 fill lies outside the range of the texels and of the border, so a channel the sampler
  // leaves unwritten shows up in the comparison.
  alignas(16) float coords[4] = {x, y, 0, 1}, out[4] = {-9, -9, -9, -9};
  const float one[4] = {1, 1, 1, 1};
  fe_fragment_texture_sample(&t.bitmap, FE_FILTER_NEAREST, wrap, fixed, coords, out, 1, one, kBorder, false);
  return {out[0], out[1], out[2], out[3]};
}

// Bilinear interpolation in double precision of the corners (x ± 0.5,
// y ± 0.5), each clamped into the texture, or black outside it.
Vec reference_linear(const Texture &t, bool black, float x, float y) {
  // For x = 1.3 the corners are 0.8 and 1.8, which fall in columns 0 and 1. The fraction fx = 0.8
  // is the weight of column 1, and column 0 gets 0.2.
  const double xc[2] = {static_cast<double>(x) - 0.5, static_cast<double>(x) + 0.5};
  const double yc[2] = {static_cast<double>(y) - 0.5, static_cast<double>(y) + 0.5};
  // Subtracting the floor keeps the fraction in [0, 1) for negative corners too: x = 0.1 gives the
  // corner -0.4 and fx = 0.6, so the left corner outside the texture weighs 0.4.
  const double fx = xc[0] - std::floor(xc[0]), fy = yc[0] - std::floor(yc[0]);
  Vec c{};
  double sum[4] = {0, 0, 0, 0};
  for (int b = 0; b < 2; b++)
    for (int a = 0; a < 2; a++) {
      const double w = (a ? fx : 1 - fx) * (b ? fy : 1 - fy);
      // Decided on the unclamped corner, since after clamping every corner would count as inside.
      // The upper bounds are exclusive: a corner at exactly kW is already outside.
      const bool in = xc[a] >= 0 && xc[a] < kW && yc[b] >= 0 && yc[b] < kH;
      // Clamping before the floor bounds the index to 0..kW-1, so a corner at 5.4 reads column 4.
      const int i = static_cast<int>(std::floor(std::clamp(xc[a], 0.0, kW - 1.0)));
      const int j = static_cast<int>(std::floor(std::clamp(yc[b], 0.0, kH - 1.0)));
      const Vec v = black && !in ? Vec{kBorder[0], kBorder[1], kBorder[2], kBorder[3]} : t.texel(i, j);
      for (int k = 0; k < 4; k++) sum[k] += w * v[k];
    }
  // The sums stay in double until here, so the reference is rounded to float once per channel, not
  // at each of the four weighted terms.
  for (int k = 0; k < 4; k++) c[k] = static_cast<float>(sum[k]);
  return c;
}

// Looks the routine up in two steps, unit settings to name and name to function, without going
// through a sampler state. The tests can therefore check that fe_jit_fill_sampler_state() arrives
// at the same pointer.
fe_jit_sampler_fn routine(bool linear, uint8_t wrap, uint32_t format) {
  return fe_jit_find_sampler(fe_jit_sampler_name(wrap, linear ? FE_FILTER_LINEAR : FE_FILTER_NEAREST, format,
                                                 FE_TARGET_RECT));
}

// Points on both sides of each border. The last column reaches up to but not including kW, so kW -
// 0.001 is column 4 and kW is outside, while -0.0 belongs to column 0. The "below zero" set puts
// the negative values on y, the "outside" set mostly on x.
const Coordinates kNearest[] = {
    {"inside", {0.5f, 1.2f, 4.99f, 2.0f}, {0.5f, 3.99f, 0.0f, 2.5f}},
    {"outside", {-0.001f, -3.0f, 5.0f, 7.0f}, {1.0f, 1.0f, 1.0f, -1.0f}},
    {"edges", {kW - 0.001f, static_cast<float>(kW), -0.0f, 0.0f}, {0.0f, 0.0f, 3.999f, static_cast<float>(kH)}},
    {"below zero", {1.0f, 1.0f, -0.0f, 0.3f}, {-0.0f, -0.25f, -0.0f, -100.0f}},
};

TEST(JitRectSamplers, NearestMatchesTheInterpreterBitForBit) {
  for (uint32_t format : kFormats)
    for (uint8_t wrap : kWraps) {
      Texture t(format, kW, kH, 1, wrap);
      const fe_jit_sampler_state s = t.state();
      fe_jit_sampler_fn fn = routine(false, wrap, format);
      // Fatal, because run() calls the pointer without checking it.
      ASSERT_NE(fn, nullptr);
      EXPECT_EQ(s.routine, fn);
      for (const Coordinates &c : kNearest) {
        const Quad q = run(fn, s, c.x, c.y);
        // The reference is computed lane by lane from the same floats, so a failure names the
        // single point that differs.
        for (int n = 0; n < 4; n++)
          EXPECT_EQ(q[n], reference_nearest(t, wrap, c.x[n], c.y[n]))
              << "format " << format << " wrap " << int(wrap) << " " << c.what << " lane " << n;
      }
    }
}

TEST(JitRectSamplers, NearestBlackBordersAtTheEdges) {
  Texture t(FE_FORMAT_RGBA_8, kW, kH, 1, FE_WRAP_BLACK);
  // Lane by lane: x = 4.999 is still column 4, x = 5 is the first point outside, -0.0 is column 0,
  // and y = -0.001 is already above the first row. Only lanes 1 and 3 may return the border.
  const Quad q = run(sample_rect_nearest_black_RGBA_8, t.state(), {kW - 0.001f, static_cast<float>(kW), -0.0f, 2.0f},
                     {1.5f, 1.5f, 1.5f, -0.001f});
  const Vec black{kBorder[0], kBorder[1], kBorder[2], kBorder[3]};
  EXPECT_EQ(q[0], t.texel(kW - 1, 1));
  EXPECT_EQ(q[1], black);
  EXPECT_EQ(q[2], t.texel(0, 1));
  EXPECT_EQ(q[3], black);
}

// The sets cover blends inside, corners that straddle an edge, points whose four corners are all
// outside, three lanes on centres beside one that is not, and equal weights: x = 1.0 has corners
// 0.5 and 1.5 and takes half of columns 0 and 1.
const Coordinates kLinear[] = {
    {"interior", {1.3f, 2.71f, 0.9f, 3.05f}, {1.7f, 0.61f, 2.2f, 1.01f}},
    {"edges", {0.1f, 4.9f, 2.2f, 0.25f}, {0.2f, 3.8f, 3.9f, 2.5f}},
    {"far outside", {-3.0f, kW + 7.0f, -0.7f, 6.2f}, {1.5f, 2.5f, -9.0f, 5.1f}},
    {"three centres, one off", {0.5f, 1.5f, 2.5f, 1.8f}, {0.5f, 0.5f, 0.5f, 2.5f}},
    {"half-integral", {1.0f, 2.0f, 0.5f, 4.0f}, {1.0f, 0.5f, 3.0f, 1.5f}},
};

TEST(JitRectSamplers, LinearMatchesABilinearReference) {
  for (uint32_t format : kFormats)
    for (uint8_t wrap : kWraps) {
      // The filter has to be given here, since Texture defaults to nearest and state() would then
      // select a different routine from the one looked up below.
      Texture t(format, kW, kH, 1, wrap, FE_FILTER_LINEAR);
      const fe_jit_sampler_state s = t.state();
      fe_jit_sampler_fn fn = routine(true, wrap, format);
      ASSERT_NE(fn, nullptr);
      EXPECT_EQ(s.routine, fn);
      for (const Coordinates &c : kLinear) {
        const Quad q = run(fn, s, c.x, c.y);
        // A tolerance is needed because the routine blends in single precision under the generated
        // code's rounding, while the reference blends in double.
        for (int n = 0; n < 4; n++)
          EXPECT_TRUE(near(q[n], reference_linear(t, wrap == FE_WRAP_BLACK, c.x[n], c.y[n]), 4e-6))
              << "format " << format << " wrap " << int(wrap) << " " << c.what << " lane " << n;
      }
    }
}

TEST(JitRectSamplers, LinearOnTexelCentresIsNearestBitForBit) {
  // Every lane within 0.001 of a centre on both axes; one lane lies on the
  // centre of column -1, outside the texture.
  const Lanes x = {0.5f, 2.5004f, -0.5f, 4.4996f}, y = {0.5f, 1.5f, 2.5f, 3.5f};
  // Exact equality is the point here: at x = 2.5004 a true blend would give the neighbouring
  // column a weight of 0.0004 and change the bits. On the centre of column -1 the nearest result
  // is column 0 under clamp and the border under black.
  for (uint32_t format : kFormats)
    for (uint8_t wrap : kWraps) {
      Texture t(format, kW, kH, 1, wrap, FE_FILTER_LINEAR);
      const Quad q = run(routine(true, wrap, format), t.state(), x, y);
      for (int n = 0; n < 4; n++)
        EXPECT_EQ(q[n], reference_nearest(t, wrap, x[n], y[n])) << "format " << format << " lane " << n;
    }
}

TEST(JitRectSamplers, OneLaneOffCentreInterpolatesAllFour) {
  Texture t(FE_FORMAT_RGBA_F, kW, kH, 1, FE_WRAP_CLAMP, FE_FILTER_LINEAR);
  // Lane 3 has the corners 0.75 and 1.75 and so mixes columns 0 and 1 as 0.25 and 0.75. The other
  // lanes have zero fractions, so blending them along with lane 3 must still return their texels
  // exactly.
  const Quad q = run(sample_rect_linear_clamp_RGBA_F, t.state(), {0.5f, 1.5f, 2.5f, 1.25f}, {0.5f, 0.5f, 0.5f, 0.5f});
  for (int n = 0; n < 3; n++) EXPECT_EQ(q[n], t.texel(n, 0));
  EXPECT_TRUE(near(q[3], reference_linear(t, false, 1.25f, 0.5f), 1e-6));
  // Rules out a nearest result for the fourth lane. This relies on the seeded texels of columns 0
  // and 1 differing enough for a quarter of their difference to exceed 1e-4 in some channel.
  EXPECT_FALSE(near(q[3], t.texel(1, 0), 1e-4));
}

TEST(JitRectSamplers, LinearBlackMixesTheBorderIn) {
  Texture t(FE_FORMAT_RGBA_8, kW, kH, 1, FE_WRAP_BLACK, FE_FILTER_LINEAR);
  // At x = 0.25 the corners are -0.25 and 0.75, so the border weighs 0.25 and column 0 weighs
  // 0.75. At x = 4.75 they are 4.25 and 5.25, which leaves 0.75 for column 4 and 0.25 for the
  // border.
  const Quad q = run(sample_rect_linear_black_RGBA_8, t.state(), {0.25f, 0.25f, 2.5f, kW - 0.25f},
                     {1.5f, 2.5f, -0.5f, 1.5f});
  // The lane number also picks the row: lanes 0 and 1 sample at y = 1.5 and 2.5, the centres of
  // rows 1 and 2, so no other row contributes.
  for (int n : {0, 1}) {
    const Vec texel = t.texel(0, n + 1);
    for (int c = 0; c < 4; c++) EXPECT_NEAR(q[n][c], 0.25 * kBorder[c] + 0.75 * texel[c], 1e-6);
  }
  EXPECT_EQ(q[2], (Vec{kBorder[0], kBorder[1], kBorder[2], kBorder[3]}));  // a centre outside
  const Vec right = t.texel(kW - 1, 1);
  for (int c = 0; c < 4; c++) EXPECT_NEAR(q[3][c], 0.75 * right[c] + 0.25 * kBorder[c], 1e-6);
}

TEST(JitRectSamplers, LinearClampFarOutsideTakesTheEdgeColumns) {
  Texture t(FE_FORMAT_RGBA_8, kW, kH, 1, FE_WRAP_CLAMP, FE_FILTER_LINEAR);
  // At x = -3 the corners -3.5 and -2.5 both clamp to column 0, and at x = 12 both clamp to column
  // 4. Two halves of the same texel add up to it exactly, hence the comparisons without a
  // tolerance.
  const Quad q = run(sample_rect_linear_clamp_RGBA_8, t.state(), {-3.0f, kW + 7.0f, -3.0f, kW + 7.0f},
                     {1.5f, 1.5f, 2.5f, 2.5f});
  EXPECT_EQ(q[0], t.texel(0, 1));
  EXPECT_EQ(q[1], t.texel(kW - 1, 1));
  EXPECT_EQ(q[2], t.texel(0, 2));
  EXPECT_EQ(q[3], t.texel(kW - 1, 2));
}

TEST(JitRectSamplers, ChannelRulesOfTheFormats) {
  // One texel of known bytes per format, read nearest at its centre.
  struct Case {
    uint32_t format;
    std::vector<uint8_t> bytes;
    // In the order red, green, blue, alpha, whatever the byte order of the format.
    Vec expected;
  };
  const float a = 10 * fe_pixel::kInv255, b = 20 * fe_pixel::kInv255, c = 30 * fe_pixel::kInv255,
              d = 40 * fe_pixel::kInv255;
  // The names a to d follow the byte position, so {b, c, d, a} for ARGB_8 says that red comes from
  // the second byte and alpha from the first. The X byte of XRGB_8 and BGRX_8 is returned as alpha
  // like any other, RGB_8 gets an alpha of 1, and an intensity fills all four channels.
  const Case cases[] = {
      {FE_FORMAT_ARGB_8, {10, 20, 30, 40}, {b, c, d, a}},
      {FE_FORMAT_XRGB_8, {10, 20, 30, 40}, {b, c, d, a}},
      {FE_FORMAT_BGRA_8, {10, 20, 30, 40}, {c, b, a, d}},
      {FE_FORMAT_BGRX_8, {10, 20, 30, 40}, {c, b, a, d}},
      {FE_FORMAT_RGBA_8, {10, 20, 30, 40}, {a, b, c, d}},
      {FE_FORMAT_RGB_8, {10, 20, 30}, {a, b, c, 1.0f}},
      {FE_FORMAT_INTEN_8, {10}, {a, a, a, a}},
  };
  for (const Case &k : cases) {
    // A writable copy that lives as long as the bitmap pointing into it.
    std::vector<uint8_t> data = k.bytes;
    fe_bitmap_struct bitmap{};
    // With one texel the whole buffer is one row and one image, so its size serves for both
    // strides.
    fe_bitmap_init_with_data(&bitmap, data.data(), static_cast<int64_t>(data.size()),
                             static_cast<int64_t>(data.size()), 1, 1, 1, k.format);
    fe_fragment_texture_unit unit{};
    unit.bitmap = &bitmap, unit.wrap = FE_WRAP_CLAMP, unit.filter = FE_FILTER_NEAREST;
    unit.target = FE_TARGET_RECT, unit.width = unit.height = unit.depth = 1;
    fe_jit_sampler_state s;
    fe_jit_fill_sampler_state(&s, &unit);
    alignas(16) float out[4][4];
    {
      // The inner block ends the generated code's control word before the expectations below run.
      GeneratedCodeControl control;
      s.routine(&s, out[0], out[1], out[2], out[3], _mm_set1_ps(0.5f), _mm_set1_ps(0.5f), _mm_setzero_ps());
    }
    // The products round downward under the code's control word.
    for (int ch = 0; ch < 4; ch++) EXPECT_NEAR(out[2][ch], k.expected[ch], 1e-7) << k.format << " " << ch;
  }
}

TEST(JitRectSamplers, RowsWiderThan65536BytesAreAddressed) {
  // 5000 RGBA_F texels make rows of 80000 bytes; a 16-bit column product
  // would wrap at column 4096.
  constexpr uint32_t w = 5000;
  Texture t(FE_FORMAT_RGBA_F, w, 2, 1, FE_WRAP_CLAMP, FE_FILTER_LINEAR);
  const fe_jit_sampler_state s = t.state();
  // Columns 4095 and 4096 lie on either side of the byte offset 65536 (4096 * 16). The y values
  // 1.0 and 0.0 are the first points of rows 1 and 0.
  const Quad nearest = run(sample_rect_nearest_clamp_RGBA_F, s, {4500.5f, 4096.2f, 4999.9f, 4095.0f},
                           {1.5f, 0.5f, 1.0f, 0.0f});
  EXPECT_EQ(nearest[0], t.texel(4500, 1));
  EXPECT_EQ(nearest[1], t.texel(4096, 0));
  EXPECT_EQ(nearest[2], t.texel(4999, 1));
  EXPECT_EQ(nearest[3], t.texel(4095, 0));
  // Lane 0 has the corners 4499.75 and 4500.75 and mixes those columns as 0.25 and 0.75. Being off
  // centre, it also makes the quad one that has to be blended.
  const Quad linear = run(sample_rect_linear_clamp_RGBA_F, s, {4500.25f, 4500.5f, 4500.5f, 4500.5f},
                          {1.5f, 1.5f, 1.5f, 1.5f});
  const Vec l = t.texel(4499, 1), r = t.texel(4500, 1);
  for (int c = 0; c < 4; c++) EXPECT_NEAR(linear[0][c], 0.25 * l[c] + 0.75 * r[c], 1e-6);
}

TEST(JitRectSamplers, HostileCoordinatesStayInsideTheTexture) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // NaN and the infinities have no integer value, and 3e9 exceeds the int32_t range, so a plain
  // conversion gives no usable index. Each lane is hostile on both axes, with the kinds paired
  // differently.
  const Lanes x = {nan, inf, -inf, 3e9f}, y = {-3e9f, nan, 1e30f, -inf};
  for (uint32_t format : {FE_FORMAT_RGB_8, FE_FORMAT_RGBA_F, FE_FORMAT_INTEN_16})
    for (uint8_t wrap : kWraps)
      for (bool linear : {false, true}) {
        Texture t(format, kW, kH, 1, wrap, linear ? FE_FILTER_LINEAR : FE_FILTER_NEAREST);
        const Quad q = run(routine(linear, wrap, format), t.state(), x, y);
        if (linear) continue;  // NaN weights may give NaN; the reads are what is checked
        // Float texels are drawn from 0 to 1 and the border lies in that range too, so a channel
        // beyond it cannot come from the texture. A NaN fails both comparisons and is caught as
        // well.
        for (const Vec &v : q)
          for (float ch : v) EXPECT_TRUE(ch >= 0.0f && ch <= 1.0f) << format;
      }
}

// The AVX2 forms of the 8-bit four-channel bilinear routines against their
// generic forms, bit for bit, on quads of points inside, across the edges,
// outside and at texel centres.
TEST(JitRectSamplers, Avx2FormsGiveTheGenericBits) {
  // Must come before any call: the AVX2 forms would fault on a processor without those
  // instructions.
  if (!fe_cpu_has_avx2()) GTEST_SKIP() << "the processor has no AVX2";
  const struct {
    uint32_t format;
    fe_jit_sampler_fn generic[2], avx2[2];  // clamp, black
  } kCases[] = {
      {FE_FORMAT_RGBA_8,
       {sample_rect_linear_clamp_RGBA_8, sample_rect_linear_black_RGBA_8},
       {sample_rect_linear_clamp_RGBA_8_avx2, sample_rect_linear_black_RGBA_8_avx2}},
      {FE_FORMAT_BGRA_8,
       {sample_rect_linear_clamp_BGRA_8, sample_rect_linear_black_BGRA_8},
       {sample_rect_linear_clamp_BGRA_8_avx2, sample_rect_linear_black_BGRA_8_avx2}},
      {FE_FORMAT_ARGB_8,
       {sample_rect_linear_clamp_ARGB_8, sample_rect_linear_black_ARGB_8},
       {sample_rect_linear_clamp_ARGB_8_avx2, sample_rect_linear_black_ARGB_8_avx2}},
  };
  // The fixed seed repeats the same points on every run, so a reported failure can be reproduced.
  std::mt19937 rng(9);
  constexpr uint32_t kWide = 37, kTall = 23;
  // From the centre of the first texel to that of the last, where all four corners fall inside the
  // texture. The second pair of ranges reaches two texels past each side.
  std::uniform_real_distribution<float> inside_x(0.5f, kWide - 0.5f), inside_y(0.5f, kTall - 0.5f);
  std::uniform_real_distribution<float> any_x(-2.0f, kWide + 2.0f), any_y(-2.0f, kTall + 2.0f);
  for (const auto &c : kCases)
    for (int w = 0; w < 2; w++) {
      Texture t(c.format, kWide, kTall, 1, w ? FE_WRAP_BLACK : FE_WRAP_CLAMP, FE_FILTER_LINEAR);
      const fe_jit_sampler_state s = t.state();
      for (int n = 0; n < 3000; n++) {
        Lanes x, y;
        for (int k = 0; k < 4; k++) {
          // Depends on n alone, so all four lanes are of one kind. With n % 3 == 2 the whole quad
          // lies on texel centres, which a quad with only some lanes on centres would not
          // exercise.
          const int kind = n % 3;
          x[k] = kind == 0 ? inside_x(rng) : kind == 1 ? any_x(rng) : static_cast<float>(rng() % kWide) + 0.5f;
          y[k] = kind == 0 ? inside_y(rng) : kind == 1 ? any_y(rng) : static_cast<float>(rng() % kTall) + 0.5f;
        }
        const Quad a = run(c.generic[w], s, x, y), b = run(c.avx2[w], s, x, y);
        // Comparing bytes tells -0 from +0 and accepts NaNs with equal bits, where == would do the
        // opposite. A Quad is 16 adjacent floats, so there is no padding to disturb the result.
        ASSERT_EQ(0, std::memcmp(&a, &b, sizeof a)) << "format " << c.format << " wrap " << w << " point " << x[0]
                                                    << ", " << y[0];
      }
    }
}

// The eight-pixel forms against two calls of their four-pixel forms, bit
// for bit, each group of four drawn on its own from points inside, across
// the edges, on texel centres inside and outside, or hostile ones (NaN,
// ±∞, huge), so that both groups, one of them or neither take the blended
// or the nearest path; only the
// bilinear and nearest 8-bit four-channel routines have such a form.
TEST(JitRectSamplers, EightPixelFormsGiveTheBitsOfTwoFourPixelCalls) {
  if (!fe_cpu_has_avx2()) GTEST_SKIP() << "the processor has no AVX2";
  constexpr uint32_t kWide = 37, kTall = 23;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Besides the non-finite and huge values, 36.6 and 0.4 lie just beyond the outermost column
  // centres (36.5 and 0.5), so one corner falls outside the texture.
  const float hostile[] = {nan, inf, -inf, 3e9f, -3e9f, 36.6f, 0.4f, -0.0f};
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> inside_x(0.5f, kWide - 0.5f), inside_y(0.5f, kTall - 0.5f);
  std::uniform_real_distribution<float> any_x(-2.0f, kWide + 2.0f), any_y(-2.0f, kTall + 2.0f);
  auto point = [&](int kind, float *x, float *y) {
    switch (kind) {
      case 0: *x = inside_x(rng), *y = inside_y(rng); break;
      case 1: *x = any_x(rng), *y = any_y(rng); break;
      case 2: *x = static_cast<float>(rng() % kWide) + 0.5f, *y = static_cast<float>(rng() % kTall) + 0.5f; break;
      // The cast to int comes before the subtraction, because the generator's results are unsigned
      // and would wrap below zero. For x, 0..42 becomes the centres -2.5 to 39.5.
      case 3:  // texel centres, some outside the texture
        *x = static_cast<float>(static_cast<int>(rng() % (kWide + 6)) - 3) + 0.5f;
        *y = static_cast<float>(static_cast<int>(rng() % (kTall + 6)) - 3) + 0.5f;
        break;
      default: *x = hostile[rng() % 8], *y = rng() % 2 ? hostile[rng() % 8] : inside_y(rng); break;
    }
  };
  for (uint8_t filter : {FE_FILTER_LINEAR, FE_FILTER_NEAREST})
    for (uint32_t format : {FE_FORMAT_RGBA_8, FE_FORMAT_BGRA_8, FE_FORMAT_BGRX_8, FE_FORMAT_ARGB_8})
      for (uint8_t wrap : kWraps) {
        Texture t(format, kWide, kTall, 1, wrap, filter);
        const fe_jit_sampler_state s = t.state();
        // Fatal, since the loop below calls routine8 directly.
        ASSERT_NE(s.routine8, nullptr) << "format " << format << " filter " << int(filter);
        for (int n = 0; n < 4000; n++) {
          // On entry slots[0] holds the eight x values and slots[1] the eight y values. On return
          // slots[k] holds pixel k of both groups, group 0 in floats 0 to 3 and group 1 in 4 to 7.
          // The call overwrites its inputs, so x and y keep a copy for the four-pixel calls.
          alignas(32) float slots[4][8];
          Lanes x[2], y[2];
          for (int g = 0; g < 2; g++) {
            // Mostly one kind per group; every fourth group mixes kinds.
            const int kind = (g ? n / 5 : n) % 5;
            for (int k = 0; k < 4; k++) point(n % 4 == 3 ? static_cast<int>(rng() % 5) : kind, &x[g][k], &y[g][k]);
            for (int k = 0; k < 4; k++) slots[0][4 * g + k] = x[g][k], slots[1][4 * g + k] = y[g][k];
          }
          {
            GeneratedCodeControl control;
            s.routine8(&s, slots[0], slots[1], slots[2], slots[3]);
          }
          for (int g = 0; g < 2; g++) {
            // run() sets the control word itself, so both forms compute under the same rounding.
            const Quad four = run(s.routine, s, x[g], y[g]);
            for (int k = 0; k < 4; k++)
              ASSERT_EQ(0, std::memcmp(four[k].data(), &slots[k][4 * g], 16))
                  << "format " << format << " filter " << int(filter) << " wrap " << int(wrap) << " group " << g
                  << " pixel " << k << " at " << x[g][k] << ", " << y[g][k];
          }
        }
      }
  // Other formats and the general routine have none.
  const fe_jit_sampler_fn without[] = {sample_rect_nearest_clamp_RGBA_F, sample_rect_linear_clamp_RGBA_F,
                                       sample_rect_linear_black_RGBA_16, sample_any};
  // A null result is how a caller learns that a routine has to be called four pixels at a time.
  for (fe_jit_sampler_fn f : without) EXPECT_EQ(fe_jit_eight_pixel_form(f), nullptr);
}

}  // namespace
