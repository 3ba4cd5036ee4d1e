// YCbCr 4:2:2 rows: BT.601 coefficients with video levels.

#include <cmath>

#include "platform/tevlin/rows.h"

namespace tvg {

namespace {

// The weights add up to 1, so greys carry no chroma: equal red, green and blue give a luma of the
// same value and differences of zero, apart from rounding.
constexpr float kKr = 0.299f, kKb = 0.114f, kKg = 1.0f - kKr - kKb;

// Byte offsets of Y0, Cb, Y1 and Cr within a pair.
struct Offsets {
  int y0, cb, y1, cr;
};
constexpr Offsets kChromaFirst = {1, 0, 3, 2};  // Cb Y0 Cr Y1
constexpr Offsets kLumaFirst = {0, 1, 2, 3};    // Y0 Cb Y1 Cr

// With Cb and Cr at 128, Y 235 gives 219 / 219 = 1, white, and Y 16 gives black. Green is
// recovered from the luma equation, hence the division by kKg.
void to_rgb(int y, int cb, int cr, float *c) {
  const float luma = static_cast<float>(y - 16) / 219.0f;
  const float u = static_cast<float>(cb - 128) / 224.0f;
  const float v = static_cast<float>(cr - 128) / 224.0f;
  c[0] = clamp_unit(luma + 2.0f * (1.0f - kKr) * v);
  c[1] = clamp_unit(luma - (2.0f * (1.0f - kKb) * kKb / kKg) * u -
                    (2.0f * (1.0f - kKr) * kKr / kKg) * v);
  c[2] = clamp_unit(luma + 2.0f * (1.0f - kKb) * u);
  c[3] = 1.0f;
}

// Bounds the value before the cast, which is undefined for a float that does not fit the byte.
uint8_t level(float v) {
  float r = std::floor(v + 0.5f);
  return static_cast<uint8_t>(r < 0.0f ? 0.0f : (r > 255.0f ? 255.0f : r));
}

// Differences are scaled to -0.5 to 0.5. Pure blue has y = 0.114 and u = 0.886 / 1.772 = 0.5, so
// Cb becomes 128 + 112 = 240.
void from_rgb(const float *c, float *y, float *u, float *v) {
  const float r = clamp_unit(c[0]), g = clamp_unit(c[1]), b = clamp_unit(c[2]);
  *y = kKr * r + kKg * g + kKb * b;
  *u = (b - *y) / (2.0f * (1.0f - kKb));
  *v = (r - *y) / (2.0f * (1.0f - kKr));
}

}  // namespace

void unpack_ycbcr(const Layout &l, const uint8_t *p, float *c, uint32_t n, uint32_t x0,
                  uint32_t row_width) {
  const Offsets o = l.luma_first ? kLumaFirst : kChromaFirst;
  // Steps by whole pairs from p, which is why x0 must be even.
  for (uint32_t i = 0; i < n; i += 2, p += 4, c += 8) {
    // In a row of width 5 starting at x0 = 0, i = 4 gives 5 >= 5. Cr is not read then, as only two
    // bytes of the pair belong to the row; in both byte orders those are Y0 and Cb.
    const bool half_pair = x0 + i + 1 >= row_width;  // the last pixel of an odd row
    const int cr = half_pair ? 128 : p[o.cr];
    to_rgb(p[o.y0], p[o.cb], cr, c);
    // A run may also stop inside a pair, where c has no room for a second colour.
    if (!half_pair && i + 1 < n) to_rgb(p[o.y1], p[o.cb], cr, c + 4);
  }
}

void pack_ycbcr(const Layout &l, const float *c, uint8_t *p, uint32_t n, uint32_t x0,
                uint32_t row_width) {
  const Offsets o = l.luma_first ? kLumaFirst : kChromaFirst;
  for (uint32_t i = 0; i < n; i += 2, p += 4, c += 8) {
    const bool half_pair = x0 + i + 1 >= row_width;
    float y0, u0, v0;
    from_rgb(c, &y0, &u0, &v0);
    p[o.y0] = level(16.0f + 219.0f * y0);
    if (half_pair || i + 1 >= n) {
      p[o.cb] = level(128.0f + 224.0f * u0);
      continue;
    }
    float y1, u1, v1;
    from_rgb(c + 4, &y1, &u1, &v1);
    p[o.y1] = level(16.0f + 219.0f * y1);
    p[o.cb] = level(128.0f + 224.0f * 0.5f * (u0 + u1));
    p[o.cr] = level(128.0f + 224.0f * 0.5f * (v0 + v1));
  }
}

}  // namespace tvg
