#ifndef HELVIN_COMPOSITOR_SOFTWARE_PIXEL_OPS_H
#define HELVIN_COMPOSITOR_SOFTWARE_PIXEL_OPS_H

// Channel arithmetic on 0xAARRGGBB words, two channels at a time in the
// 0x00FF00FF lanes of a word.

#include <cstdint>

namespace LV::OGL::pixel {

inline constexpr uint32_t kLanes = 0x00FF00FFu;

inline uint32_t alpha(uint32_t p) { return p >> 24; }

// Each channel times f / 256, f in 0 to 256.
inline uint32_t scale(uint32_t p, uint32_t f) {
  return ((((p & kLanes) * f) & 0xFF00FF00u) >> 8) | ((((p >> 8) & kLanes) * f) & 0xFF00FF00u);
}

// b + ((a - b) * f >> 8) per channel, f in 0 to 256, with 32-bit
// wraparound in each lane and the lanes masked afterwards.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t f) {
  uint32_t const al = a & kLanes, bl = b & kLanes;
  uint32_t const ah = (a >> 8) & kLanes, bh = (b >> 8) & kLanes;
  uint32_t const lo = (bl + (((al - bl) * f) >> 8)) & kLanes;
  uint32_t const hi = (bh + (((ah - bh) * f) >> 8)) & kLanes;
  return lo | hi << 8;
}

// ((t + 1) * c) >> 8 per channel.
inline uint32_t modulate(uint32_t t, uint32_t c) {
  uint32_t r = 0;
  for (unsigned shift = 0; shift < 32; shift += 8)
    r |= ((((t >> shift) & 0xFF) + 1) * ((c >> shift) & 0xFF) >> 8) << shift;
  return r;
}

// Per channel a + b, saturated at 255.
inline uint32_t add_saturate(uint32_t a, uint32_t b) {
  uint32_t lo = (a & kLanes) + (b & kLanes);
  uint32_t hi = ((a >> 8) & kLanes) + ((b >> 8) & kLanes);
  lo |= ((lo & 0x01000100u) >> 8) * 0xFF;
  hi |= ((hi & 0x01000100u) >> 8) * 0xFF;
  return (lo & kLanes) | (hi & kLanes) << 8;
}

}  // namespace LV::OGL::pixel

#endif
