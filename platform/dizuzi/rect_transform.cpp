/*
 * Tracks the smallest and largest x and y of the transformed corners, since a rotation or a flip
 * can make any corner the outermost one.
 */
#include "platform/dizuzi/rect_transform.h"

#include <cmath>

#include "platform/dizuzi/geometry.h"

extern "C" {

DXRect DXRectApplyAffineTransform(DXRect rect, DXAffineTransform t) {
  if (DXRectIsNull(rect) || DXRectIsInfinite(rect)) return rect;
  DXRect r = DXRectStandardize(rect);
  const double xs[2] = {r.origin.x, r.origin.x + r.size.width};
  const double ys[2] = {r.origin.y, r.origin.y + r.size.height};
  // The first corner replaces all four. A 10 by 20 rectangle at the origin, turned by (x, y) to
  // (-y, x), ends with origin (-20, 0) and size 20 by 10.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (double x : xs) {
    for (double y : ys) {
      DXPoint p = DXPointApplyAffineTransform(DXPoint{x, y}, t);
      x0 = std::fmin(x0, p.x);
      x1 = std::fmax(x1, p.x);
      y0 = std::fmin(y0, p.y);
      y1 = std::fmax(y1, p.y);
    }
  }
  return DXRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

}  // extern "C"
