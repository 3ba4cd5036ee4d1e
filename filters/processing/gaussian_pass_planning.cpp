#include "filters/processing/gaussian_pass_planning.h"

#include <cmath>
#include <initializer_list>

namespace gaussian_planning {

double mass(double a, double b, double sigma) {
  const double k = 0.7071067811865476;
  return (0.5 * std::erf(b * k / sigma) + 0.5) - (0.5 * std::erf(a * k / sigma) + 0.5);
}

double normalDistribution(double x, double variance) {
  return std::exp(-x * x / (2 * variance)) / std::sqrt(2 * M_PI * variance);
}

namespace {

// The half-width of a narrow pass: that of its outermost pair with weight.
int halfWidthOf(const NarrowPass& pass, int pairs) {
  for (int k = pairs; k >= 2; k--)
    if (pass.weights[k] > 0) return 2 * k + 1;
  return 3;
}

// The masses of the pixels −span … span, each pixel integrated over its
// width; masses below the cut-off are dropped and the missing tail goes to
// the two outermost surviving taps of each side (three parts to the
// outermost, one to its neighbour). Then the pairs are merged.
NarrowPass plan(float variance, int span, int pairs, double cutoff) {
  const double sigma = std::sqrt(static_cast<double>(variance));
  double m[19] = {};  // m[x + span]
  auto at = [&](int x) -> double& { return m[x + span]; };
  int f = 0;
  bool found = false;
  double sum = 0;
  for (int x = -span; x <= span; x++) {
    double v = mass(x - 0.5, x + 0.5, sigma);
    if (!(v >= cutoff)) v = 0;  // also drops NaN from a non-finite sigma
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
  pass.halfWidth = halfWidthOf(pass, pairs);
  return pass;
}

// The source pixel centres i + ½ on one side of an output centre that lies
// between two source pixels, each with its share of the mass over a window
// as wide as the reduction factor; the missing tail goes to the outermost
// taps in the given parts. Then the pairs after the centre are merged.
ReductionPass reduce(double sigma, int factor, int taps, std::initializer_list<double> tailParts) {
  double t[13] = {};
  double sum = 0;
  for (int i = 0; i < taps; i++) {
    const double x = i + 0.5;
    t[i] = mass(x - factor / 2.0, x + factor / 2.0, sigma) / factor;
    sum += t[i];
  }
  const double rest = 0.5 - sum;
  int i = taps - 1;
  for (double part : tailParts) t[i--] += part * rest;
  ReductionPass pass;
  pass.weights[0] = 2 * t[0];
  for (int k = 1; 2 * k < taps; k++) {
    const double w = t[2 * k - 1] + t[2 * k];
    pass.weights[k] = w;
    pass.offsets[k - 1] = 2 * k - 0.5 + t[2 * k] / w;
  }
  return pass;
}

}  // namespace

ReductionPass downsampleBlurParameters_v1(double sigma) { return reduce(sigma, 2, 7, {0.75, 0.25}); }
ReductionPass downsampleBlurParametersLarge_v1(double sigma) { return reduce(sigma, 4, 13, {0.625, 0.25, 0.125}); }

NarrowPass narrowBlurParameters_v1(float variance, double cutoff) { return plan(variance, 7, 3, cutoff); }

NarrowPass narrowBlurParameters(float variance) {
  const double v = static_cast<double>(variance);
  double m[15];  // m[x + 7]
  double sum = 0;
  for (int x = -7; x <= 7; x++) sum += m[x + 7] = normalDistribution(x, v);
  for (double& d : m) d /= sum;
  auto at = [&](int x) { return m[x + 7]; };
  NarrowPass pass;
  const double centre = at(0) / 2;
  pass.weights[0] = centre + at(-1);
  pass.centre = at(-1) / pass.weights[0];
  for (int k = 1; k <= 3; k++) {
    const double w = at(-2 * k) + at(-2 * k - 1);
    if (w < 1e-5) continue;
    pass.weights[k] = w;
    pass.offsets[k - 1] = 2 * k + at(-2 * k - 1) / w;
  }
  pass.halfWidth = halfWidthOf(pass, 3);
  return pass;
}

ReductionPass downsampleBlurParameters(double variance) {
  double t[7];  // t[i] at the pixel centre −(i + ½)
  double sum = 0;
  for (int i = 0; i < 7; i++) sum += t[i] = normalDistribution(i + 0.5, variance);
  for (double& d : t) d *= 0.5 / sum;
  ReductionPass pass;
  pass.weights[0] = 2 * t[0];
  for (int k = 1; k <= 3; k++) {
    const double w = t[2 * k - 1] + t[2 * k];
    pass.weights[k] = w;
    pass.offsets[k - 1] = 2 * k - 0.5 + t[2 * k] / w;
  }
  return pass;
}
NarrowPass narrowBlurParametersLarge_v1(float variance, double cutoff) { return plan(variance, 9, 4, cutoff); }

}  // namespace gaussian_planning
