/*
 * Computes even cell sizes and snaps points to grid points, which an even size keeps on pixel
 * centres, d/2 being whole.
 */
#include "filters/effects/cells/cell_support.h"

#include <cmath>

namespace cell_support {

float evenCellSize(float radius) { return static_cast<float>(2.0 * std::round(static_cast<double>(radius) * 0.5)); }

DXPoint nw_sample_point(double x, double y, float d) {
  const double s = d;
  return DXPoint{0.5 + s * (std::floor(x / s - 0.5) + 0.5), 0.5 + s * (std::floor(y / s - 0.5) + 0.5)};
}

}  // namespace cell_support
