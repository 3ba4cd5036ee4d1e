// The linear RGB colour space of the RAW pipeline: the Adobe RGB (1998)
// primaries with a linear tone curve, adapted to D50, made once per process
// from an ICC profile held in the program.
#pragma once

#include <array>
#include <cstdint>

#include "platform/dizuzi/color_space.h"

namespace raw_color {

// The 528 bytes of the ICC version 2.1 profile.
const std::array<uint8_t, 528>& linearAdobeRGBProfile();

}  // namespace raw_color

// The shared space, or null when it cannot be made (tried again on the
// next call). The caller does not own it. Two threads racing for the first
// call both receive the object that was published first.
DXColorSpace* CreateLinearAdobeRGB();
