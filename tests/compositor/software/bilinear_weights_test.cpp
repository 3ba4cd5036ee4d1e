// The bilinear mix over its whole weight range: each channel of the
// two-channel lane mix is a floored mix of its own, and the AVX2 row and
// span samplers, which mix on 16-bit channel lanes, give the generic
// sampler's words for every weight and every pair of channel values.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "compositor/software/bilinear_row.h"
#include "compositor/software/pixel_ops.h"
#include "compositor/software/source_over.h"
#include "compositor/software/sw_texture.h"

namespace LV::OGL {
namespace {

// b + floor((a - b) * f / 256), as integers.
uint32_t floored_mix(uint32_t a, uint32_t b, uint32_t f) {
  int const d = int(a) - int(b), p = d * int(f);
  return uint32_t(int(b) + (p >= 0 ? p / 256 : -((-p + 255) / 256)));
}

TEST(BilinearWeights, EachChannelOfTheLaneMixIsItsOwnFlooredMix) {
  // The two channels of a lane (bytes 0 and 2, 1 and 3) take the pairs
  // (x, y) and (y, x), so the low channel's difference has either sign
  // beside every high one; every channel meets every pair and weight.
  unsigned wrong = 0;
  uint32_t first_a = 0, first_b = 0, first_f = 0;
  for (uint32_t f = 0; f <= 256; f++)
    for (uint32_t x = 0; x < 256; x++)
      for (uint32_t y = 0; y < 256; y++) {
        uint32_t const a = x | y << 8 | y << 16 | x << 24, b = y | x << 8 | x << 16 | y << 24;
        uint32_t const m = pixel::mix(a, b, f);
        uint32_t expected = 0;
        for (unsigned shift = 0; shift < 32; shift += 8)
          expected |= floored_mix((a >> shift) & 0xFF, (b >> shift) & 0xFF, f) << shift;
        if (m != expected && wrong++ == 0) first_a = a, first_b = b, first_f = f;
      }
  EXPECT_EQ(wrong, 0u) << std::hex << "first at a " << first_a << " b " << first_b << " f " << std::dec << first_f;
}

// Each channel of the word a bijection of v, so that pairs of values
// reach every pair of channel values in every channel.
uint32_t word(uint32_t v) { return v | (255 - v) << 8 | (v ^ 0x5A) << 16 | ((v * 167) & 0xFF) << 24; }

// The generic sampler's pixel at column coordinate s of the row pair.
uint32_t generic(uint32_t const *row0, uint32_t const *row1, uint32_t fy, int64_t max_s, int64_t s) {
  int64_t const c = s - 32768, cs = std::clamp<int64_t>(c, 0, max_s);
  int64_t const x0 = cs >> 16, x1 = std::clamp<int64_t>(c + 65536, 0, max_s) >> 16;
  uint32_t const fx = uint32_t(cs >> 8) & 255;
  return pixel::mix(pixel::mix(row1[x1], row0[x1], fy), pixel::mix(row1[x0], row0[x0], fy), fx);
}

// Samples n pixels of the row pair (width texels) with the AVX2 row
// sampler and answers how many differ from the generic sampler's.
unsigned row_differences(std::vector<uint32_t> const &row0, std::vector<uint32_t> const &row1, uint32_t fy,
                         int64_t s, int64_t ds, unsigned n) {
  int64_t const max_s = int64_t(row0.size()) * 65536 - 1;
  std::vector<uint32_t> out(n);
  unsigned const k = sw_bilinear_row_bgra8_avx2(reinterpret_cast<uint8_t const *>(row0.data()),
                                                reinterpret_cast<uint8_t const *>(row1.data()), fy, s, ds, max_s, n,
                                                out.data());
  EXPECT_EQ(k, n);
  unsigned wrong = 0;
  for (unsigned i = 0; i < k; i++)
    wrong += out[i] != generic(row0.data(), row1.data(), fy, max_s, s + int64_t(i) * ds);
  return wrong;
}

TEST(BilinearWeights, RowSamplerMatchesTheGenericOneForEveryWeightAndValuePair) {
  if (!sw_has_avx2()) GTEST_SKIP() << "no AVX2";
  // Between the rows: row 0 holds every value, row 1 one value v; on
  // texel centres the horizontal weight is 0 and the pixels are the
  // vertical mixes, for every weight.
  std::vector<uint32_t> ramp(256), level(256);
  for (uint32_t x = 0; x < 256; x++) ramp[x] = word(x);
  unsigned wrong = 0;
  for (uint32_t v = 0; v < 256; v++) {
    std::fill(level.begin(), level.end(), word(v));
    for (uint32_t fy = 0; fy < 256; fy++) wrong += row_differences(ramp, level, fy, 32768, 65536, 256);
  }
  EXPECT_EQ(wrong, 0u) << "between the rows";
  // Along the row: v beside every value on both sides (v, 0, v, 1, …),
  // one row, every horizontal weight; one texel a step (sixteen loaded
  // texels serve eight pixels) and two (gathered).
  std::vector<uint32_t> pairs(512);
  wrong = 0;
  for (uint32_t v = 0; v < 256; v++) {
    for (uint32_t x = 0; x < 256; x++) pairs[2 * x] = word(v), pairs[2 * x + 1] = word(x);
    for (uint32_t fx = 0; fx < 256; fx++) {
      int64_t const s = 32768 + int64_t(fx) * 256;
      wrong += row_differences(pairs, pairs, 0, s, 65536, 511);
      wrong += row_differences(pairs, pairs, 0, s, 2 * 65536, 255);
      wrong += row_differences(pairs, pairs, 0, s + 65536, 2 * 65536, 255);
    }
  }
  EXPECT_EQ(wrong, 0u) << "along the row";
}

TEST(BilinearWeights, RowSamplerMatchesTheGenericOneWithBothWeightsAndClamps) {
  if (!sw_has_avx2()) GTEST_SKIP() << "no AVX2";
  // Texels of every byte value in turn, every third one black or white
  // (the largest differences). A step of a texel and 1/255 of one moves
  // the horizontal weight through all its values; spans start and end
  // beyond the row's edges, where columns clamp.
  constexpr unsigned kW = 600;
  std::vector<uint32_t> row0(kW), row1(kW);
  uint32_t seed = 4242;
  for (unsigned x = 0; x < kW; x++) {
    row0[x] = (seed = seed * 1103515245u + 12345u);
    row1[x] = (seed = seed * 1103515245u + 12345u);
    if (x % 3 == 0) row0[x] = x % 2 ? 0xFFFFFFFFu : 0, row1[x] = x % 2 ? 0 : 0xFFFFFFFFu;
  }
  struct Case {
    char const *name;
    int64_t s, ds;
    unsigned n;
  } const cases[] = {
      {"one texel a step", -3 * 65536, 65536 + 257, 300},
      {"two texels a step, gathered", -5 * 65536 + 1000, 2 * 65536 + 257, 300},
      {"stepping back", int64_t(kW + 4) * 65536, -(65536 + 257), 300},
      {"magnified", -65536, 257, 300},
  };
  for (Case const &c : cases) {
    unsigned wrong = 0;
    for (uint32_t fy = 0; fy < 256; fy++) wrong += row_differences(row0, row1, fy, c.s, c.ds, c.n);
    EXPECT_EQ(wrong, 0u) << c.name;
  }
}

TEST(BilinearWeights, RowSamplerMatchesTheGenericOneOnEveryRowOfADraw) {
  if (!sw_has_avx2()) GTEST_SKIP() << "no AVX2";
  // Rows of a draw sample the same columns of different row pairs, at
  // different vertical weights (0 among them), over spans of changing
  // length: each must give the generic sampler's pixels, whether the
  // columns planned for an earlier row serve it or not. Rows of 8 to 15
  // texels and spans beyond the row's edges clamp; the long span is
  // longer than any kept from row to row.
  struct Case {
    char const *name;
    unsigned width;
    int64_t s, ds;
    unsigned n;
  } const cases[] = {
      {"0.6 of a pixel a texel", 600, 54613, 109226, 154},
      {"row of 8 texels, clamped at both ends", 8, -65536, 65536 / 3, 40},
      {"row of 15 texels, stepping back", 15, 16 * 65536, -(65536 + 999), 24},
      {"magnified past the row's end", 20, -3 * 65536, 5000, 300},
      {"nearly two texels a pixel, long span", 12000, -1000, 131071, 5000},
  };
  uint32_t seed = 777;
  for (Case const &c : cases) {
    std::vector<std::vector<uint32_t>> rows(7, std::vector<uint32_t>(c.width));
    for (auto &row : rows)
      for (uint32_t &t : row) t = (seed = seed * 1103515245u + 12345u);
    unsigned wrong = 0;
    unsigned const lengths[] = {c.n / 2 + 3, c.n, c.n / 2 + 3};
    for (unsigned r = 0; r + 1 < rows.size(); r++) {
      uint32_t const fy = r == 2 ? 0 : r * 47 + 3;
      for (unsigned n : lengths) wrong += row_differences(rows[r], rows[r + 1], fy, c.s, c.ds, n);
    }
    EXPECT_EQ(wrong, 0u) << c.name;
  }
}

TEST(BilinearWeights, SpanSamplerMatchesTheGenericOneForEveryPairOfWeights) {
  if (!sw_has_avx2()) GTEST_SKIP() << "no AVX2";
  // A turned span whose two weights each step by one a pixel; starting
  // the column coordinate k / 256 texel further for k = 0 … 255 makes
  // every pair of weights meet. Spans of 261 pixels end on a partial step.
  constexpr int kW = 280, kH = 6;
  std::vector<uint32_t> texels(size_t(kW) * kH);
  uint32_t seed = 99;
  for (uint32_t &t : texels) t = (seed = seed * 1103515245u + 12345u);
  for (size_t i = 0; i < texels.size(); i += 5) texels[i] = i % 2 ? 0xFFFFFFFFu : 0;
  SWTexture tx;
  tx.data = reinterpret_cast<uint8_t const *>(texels.data());
  tx.rowbytes = kW * 4;
  tx.set_size(kW, kH);
  constexpr unsigned kN = 261;
  constexpr int64_t ds = 65536 + 256, dt = 256;
  unsigned wrong = 0;
  for (int64_t k = 0; k < 256; k++) {
    int64_t const s = 32768 + k * 256 - 2 * 65536, t = 32768 + 65536;
    uint32_t out[kN];
    ASSERT_EQ(sw_bilinear_span_bgra8_avx2(&tx, s, t, ds, dt, kN, out), kN);
    for (unsigned i = 0; i < kN; i++) {
      // The generic sampler's row pair and vertical weight.
      int64_t const c = t + int64_t(i) * dt - 32768, ct = std::clamp<int64_t>(c, 0, tx.max_t);
      uint32_t const *row0 = &texels[size_t(ct >> 16) * kW];
      uint32_t const *row1 = &texels[size_t(std::clamp<int64_t>(c + 65536, 0, tx.max_t) >> 16) * kW];
      wrong += out[i] != generic(row0, row1, uint32_t(ct >> 8) & 255, tx.max_s, s + int64_t(i) * ds);
    }
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace LV::OGL
