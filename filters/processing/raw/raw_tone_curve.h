// The output tone curve of the RAW gamut mapping: a piecewise cubic
// through (0, 0), (0.1, y1), (0.2, y2), (0.5, y3) and (1, 1) with given
// slopes at the five knots, blended with the identity.
#pragma once

#include <array>

namespace raw_tone_curve {

// The knots' x.
inline constexpr float kKnots[5] = {0.0f, 0.1f, 0.2f, 0.5f, 1.0f};

struct Curve {
  // Segment k, on [kKnots[k], kKnots[k + 1]]: y = p3 x^3 + p2 x^2 + p1 x + p0,
  // stored as (p3, p2, p1, p0), each rounded to single precision.
  std::array<std::array<float, 4>, 4> segments;
  // The blended slope at x = 1.
  float endSlope;
};

// slopes: S0 ... S4 at the five knots; values: Y1 ... Y3; amount: the blend
// with the identity (1 the curve, 0 the identity). A segment of zero
// height is the constant of its start, so it gives no NaN.
Curve segments(const float slopes[5], const float values[3], float amount);

}  // namespace raw_tone_curve
