// The particle random generator: a 32-bit linear congruential sequence,
// each draw a float in [0, 1]. Every cell and level of one emitter draws
// from the one state, so results depend on the order of draws.
#pragma once

#include <cstdint>

namespace LV::Render {

inline float emitter_draw(uint32_t &s) {
  s = s * 214013u + 2531011u;
  return float(s >> 16) * 1.5259022e-5f;
}

// A draw centred on 0 over the range; no draw for a range of 0.
inline float emitter_centred(uint32_t &s, float range) {
  if (range == 0) return 0;
  return (emitter_draw(s) - 0.5f) * range;
}

}  // namespace LV::Render
