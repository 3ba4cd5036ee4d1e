// Where a top-level particle is born on the emitter's shape, and the
// direction it is sent in before the cell's emission angles apply.
#pragma once

#include <cstdint>

#include "helvin/LVAtom.h"

namespace LV::Render {

struct EmissionShape {
  LVAtom shape;
  LVAtom mode;
  float width, height, depth;
};

// Moves pos (x, y, z) by the shape's placement and sets n (unit direction,
// (1, 0, 0) unless the shape gives one), drawing from the generator s.
void emit_from_shape(const EmissionShape &shape, uint32_t &s, float pos[3], float n[3]);

// The angle polynomials the shapes use, for angles in [-pi, pi].
float emitter_sine(float angle);
float emitter_cosine(float angle);

}  // namespace LV::Render
