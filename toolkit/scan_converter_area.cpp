// The area between a curve's parabola and a vertical line within a row.

#include "toolkit/scan_converter_area.h"

#include <algorithm>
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

void RowArea::set(const Curve &c, double ya, double yb) {
  a_ = c.a;
  b_ = 2 * a_ * ya + double(c.b);
  k_ = (a_ * ya + double(c.b)) * ya + double(c.c);
  h_ = yb - ya;
  inverse_2a_ = std::fabs(a_) < 1e-12 ? 0 : 0.5 / a_;
}

double RowArea::left_of(double s) const {
  const double a = a_, b = b_, k0 = k_ - s, h = h_;
  // The integral of s - x from 0 to u.
  auto integral = [&](double u) { return -u * (k0 + u * (0.5 * b + u * (a * (1.0 / 3)))); };
  if (inverse_2a_ == 0) {
    // Straight: s - x = -(b u + k0), positive before or after its root.
    if (b == 0) return k0 < 0 ? integral(h) : 0;
    const double u = std::clamp(-k0 / b, 0.0, h);
    return b > 0 ? integral(u) : integral(h) - integral(u);
  }
  const double disc = b * b - 4 * a * k0;
  // Without roots s - x keeps the sign of -a over the whole row.
  if (!(disc > 0)) return a > 0 ? 0 : integral(h);
  const double root = std::sqrt(disc);
  double r0 = (-b - root) * inverse_2a_, r1 = (-b + root) * inverse_2a_;
  if (r1 < r0) std::swap(r0, r1);
  if (a > 0) {
    // s - x is positive between the roots.
    const double lo = r0 > 0 ? r0 : 0, hi = r1 < h ? r1 : h;
    return hi > lo ? integral(hi) - integral(lo) : 0;
  }
  // And outside them where the parabola opens to the left.
  double area = 0;
  if (r0 > 0) area += integral(r0 < h ? r0 : h);
  if (r1 < h) area += integral(h) - integral(r1 > 0 ? r1 : 0);
  return area;
}

}  // namespace LV::ScanConverter
