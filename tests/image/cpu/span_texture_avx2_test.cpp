// The AVX2 forms of the span fetch's linear RGBA_8 and RGBA_F loops give the
// SSE loops' bits: the same lines read with the forms on and off.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "image/cpu/span_texture_avx2.h"
#include "image/cpu/texture_ref.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"
#include "tests/image/cpu/float_texture.h"

namespace {

struct Rgba8Texture {
  std::vector<uint8_t> data;
  fe_bitmap_struct bitmap{};
  fe_fragment_texture_unit unit{};
  Rgba8Texture(uint32_t w, uint32_t h, uint8_t wrap) {
    // Rows padded beyond their pixels, so that a read past a row's end
    // would take other bytes than the row's own.
    const uint32_t rowbytes = w * 4 + 12;
    data.resize(static_cast<size_t>(rowbytes) * h);
    std::mt19937 rng(11);
    for (uint8_t &b : data) b = static_cast<uint8_t>(rng());
    fe_bitmap_init_with_data(&bitmap, data.data(), rowbytes, static_cast<int64_t>(rowbytes) * h, w, h, 1,
                             FE_FORMAT_RGBA_8);
    init_rect_unit(unit, &bitmap, wrap, FE_FILTER_LINEAR, w, h);
  }
};

// Restores the forms' switch at the end of a test.
struct WideSwitch {
  ~WideSwitch() { fe_span_set_wide_enabled(true); }
};

TEST(SpanTextureAvx2, LinearRgba8LinesGiveTheSseBits) {
  if (!fe_span_set_wide_enabled(true)) GTEST_SKIP() << "the processor has no AVX2";
  WideSwitch restore;
  const double off = 0x1p-32;  // one unit of the fetch's fixed point
  struct Line {
    double s, t, ds, dt;
  } lines[] = {
      // On texel centres across, unit steps: the vertical blends.
      {10.5, 3.25, 1, 0},
      {0.5, 0.75, 1, 0},
      {-7.5, 6.0625, 1, 0},  // from outside
      // Along a row, steps a few units off one (as a horizontal pass's
      // interpolated coordinates give), on a row's centre and between rows.
      {2.3125, 4.5, 1 + 240 * off, 0},
      {5.71, 4.5, 1 - 240 * off, 0},
      {0.9, 2.5, 1 - off, 0},
      {-3.4, 7.5, 1 + off, 0},
      {1.13, 3.3, 1 + 3 * off, 0},
      // Along a row with other steps, forwards and backwards.
      {4.2, 5.5, 0.625, 0},
      {590.3, 1.75, -0.8125, 0},
      {3.3, 2.5, 2.375, 0},
      // Steps of four texels and more, which take no blended columns.
      {1.6, 4.25, 4, 0},
      {598.1, 6.5, -5.25, 0},
  };
  for (uint8_t wrap : {FE_WRAP_BLACK, FE_WRAP_CLAMP}) {
    Rgba8Texture tex(600, 9, wrap);
    for (const Line &l : lines) {
      for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 7u, 64u, 515u}) {
        std::vector<float> sse(4 * n, -9.0f), wide(4 * n, -9.0f);
        fe_span_set_wide_enabled(false);
        fe_fragment_vector_texture_ref__sse(&tex.unit, n, sse.data(), l.s, l.t, l.ds, l.dt);
        fe_span_set_wide_enabled(true);
        fe_fragment_vector_texture_ref__sse(&tex.unit, n, wide.data(), l.s, l.t, l.ds, l.dt);
        for (uint32_t k = 0; k < 4 * n; k++)
          ASSERT_EQ(0, std::memcmp(&sse[k], &wide[k], sizeof(float)))
              << "wrap " << int(wrap) << " s " << l.s << " t " << l.t << " ds " << l.ds << " n " << n << " value "
              << k << ": " << sse[k] << " against " << wide[k];
      }
    }
  }
}

// Lines along the same rows at other offsets (the taps of a horizontal
// pass) take their columns from those the first blended while a cache
// scope lives; lines on other rows or weights, longer ones and ones at the
// rows' ends blend their own. Every sample keeps the SSE loops' bits, and
// a scope's columns are not used after it ends (the texture changes
// between the scopes).
TEST(SpanTextureAvx2, LinesSharingBlendedColumnsGiveTheSseBits) {
  if (!fe_span_set_wide_enabled(true)) GTEST_SKIP() << "the processor has no AVX2";
  WideSwitch restore;
  const double off = 0x1p-32;
  struct Line {
    double s, t, ds;
    uint32_t n;
  } lines[] = {
      {100.3, 4.5, 1 + 3 * off, 512},  {97.1, 4.5, 1 + 3 * off, 512},  {108.7, 4.5, 1 + 3 * off, 512},
      {92.25, 4.5, 1 + 3 * off, 512},  {100.3, 4.25, 1 + 3 * off, 512}, {101.6, 4.5, 1 + 3 * off, 512},
      {100.3, 4.75, 1 + 3 * off, 512}, {100.3, 5.5, 1 + 3 * off, 512},  {90.4, 4.5, 1 + 3 * off, 1000},  {2.6, 4.5, 1 - off, 40},
      {560.2, 4.5, 1 - off, 38},       {1.3, 4.5, 0.625, 300},          {300.9, 4.5, -0.8125, 300},
      // At the ends of the first and last rows, whose columns are not
      // widened past the texture.
      {2.6, 0.5, 1 - off, 40},         {560.2, 7.5, 1 - off, 38},       {0.7, 0.75, 1 + off, 64},
      // The first line again, whose columns the next scope must not take.
      {100.3, 4.5, 1 + 3 * off, 512},
  };
  Rgba8Texture tex(600, 9, FE_WRAP_BLACK);
  for (int scope = 0; scope < 2; scope++) {
    std::vector<std::vector<float>> sse;
    for (const Line &l : lines) {
      sse.emplace_back(4 * l.n, -9.0f);
      fe_span_set_wide_enabled(false);
      fe_fragment_vector_texture_ref__sse(&tex.unit, l.n, sse.back().data(), l.s, l.t, l.ds, 0);
    }
    fe_span_set_wide_enabled(true);
    fe_span_column_cache_scope columns;
    for (size_t i = 0; i < std::size(lines); i++) {
      const Line &l = lines[i];
      std::vector<float> wide(4 * l.n, -9.0f);
      fe_fragment_vector_texture_ref__sse(&tex.unit, l.n, wide.data(), l.s, l.t, l.ds, 0);
      ASSERT_EQ(0, std::memcmp(sse[i].data(), wide.data(), 4 * sizeof(float) * l.n))
          << "scope " << scope << " line " << i;
    }
    // The next scope reads other texels at the same addresses.
    for (uint8_t &b : tex.data) b = static_cast<uint8_t>(b * 7 + 3);
  }
}

TEST(SpanTextureAvx2, UnitStepRgbaFLinesGiveTheSseBits) {
  if (!fe_span_set_wide_enabled(true)) GTEST_SKIP() << "the processor has no AVX2";
  WideSwitch restore;
  struct Line {
    double s, t;
  } lines[] = {
      // On texel centres across: the vertical blends.
      {10.5, 3.25}, {0.5, 0.75}, {-7.5, 6.0625}, {3.5, 1.0},
      // On texel centres down: blends along the row, halfway (a pair of a
      // box pass) and elsewhere.
      {4.0, 2.5}, {1.3, 0.5}, {-5.0, 7.5}, {2.9, 3.5},
      // Between centres on both axes.
      {2.3125, 4.7}, {0.9, 2.25}, {-3.4, 6.9}, {7.01, 1.99},
  };
  for (uint8_t wrap : {FE_WRAP_BLACK, FE_WRAP_CLAMP}) {
    FloatTexture tex(FE_FORMAT_RGBA_F, 600, 9, wrap);
    for (const Line &l : lines) {
      for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 64u, 515u, 620u}) {
        std::vector<float> sse(4 * n, -9.0f), wide(4 * n, -9.0f);
        fe_span_set_wide_enabled(false);
        fe_fragment_vector_texture_ref__sse(&tex.unit, n, sse.data(), l.s, l.t, 1, 0);
        fe_span_set_wide_enabled(true);
        fe_fragment_vector_texture_ref__sse(&tex.unit, n, wide.data(), l.s, l.t, 1, 0);
        for (uint32_t k = 0; k < 4 * n; k++)
          ASSERT_EQ(0, std::memcmp(&sse[k], &wide[k], sizeof(float)))
              << "wrap " << int(wrap) << " s " << l.s << " t " << l.t << " n " << n << " value " << k << ": "
              << sse[k] << " against " << wide[k];
      }
    }
  }
}

}  // namespace
