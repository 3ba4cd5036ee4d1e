#ifndef HELVIN_TOOLKIT_HALF_FLOAT_H
#define HELVIN_TOOLKIT_HALF_FLOAT_H

// IEEE 754 binary16 values for images and lookup tables with half-float channels.

#include <cstdint>

namespace LV {

struct HalfFloat {
  // Truncates the mantissa; values below the smallest normal half become a
  // signed zero, values above the largest finite half become +-65504,
  // infinities stay infinite and every NaN becomes 0x7c01 with its sign.
  static uint16_t from_float(float f);
};

}  // namespace LV

#endif
