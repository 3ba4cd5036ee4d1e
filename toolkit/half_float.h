#ifndef HELVIN_TOOLKIT_HALF_FLOAT_H
#define HELVIN_TOOLKIT_HALF_FLOAT_H

// IEEE 754 binary16 values for images and lookup tables with half-float channels.

#include <cstdint>
#include <cstring>

namespace LV {

struct HalfFloat {
  // Truncates the mantissa; values below the smallest normal half become a
  // signed zero, values above the largest finite half become +-65504,
  // infinities stay infinite and every NaN becomes 0x7c01 with its sign.
  // Inline: shape images write one per value.
  static uint16_t from_float(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const auto sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t e = (bits >> 23) & 0xffu;
    const uint32_t m = bits & 0x7fffffu;
    if (e == 255) return sign | (m == 0 ? 0x7c00 : 0x7c01);
    if (e >= 143) return sign | 0x7bff;
    if (e <= 112) return sign;
    return static_cast<uint16_t>(sign | ((e - 112) << 10) | (m >> 13));
  }
};

}  // namespace LV

#endif
