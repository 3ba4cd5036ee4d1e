#include "filters/processing/gaussian_pass_planning.h"

#include <cmath>

namespace gaussian_planning {

double mass(double a, double b, double sigma) {
  const double k = 0.7071067811865476;
  return (0.5 * std::erf(b * k / sigma) + 0.5) - (0.5 * std::erf(a * k / sigma) + 0.5);
}

namespace {

// The masses of the pixels −span … span, each pixel integrated over its
// width; masses below 0.0015 are dropped and the missing tail goes to the
// two outermost surviving taps of each side (three parts to the outermost,
// one to its neighbour). Then the pairs are merged.
NarrowPass plan(float variance, int span, int pairs) {
  const double sigma = std::sqrt(static_cast<double>(variance));
  double m[19] = {};  // m[x + span]
  auto at = [&](int x) -> double& { return m[x + span]; };
  int f = 0;
  bool found = false;
  double sum = 0;
  for (int x = -span; x <= span; x++) {
    double v = mass(x - 0.5, x + 0.5, sigma);
    if (!(v >= 0.0015)) v = 0;  // also drops NaN from a non-finite sigma
    at(x) = v;
    if (v != 0 && !found) f = x, found = true;
    sum += v;
  }
  if (f != 0) {
    const double rest = 1 - sum;
    at(f) += 0.375 * rest;
    at(f + 1) += 0.125 * rest;
    at(-f - 1) += 0.125 * rest;
    at(-f) += 0.375 * rest;
  } else {
    at(0) = 1;
  }
  at(0) /= 2;
  NarrowPass pass;
  pass.weights[0] = at(0) + at(-1);
  pass.centre = at(-1) / pass.weights[0];
  for (int k = 1; k <= pairs; k++) {
    const double w = at(-2 * k) + at(-2 * k - 1);
    if (w < 1e-5) continue;
    pass.weights[k] = w;
    pass.offsets[k - 1] = 2 * k + at(-2 * k - 1) / w;
  }
  pass.halfWidth = 3;
  for (int k = pairs; k >= 2; k--)
    if (pass.weights[k] > 0) {
      pass.halfWidth = 2 * k + 1;
      break;
    }
  return pass;
}

}  // namespace

NarrowPass narrowBlurParameters_v1(float variance) { return plan(variance, 7, 3); }
NarrowPass narrowBlurParametersLarge_v1(float variance) { return plan(variance, 9, 4); }

}  // namespace gaussian_planning
