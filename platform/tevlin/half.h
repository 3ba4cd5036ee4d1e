// IEEE 754 binary16 conversions for pixel data: to half with rounding to
// nearest even (overflow to infinity, subnormals kept), and exactly back.
//
// The toolkit's half floats (toolkit/half_float.h) truncate and clamp for
// their own users, and the platform layer cannot link the toolkit.
#pragma once

#include <cstdint>

namespace tvg {

uint16_t half_from_float(float f);
float half_to_float(uint16_t h);

}  // namespace tvg
