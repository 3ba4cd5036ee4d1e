/*
 * Solves the derivative of one cubic coordinate for its real roots and keeps those inside the
 * curve, smaller first, restating the second for the part left after the first cut.
 */
#include "toolkit/scan_converter_math.h"

#include <utility>

namespace LV::ScanConverter {

namespace {

bool in_cut_range(double t) { return t >= 1e-10 && t <= 0.9999999999; }

}  // namespace

int cubic_turns(const double v[4], double cuts[2]) {
  // Roots of the derivative A t^2 + 2B t + C with C = v1 - v0.
  const double A = (v[3] - v[0]) + 3 * (v[1] - v[2]);
  const double B = v[0] - 2 * v[1] + v[2];
  double t1, t2;
  int roots;
  if (A == 0) {
    // When B is 0 too, this is infinite or NaN, and in_cut_range refuses both.
    t1 = (v[0] - v[1]) / (2 * B);
    t2 = 0;
    roots = 1;
  } else {
    const double D = v[1] * v[1] + v[2] * v[2] - v[0] * v[2] - v[1] * v[2] - v[1] * v[3] +
                     v[0] * v[3];
    if (D < 0) return 0;
    const double q = std::sqrt(D);
    t1 = (-B + q) / A;
    t2 = (-B - q) / A;
    if (t2 < t1) std::swap(t1, t2);
    roots = 2;
  }
  int n = 0;
  bool cut = false;
  if (in_cut_range(t1)) {
    cuts[n++] = t1;
    cut = true;
  }
  if (roots == 2) {
    // Turns at 0.25 and 0.75 give cuts 0.25 and 0.5 / 0.75 = 0.667.
    const double t = cut ? (t2 - t1) / (1 - t1) : t2;
    if (in_cut_range(t)) cuts[n++] = t;
  }
  return n;
}

}  // namespace LV::ScanConverter
