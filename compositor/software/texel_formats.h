#ifndef HELVIN_COMPOSITOR_SOFTWARE_TEXEL_FORMATS_H
#define HELVIN_COMPOSITOR_SOFTWARE_TEXEL_FORMATS_H

// Texel loaders of the render formats the software samplers read: each
// turns the texel at a column of a row into a 0xAARRGGBB word.

#include <bit>
#include <cstdint>
#include <cstring>

#include "compositor/software/sw_texture.h"

namespace LV::OGL::texel {

inline uint32_t load32(uint8_t const *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Bytes a, r, g, b in memory order.
inline uint32_t from_argb_bytes(uint8_t const *p) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(load32(p));
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// Bytes b, g, r, a in memory order (the little-endian word).
inline uint32_t from_bgra_bytes(uint8_t const *p) {
  if constexpr (std::endian::native == std::endian::little) return load32(p);
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// A 5-bit channel widened to 8 bits by copying its top bits into the low ones.
inline uint32_t widen5(uint32_t v) { return (v << 3) | (v >> 2); }

// A 16-bit word with red in bits 10 to 14, green 5 to 9, blue 0 to 4.
inline uint32_t from_rgb555(uint32_t w) {
  return 0xFF000000u | widen5((w >> 10) & 31) << 16 | widen5((w >> 5) & 31) << 8 | widen5(w & 31);
}

struct ARGB8 {
  static constexpr unsigned kBytes = 4;
  static uint32_t load(uint8_t const *row, int64_t x) { return from_argb_bytes(row + x * 4); }
};
struct BGRA8 {
  static constexpr unsigned kBytes = 4;
  static uint32_t load(uint8_t const *row, int64_t x) { return from_bgra_bytes(row + x * 4); }
};
struct XRGB8 {
  static constexpr unsigned kBytes = 4;
  static uint32_t load(uint8_t const *row, int64_t x) { return from_argb_bytes(row + x * 4) | 0xFF000000u; }
};
struct BGRX8 {
  static constexpr unsigned kBytes = 4;
  static uint32_t load(uint8_t const *row, int64_t x) { return from_bgra_bytes(row + x * 4) | 0xFF000000u; }
};
struct RGB5 {
  static constexpr unsigned kBytes = 2;
  static uint32_t load(uint8_t const *row, int64_t x) {
    uint8_t const *p = row + x * 2;
    return from_rgb555(uint32_t(p[0]) << 8 | p[1]);
  }
};
struct BGR5 {
  static constexpr unsigned kBytes = 2;
  static uint32_t load(uint8_t const *row, int64_t x) {
    uint8_t const *p = row + x * 2;
    return from_rgb555(uint32_t(p[1]) << 8 | p[0]);
  }
};
// The two 4:2:2 formats find a texel's pair from its column, so that rows
// of any alignment are read only inside themselves.
struct CbYCrY8 {
  static constexpr unsigned kBytes = 2;
  static uint32_t load(uint8_t const *row, int64_t x) { return LOAD_CbYCrY8(row + (x & ~int64_t(1)) * 2, x & 1); }
};
struct YCbYCr8 {
  static constexpr unsigned kBytes = 2;
  static uint32_t load(uint8_t const *row, int64_t x) { return LOAD_YCbYCr8(row + (x & ~int64_t(1)) * 2, x & 1); }
};
struct S8 {
  static constexpr unsigned kBytes = 1;
  static uint32_t load(uint8_t const *row, int64_t x) { return uint32_t(row[x]) << 24; }
};
struct A8 {
  static constexpr unsigned kBytes = 1;
  static uint32_t load(uint8_t const *row, int64_t x) { return uint32_t(row[x]) * 0x01010101u; }
};

}  // namespace LV::OGL::texel

#endif
