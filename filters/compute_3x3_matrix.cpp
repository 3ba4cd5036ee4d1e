/*
 * Finds the projective map that takes a quadrilateral back to the unit square, as nine floats
 * stored column by column.
 */
#include "filters/compute_3x3_matrix.h"

// Corners 0 to 3 go to (0, 0), (1, 0), (1, 1) and (0, 1). For a point, u = (m[0]x + m[3]y + m[6])
// / (m[2]x + m[5]y + m[8]).
void JXCompute3x3Matrix(float m[9], double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                        double y3) {
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  double a, b, c, d, g, h;
  if (sx == 0 && sy == 0) {
    // A parallelogram: the map is affine.
    a = x1 - x0, b = y1 - y0, c = x2 - x1, d = y2 - y1, g = 0, h = 0;
  } else {
    const double den = (x1 - x2) * (y3 - y2) - (y1 - y2) * (x3 - x2);
    g = ((y3 - y2) * sx - (x3 - x2) * sy) / den;
    h = ((x1 - x2) * sy - (y1 - y2) * sx) / den;
    a = x1 - x0 + g * x1;
    b = y1 - y0 + g * y1;
    c = x3 - x0 + h * x3;
    d = y3 - y0 + h * y3;
  }
  // The adjugate of the square-to-plane map.
  m[0] = static_cast<float>(d - h * y0);
  // The determinant is not divided out, as a common scale cancels in that quotient.
  m[1] = static_cast<float>(g * y0 - b);
  m[2] = static_cast<float>(b * h - g * d);
  m[3] = static_cast<float>(h * x0 - c);
  m[4] = static_cast<float>(a - g * x0);
  m[5] = static_cast<float>(g * c - h * a);
  m[6] = static_cast<float>(c * y0 - d * x0);
  m[7] = static_cast<float>(x0 * b - a * y0);
  m[8] = static_cast<float>(a * d - b * c);
}
