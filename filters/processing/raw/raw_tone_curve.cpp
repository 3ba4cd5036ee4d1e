/*
 * Blends the knot heights and slopes with the identity, then turns each gap between knots into a
 * cubic in x itself, so a reader of the curve needs no knot offset.
 */
#include "filters/processing/raw/raw_tone_curve.h"

namespace raw_tone_curve {

Curve segments(const float slopes[5], const float values[3], float amount) {
  const float b = amount;
  float s[5], y[5];
  // The identity has slope 1 everywhere: a slope of 2 at amount 0.5 becomes 1.5.
  for (int k = 0; k < 5; ++k) s[k] = b * slopes[k] + (1 - b);
  const float identity[3] = {0.1f, 0.2f, 0.5f};
  y[0] = 0;
  for (int k = 0; k < 3; ++k) y[k + 1] = b * values[k] + (1 - b) * identity[k];
  y[4] = 1;

  Curve curve{};
  for (int k = 0; k < 4; ++k) {
    const double w = static_cast<double>(kKnots[k + 1]) - kKnots[k];
    const double d = static_cast<double>(y[k + 1]) - y[k];
    double p3 = 0, p2 = 0, p1 = 0, p0 = y[k];
    if (d != 0) {
      // u(t) = a t^3 + q t^2 + c t with u(0) = 0, u(1) = 1 and the end
      // slopes ms, me; the segment is y_k + d u((x - x_k) / w), expanded.
      const double ms = s[k] * w / d, me = s[k + 1] * w / d;
      const double a = ms + me - 2, c = ms, q = 1 - c - a;
      // Each case expands t with its own numbers: 10x, 10x - 1, (10x - 2) / 3 and 2x - 1. They are
      // written out from the knots, so changing kKnots means deriving these again.
      switch (k) {
        case 0:
          // y[0] is 0, so y[1] equals d here and no constant term is left.
          p3 = 1000 * a * y[1];
          p2 = 100 * q * y[1];
          p1 = 10 * c * y[1];
          p0 = 0;
          break;
        case 1:
          p3 = 1000 * a * d;
          p2 = (-300 * a + 100 * q) * d;
          p1 = (30 * a - 20 * q + 10 * c) * d;
          p0 = y[1] + (q - a - c) * d;
          break;
        case 2:
          p3 = 1000 * a * d / 27;
          p2 = (-200 * a + 100 * q) * d / 9;
          p1 = (40 * a / 9 - 40 * q / 9 + 10 * c / 3) * d;
          p0 = y[2] + (-8 * a / 27 + 4 * q / 9 - 2 * c / 3) * d;
          break;
        default:
          p3 = 8 * a * d;
          p2 = (-12 * a + 4 * q) * d;
          p1 = (6 * a - 4 * q + 2 * c) * d;
          p0 = y[3] + (q - a - c) * d;
          break;
      }
    }
    curve.segments[k] = {static_cast<float>(p3), static_cast<float>(p2), static_cast<float>(p1),
                         static_cast<float>(p0)};
  }
  curve.endSlope = s[4];
  return curve;
}

}  // namespace raw_tone_curve
