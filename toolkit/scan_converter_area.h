#ifndef HELVIN_TOOLKIT_SCAN_CONVERTER_AREA_H
#define HELVIN_TOOLKIT_SCAN_CONVERTER_AREA_H

// Exact areas of a pixel's part lying to the right of a curve's piece
// within one row: shared by the coverage mask's row sweeps.

#include <cstdint>

#include "toolkit/scan_converter_path.h"

namespace LV::ScanConverter {

// The share of pixel [x, x + 1) lying to the right of the straight piece
// from min_x to max_x (either way round): the exact area formula.
inline float right_share(float x, float min_x, float max_x, float inverse_width) {
  const float fx1 = x + 1;
  const float l = x > min_x ? x : min_x;
  const float rr = fx1 < max_x ? fx1 : max_x;
  return (fx1 - rr) + (rr - l) * ((rr + l) * 0.5f - min_x) * inverse_width;
}

// The integral over [ya, yb] of max(s - x(y), 0) for the curve's parabola:
// the area of the row's part left of x = s that lies right of the curve.
// A pixel's share right of the curve is the difference of two of these,
// at its sides, over the height.
double area_left_of(const Curve &c, double ya, double yb, double s);

// area_left_of for one piece of a curve and many s: the parabola moved to
// heights from ya once, each s then one square root and no division.
class RowArea {
 public:
  void set(const Curve &c, double ya, double yb);
  // The same as area_left_of(c, ya, yb, s).
  double left_of(double s) const;
  // left_of(s) for s at or right of the whole piece: the integral of
  // s - x over the piece.
  double left_of_all(double s) const { return h_ * (s - k_ - h_ * (0.5 * b_ + h_ * (a_ * (1.0 / 3)))); }
  double height() const { return h_; }

 private:
  // x = (a u + b) u + k for u = y - ya in [0, h].
  double a_, b_, k_, h_, inverse_2a_;
};

}  // namespace LV::ScanConverter

#endif
