// Linear reads of float texels along one row pair (a line with no vertical
// step, as every sample of a separable pass's line has) give the bits of the
// general loop: the same line read with a vertical step of one fixed-point
// unit, which moves no sample to another row or blend weight, takes the
// general loop.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "image/cpu/texture_ref.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"

namespace {

// Random values of both signs and every size, with infinities, NaNs,
// negative zeros and subnormals among them, so that any change in the
// order of the operations or in which operand a NaN comes from shows.
struct FloatTexture {
  std::vector<float> data;
  fe_bitmap_struct bitmap{};
  fe_fragment_texture_unit unit{};
  FloatTexture(uint32_t format, uint32_t w, uint32_t h, uint8_t wrap) {
    const uint32_t channels = format == FE_FORMAT_RGBA_F ? 4 : 1;
    const uint32_t rowfloats = w * channels + 8;  // padded rows
    data.resize(static_cast<size_t>(rowfloats) * h);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    const float special[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e-41f, 3e38f};
    for (float &f : data) f = rng() % 97 == 0 ? special[rng() % std::size(special)] : std::ldexp(value(rng), rng() % 9);
    const int64_t rowbytes = int64_t{4} * rowfloats;
    fe_bitmap_init_with_data(&bitmap, data.data(), rowbytes, rowbytes * h, w, h, 1, format);
    unit.bitmap = &bitmap;
    unit.wrap = wrap;
    unit.filter = FE_FILTER_LINEAR;
    unit.target = FE_TARGET_RECT;
    unit.border[0] = 0.25f, unit.border[3] = 0.5f;
    unit.width = static_cast<float>(w), unit.height = static_cast<float>(h), unit.depth = 1;
  }
};

TEST(SpanTextureRows, FloatLinesAlongARowGiveTheGeneralLoopsBits) {
  const double off = 0x1p-32;  // one unit of the fetch's fixed point
  // Rows whose position is a whole number of 2^-24 texels, so that up to
  // 255 steps of one unit leave the row and its weight as they are.
  struct Line {
    double s, t, ds;
  } lines[] = {
      // Steps a few units off one, as a pass's interpolated coordinates give.
      {2.3125, 4.5, 1 + 240 * off},
      {5.71, 4.3125, 1 - 240 * off},
      {0.9, 2.75, 1 - off},
      {-3.4, 7.0625, 1 + off},
      {1.13, 3.5, 1 + 3 * off},
      // Other steps, forwards and backwards, and from outside the texture.
      {4.2, 5.5, 0.625},
      {590.3, 1.75, -0.8125},
      {3.3, 2.25, 2.375},
      {-20.6, 6.5, 1 + 3 * off},
  };
  for (uint32_t format : {uint32_t{FE_FORMAT_RGBA_F}, uint32_t{FE_FORMAT_INTEN_F}}) {
    for (uint8_t wrap : {FE_WRAP_BLACK, FE_WRAP_CLAMP}) {
      FloatTexture tex(format, 600, 9, wrap);
      for (const Line &l : lines) {
        for (uint32_t n : {1u, 2u, 3u, 7u, 64u, 200u}) {
          std::vector<float> row(4 * n, -9.0f), general(4 * n, -9.0f);
          fe_fragment_vector_texture_ref__sse(&tex.unit, n, row.data(), l.s, l.t, l.ds, 0);
          fe_fragment_vector_texture_ref__sse(&tex.unit, n, general.data(), l.s, l.t, l.ds, off);
          for (uint32_t k = 0; k < 4 * n; k++)
            ASSERT_EQ(0, std::memcmp(&row[k], &general[k], sizeof(float)))
                << fe_format_name(format) << " wrap " << int(wrap) << " s " << l.s << " t " << l.t << " ds "
                << l.ds << " n " << n << " value " << k << ": " << row[k] << " against " << general[k];
        }
      }
    }
  }
}

}  // namespace
