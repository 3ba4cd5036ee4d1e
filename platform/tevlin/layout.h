// The memory layout named by a format and a type code.
#pragma once

#include <cstdint>

namespace tvg {

enum class Component : uint8_t { U8, U16, Half, F32 };

// What a stored component holds: a colour channel (0 red to 3 alpha) or the
// luminance (red, green and blue at once).
inline constexpr int8_t kLuminance = 4;

struct Layout {
  uint32_t pixel_bytes = 0;
  uint8_t components = 0;  // stored per pixel; 0 for YCbCr
  int8_t map[4] = {0, 0, 0, 0};
  Component type = Component::U8;
  bool ycbcr = false;
  bool luma_first = false;  // YCbCr byte order Y0 Cb Y1 Cr
  bool luminance = false;   // the format stores a luminance

  // The map is the identity over four float components.
  bool rgba_float() const {
    return !ycbcr && components == 4 && type == Component::F32 && map[0] == 0 && map[1] == 1 &&
           map[2] == 2 && map[3] == 3;
  }
};

// False for a pair that names no layout.
bool describe_layout(uint32_t format, uint32_t type, Layout *layout);

}  // namespace tvg
