#ifndef HELVIN_COMPOSITOR_PREPARE_MULTIPLY_GRADIENT_H
#define HELVIN_COMPOSITOR_PREPARE_MULTIPLY_GRADIENT_H

// The record a multiplyGradient layer filter folds into the layer's
// drawing state: a linear ramp from colour 0 at point 0 to colour 1 at
// point 1 (layer space) that multiplies what the layer draws. The layer
// node's Gstate points at it as its colour gradient; the prepared layer
// owns it (the frame's arena).

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"

namespace LV::OGL {

struct MultiplyGradient {
  LVTransform3D inverse;  // device space back to layer space
  uint32_t color0 = 0;    // gstate colour layout (alpha the top byte)
  uint32_t color1 = 0;
  DXPoint point0{};
  DXPoint delta{};        // point 1 - point 0
  // 256 / (dx^2 + dy^2): the ramp position of a point p, in 1/256 steps,
  // is scale x ((p - point0) . delta). 0 for coincident points, whose
  // ramp shows colour 1 everywhere (both colours are colour 1 then).
  double scale = 0;
};

}  // namespace LV::OGL

#endif
