/*
 * Turns a float into half-float bits by lowering the exponent's bias by 112 (127 - 15): 1.0 has
 * exponent 127 and becomes 15 << 10, 0x3c00.
 */
#include "toolkit/half_float.h"

#include <cstring>

namespace LV {

uint16_t HalfFloat::from_float(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
  const uint32_t e = (bits >> 23) & 0xffu;
  const uint32_t m = bits & 0x7fffffu;

  if (e == 255) return sign | (m == 0 ? 0x7c00 : 0x7c01);
  if (e >= 143) return sign | 0x7bff;
  if (e <= 112) return sign;
  return static_cast<uint16_t>(sign | ((e - 112) << 10) | (m >> 13));
}

}  // namespace LV
