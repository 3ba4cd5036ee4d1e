// What the cell filters share: the even cell size of the dot and crystal
// grids, the grid point of a cell, and the kernel text that reads the
// shared noise image at a whole cell index.
#pragma once

#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

// Declares vec4 OUT, the noise texel of the integral cell index IDX (a
// vec2 expression), wrapped into the noise image (sampler noise) so that any
// index reads inside it.
#define HV_CELL_NOISE(IDX, OUT)                                                 \
  "  vec2 " OUT "_i = " IDX ";\n"                                               \
  "  " OUT "_i = " OUT "_i - samplerSize(noise) * floor(" OUT "_i / samplerSize(noise));\n" \
  "  " OUT "_i = clamp(floor(" OUT "_i), vec2(0.0), samplerSize(noise) - vec2(1.0));\n"     \
  "  vec4 " OUT " = sample(noise, samplerTransform(noise, samplerOrigin(noise) + " OUT "_i + vec2(0.5)));\n"

namespace cell_support {

// The cell size of a radius: 2 × (R / 2 rounded, halves away from zero),
// in double, narrowed to float: an even whole number (20 for 20, 6 for 5,
// 2 for 1, 0 below 1).
float evenCellSize(float radius);

// The grid point of the cell (size d, cells at whole multiples of d) that
// holds (x − d/2, y − d/2), half a pixel off the cell's centre.
DXPoint nw_sample_point(double x, double y, float d);

}  // namespace cell_support
