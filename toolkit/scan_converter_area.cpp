// The area between a curve's parabola and a vertical line within a row.

#include "toolkit/scan_converter_area.h"

#include <cmath>
#include <utility>

namespace LV::ScanConverter {

// In double precision, in heights measured from ya.
double area_left_of(const Curve &c, double ya, double yb, double s) {
  const double a = c.a;
  const double b = 2 * a * ya + double(c.b);
  const double k = (a * ya + double(c.b)) * ya + double(c.c);
  const double h = yb - ya;
  double cuts[4];
  int n = 0;
  cuts[n++] = 0;
  // Roots of a u^2 + b u + (k - s) = 0 inside (0, h), in ascending order.
  const double k0 = k - s;
  if (std::fabs(a) < 1e-12) {
    if (b != 0) {
      const double u = -k0 / b;
      if (u > 0 && u < h) cuts[n++] = u;
    }
  } else {
    const double disc = b * b - 4 * a * k0;
    if (disc > 0) {
      const double q = -0.5 * (b + (b < 0 ? -1 : 1) * std::sqrt(disc));
      double r0 = q / a, r1 = q != 0 ? k0 / q : NAN;
      if (r1 < r0) std::swap(r0, r1);
      if (r0 > 0 && r0 < h) cuts[n++] = r0;
      if (r1 > 0 && r1 < h) cuts[n++] = r1;
    }
  }
  cuts[n++] = h;
  double area = 0;
  for (int i = 0; i + 1 < n; i++) {
    const double p = cuts[i], q = cuts[i + 1];
    if (!(q > p)) continue;
    const double mid = (p + q) * 0.5;
    if (!((a * mid + b) * mid + k < s)) continue;
    area += (s - k) * (q - p) - a * (q - p) * (q * q + q * p + p * p) / 3 - b * (q - p) * (q + p) / 2;
  }
  return area;
}

}  // namespace LV::ScanConverter
