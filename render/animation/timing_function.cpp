// Solving cubic timing curves for one coordinate.

#include "render/animation/timing_function.h"

#include <cmath>

namespace {

// One coordinate of the curve: c(s) = ((a·s + b)·s + c)·s.
struct Cubic {
  double a, b, c;

  Cubic(double p1, double p2) {
    c = 3 * p1;
    b = 3 * (p2 - p1) - c;
    a = 1 - c - b;
  }
  double at(double s) const { return ((a * s + b) * s + c) * s; }
  double slope(double s) const { return (3 * a * s + 2 * b) * s + c; }
};

// The parameter s at which `in` takes the value v, then `out` at s.
double solve(const Cubic &in, const Cubic &out, double v, double epsilon) {
  double s = v;
  for (int evaluation = 1;; ++evaluation) {
    const double e = in.at(s) - v;
    if (std::fabs(e) < epsilon) return out.at(s);
    if (evaluation == 8) break;
    const double slope = in.slope(s);
    if (std::fabs(slope) < 1e-6) break;
    s -= e / slope;
  }
  if (v < 0) return out.at(0);
  if (v > 1) return out.at(1);

  double low = 0;
  double high = 1;
  s = v;
  while (low < high) {
    const double x = in.at(s);
    if (std::fabs(x - v) < epsilon) break;
    if (x < v) {
      low = s;
    } else {
      high = s;
    }
    const double next = low + (high - low) / 2;
    // Once the interval is two neighbouring doubles the midpoint is one of
    // them and the search cannot move: stop there (a very small epsilon
    // would otherwise never be met).
    if (next == s) break;
    s = next;
  }
  return out.at(s);
}

}  // namespace

extern "C" {

double LVMediaTimingFunctionSolve(double x1, double y1, double x2, double y2, double x, double epsilon) {
  return solve(Cubic(x1, x2), Cubic(y1, y2), x, epsilon);
}

double LVMediaTimingFunctionInvert(double x1, double y1, double x2, double y2, double y, double epsilon) {
  return solve(Cubic(y1, y2), Cubic(x1, x2), y, epsilon);
}

}  // extern "C"
