// 4:2:2 video texels in ITU-R BT.601 video range, 15-bit fixed point.

#include "compositor/software/sw_texture.h"

namespace LV::OGL {

namespace {

inline uint32_t clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : uint32_t(v)); }

uint32_t ycbcr(int32_t y, int32_t cb, int32_t cr) {
  // Shared by the three channels. With cb and cr at 128 only this term is left: luma 16 gives 0,
  // and 235 gives 219 * 38155 >> 15 = 255.
  int32_t const c = (y - 16) * 38155;
  uint32_t const r = clamp255((c + 52299 * (cr - 128)) >> 15);
  uint32_t const g = clamp255((c - 12836 * (cb - 128) - 26638 * (cr - 128)) >> 15);
  uint32_t const b = clamp255((c + 66101 * (cb - 128)) >> 15);
  return 0xFF000000u | r << 16 | g << 8 | b;
}

}  // namespace

uint32_t LOAD_CbYCrY8(uint8_t const *pair, bool second) {
  return ycbcr(pair[second ? 3 : 1], pair[0], pair[2]);
}

// Here luma is at bytes 0 and 2, the reverse of LOAD_CbYCrY8; both texels share one cb and one cr.
uint32_t LOAD_YCbYCr8(uint8_t const *pair, bool second) {
  return ycbcr(pair[second ? 2 : 0], pair[1], pair[3]);
}

}  // namespace LV::OGL
