// Linear reads of float texels along one row pair (a line with no vertical
// step, as every sample of a separable pass's line has) give the bits of the
// general loop: the same line read with a vertical step of one fixed-point
// unit, which moves no sample to another row or blend weight, takes the
// general loop.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/cpu/texture_ref.h"
#include "image/engine/format.h"
#include "tests/image/cpu/float_texture.h"

namespace {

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
