// Double-precision forms of the Lab working form of the edge-preserving
// filters: CIE Lab of linear BT.709 RGB with the D65 white, alpha carried.
#pragma once

#include <array>
#include <cmath>

#include "tests/filters/processing/sample_area/neighbourhood_reference.h"

namespace lab_reference {

using Lab = std::array<double, 4>;  // L, a, b, alpha

inline double f(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; }
inline double finv(double v) { return v > 6.0 / 29.0 ? v * v * v : (116.0 * v - 16.0) * 27.0 / 24389.0; }

// The pattern's pixel (x, y) (0 outside) in Lab; a clear pixel is black.
inline Lab labAt(const filter_test::Pattern& p, int x, int y) {
  const double a = neighbourhood_test::at(p, x, y, 3);
  double c[3];
  for (int i = 0; i < 3; i++) c[i] = a > 0 ? neighbourhood_test::at(p, x, y, i) / a : 0;
  const double X = (0.4124564 * c[0] + 0.3575761 * c[1] + 0.1804375 * c[2]) / 0.95047;
  const double Y = 0.2126729 * c[0] + 0.7151522 * c[1] + 0.0721750 * c[2];
  const double Z = (0.0193339 * c[0] + 0.1191920 * c[1] + 0.9503041 * c[2]) / 1.08883;
  return {116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z)), a};
}

// Lab back to linear RGB, premultiplied by alpha, component c (3: alpha).
inline double rgbOf(const Lab& lab, double alpha, int c) {
  if (c == 3) return alpha;
  const double fy = (lab[0] + 16) / 116;
  const double X = finv(fy + lab[1] / 500) * 0.95047, Y = finv(fy), Z = finv(fy - lab[2] / 200) * 1.08883;
  const double rgb[3] = {3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z, -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z,
                         0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z};
  return rgb[c] * alpha;
}

inline double distance2(const Lab& a, const Lab& b) {
  return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

}  // namespace lab_reference
