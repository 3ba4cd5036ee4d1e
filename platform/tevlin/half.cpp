/*
 * Converts floats to 16-bit halves and back purely with integer operations on their bit patterns,
 * so the processor's rounding mode plays no part. Going down, special and overflowing magnitudes
 * are sorted out first, then those too small for a normal half, and the sign bit is carried
 * through each case. Going up needs no rounding, since a float can hold each half exactly.
 */
#include "platform/tevlin/half.h"

#include <bit>

namespace tvg {

uint16_t half_from_float(float f) {
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
  const uint32_t abs = bits & 0x7FFFFFFFu;
  if (abs >= 0x7F800000u) {  // infinity or NaN (kept quiet, with its top payload bits)
    if (abs == 0x7F800000u) return sign | 0x7C00;
    return static_cast<uint16_t>(sign | 0x7E00 | ((abs >> 13) & 0x1FF));
  }
  if (abs >= 0x477FF000u) return sign | 0x7C00;  // rounds beyond the largest half
  if (abs < 0x38800000u) {                       // below the smallest normal half
    if (abs < 0x33000000u) return sign;          // below half the smallest subnormal
    const uint32_t exponent = abs >> 23;
    const uint32_t mantissa = (abs & 0x7FFFFFu) | 0x800000u;
    // The result counts units of 2^-24. For 2^-15 the exponent field is 112, the shift 14, and
    // 0x800000 >> 14 gives 0x200.
    const uint32_t shift = 126 - exponent;  // 14 to 24
    uint32_t half = mantissa >> shift;
    const uint32_t rest = mantissa & ((1u << shift) - 1);
    const uint32_t halfway = 1u << (shift - 1);
    if (rest > halfway || (rest == halfway && (half & 1))) half++;
    return static_cast<uint16_t>(sign | half);
  }
  uint32_t half = ((abs >> 13) - (112u << 10));
  const uint32_t rest = abs & 0x1FFFu;
  // A carry out of the mantissa runs into the exponent, which is the right result: 0x3BFF rounded
  // up becomes 0x3C00, or 1.0.
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1))) half++;
  return static_cast<uint16_t>(sign | half);
}

float half_to_float(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
  const uint32_t exponent = (h >> 10) & 0x1Fu;
  uint32_t mantissa = h & 0x3FFu;
  if (exponent == 0x1F) return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
  if (exponent != 0) return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
  if (mantissa == 0) return std::bit_cast<float>(sign);
  // Subnormal: normalise.
  int e = 113;
  // Ends because the mantissa is not zero here. For 0x200 one shift leaves e at 112, which is
  // 2^-15.
  while ((mantissa & 0x400u) == 0) {
    mantissa <<= 1;
    e--;
  }
  return std::bit_cast<float>(sign | (static_cast<uint32_t>(e) << 23) | ((mantissa & 0x3FFu) << 13));
}

}  // namespace tvg
