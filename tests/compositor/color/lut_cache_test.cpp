#include "compositor/color/lut_cache.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/images/pixel_format.h"
#include "tests/compositor/color/color_test_support.h"

namespace LV::ColorProgram {
namespace {

Curve gamma_curve(float g) {
  Curve c;
  c.kind = kOpcodeCurveFirst;
  c.g = g;
  return c;
}

// The sRGB decoding curve in its general form.
Curve srgb_curve() {
  Curve c;
  c.kind = kOpcodeCurveFirst + 3;
  c.g = 2.4f, c.a = 1 / 1.055f, c.b = 0.055f / 1.055f, c.c = 1 / 12.92f, c.d = 0.04045f;
  return c;
}

TEST(LUTCache, ScaleOffsetAndRowCoordinate) {
  LUTCache luts(LUTCache::kRowLength);
  float params[9] = {};
  uint32_t generation = 0;
  // Four curves fill rows 0 to 3.
  uint32_t row = 0;
  for (float g : {1.5f, 1.6f, 1.7f, 1.8f}) row = luts.lookup(gamma_curve(g), generation, params);
  EXPECT_EQ(row, 3u);
  EXPECT_EQ(generation, 4u);
  float const n = 2048.0f;
  EXPECT_EQ(params[0], (n - 1) / n * 0.25f);
  EXPECT_EQ(params[3], (n - 1) / n * 0.375f + 0.5f / n);
  EXPECT_EQ(params[6], 0.4375f);
  EXPECT_NEAR(params[0], 0.25 * 2047 / 2048, 1e-7);
  EXPECT_NEAR(params[3], 0.375 * 2047 / 2048 + 0.5 / 2048, 1e-7);
  // Inputs -1.5 and 2.5 land on the centres of the first and last texels.
  EXPECT_NEAR(-1.5f * params[0] + params[3], 0.5 / 2048, 1e-7);
  EXPECT_NEAR(2.5f * params[0] + params[3], 2047.5 / 2048, 1e-6);

  ASSERT_NE(luts.image(), nullptr);
  EXPECT_EQ(luts.image()->format(), uint32_t(LV::Render::kFormatAh));
  EXPECT_EQ(luts.image()->width(), 2048u);
  EXPECT_EQ(luts.image()->height(), 8u);
  EXPECT_EQ(luts.image()->rowbytes(0), 4096u);
}

TEST(LUTCache, RowsHoldTheCurveWithTheSignOfX) {
  LUTCache luts(LUTCache::kRowLength);
  float params[9] = {};
  uint32_t generation = 0;
  luts.lookup(gamma_curve(2.2f), generation, params);
  uint32_t const seed = luts.image()->content_seed();
  Curve const srgb = srgb_curve();
  uint32_t const row = luts.lookup(srgb, generation, params);
  EXPECT_EQ(row, 1u);
  EXPECT_NE(luts.image()->content_seed(), seed);
  auto const *texels =
      reinterpret_cast<uint16_t const *>(luts.image()->data(0) + luts.image()->rowbytes(0) * row);
  for (uint32_t i : {0u, 100u, 767u, 768u, 800u, 1000u, 1279u, 1500u, 2047u}) {
    float const x = float(i) / 2047.0f * 4.0f - 1.5f;
    double const t = std::fabs(double(x));
    double expected = t >= 0.04045 ? std::pow(t / 1.055 + 0.055 / 1.055, 2.4) : t / 12.92;
    if (x < 0) expected = -expected;
    EXPECT_NEAR(tvg::half_to_float(texels[i]), expected, std::fabs(expected) * 2e-3 + 6.2e-5) << i;
  }
  // Read back as the shader reads it, between texels too.
  for (float x : {-0.7f, -0.01f, 0.0f, 0.02f, 0.3f, 0.73f, 1.0f, 1.9f}) {
    float const v = test::sample_lut(luts, x * params[0] + params[3], params[6]);
    float const expected = srgb.signed_value(x);
    EXPECT_NEAR(v, expected, std::fabs(expected) * 2e-3f + 1e-4f) << x;
  }
}

// Near 0 a curve's values fall below the smallest normal half (2^-14):
// they are kept as subnormal halves (truncated like the normal ones), with
// their sign, not flushed to 0.
TEST(LUTCache, RowsKeepSubnormalHalves) {
  LUTCache luts(LUTCache::kRowLength);
  float params[9] = {};
  uint32_t generation = 0;
  uint32_t const row = luts.lookup(gamma_curve(2.0f), generation, params);
  auto const *texels =
      reinterpret_cast<uint16_t const *>(luts.image()->data(0) + luts.image()->rowbytes(0) * row);
  int subnormal = 0;
  for (uint32_t i = 760; i < 776; i++) {
    float const x = float(i) / 2047.0f * 4.0f - 1.5f;
    float const expected = gamma_curve(2.0f).signed_value(x);
    if (std::fabs(expected) >= 0x1p-14f) continue;
    subnormal++;
    EXPECT_EQ((texels[i] & 0x7c00), 0) << i;  // a subnormal's exponent
    EXPECT_EQ((texels[i] & 0x8000) != 0, x < 0) << i;
    EXPECT_NEAR(tvg::half_to_float(texels[i]), expected, 0x1p-24f) << i;
    EXPECT_GE(std::fabs(tvg::half_to_float(texels[i])), std::fabs(expected) - 0x1p-24f) << i;
    EXPECT_NE(texels[i] & 0x3ff, 0) << i << " " << expected;
  }
  EXPECT_GT(subnormal, 4);
}

TEST(LUTCache, ANinthCurveReusesTheLeastRecentlyUsedRow) {
  LUTCache luts(LUTCache::kRowLength);
  float params[9] = {};
  uint32_t generation = 0;
  for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(luts.lookup(gamma_curve(1.0f + 0.1f * float(i)), generation, params), i);
  // Row 0 is used again; row 1 is now the least recent.
  EXPECT_EQ(luts.lookup(gamma_curve(1.0f), generation, params), 0u);
  EXPECT_EQ(generation, 1u);
  uint32_t const row = luts.lookup(gamma_curve(3.0f), generation, params);
  EXPECT_EQ(row, 1u);
  EXPECT_EQ(generation, 9u);
  EXPECT_EQ(luts.row_generation(1), 9u);
  EXPECT_EQ(params[6], 0.1875f);
  // The curve that lost its row gets a fresh one (row 2, now the oldest).
  EXPECT_EQ(luts.lookup(gamma_curve(1.1f), generation, params), 2u);
  EXPECT_EQ(generation, 10u);
}

}  // namespace
}  // namespace LV::ColorProgram
