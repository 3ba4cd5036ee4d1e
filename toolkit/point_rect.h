#ifndef HELVIN_TOOLKIT_POINT_RECT_H
#define HELVIN_TOOLKIT_POINT_RECT_H

// Internal corner, bounding-box and rounded-rectangle helpers beside the
// exported point and rectangle mapping functions.

#include <cmath>
#include <cstddef>

#include "helvin/LVPointRect.h"

// The factor that turns a homogeneous w into a multiplier for x, y and z:
// w itself near 1 (NaN included), 1/w in front of the eye, +infinity at or
// behind it.
inline double LVProjectionFactor(double w) {
  if (!(std::fabs(w - 1.0) >= 1e-6)) return w;
  if (w > 0.0) return 1.0 / w;
  return INFINITY;
}

extern "C" {

// (x, y), (x + w, y), (x + w, y + h), (x, y + h); the size is not standardised.
void LV_DXRectToCornerPoints(const DXRect *r, DXPoint corners[4]);

// The bounding box of count (at least 1) points; DXRectInfinite when an
// infinite or NaN coordinate took part.
void LV_DXPointArrayToRect(DXRect *out, size_t count, const DXPoint *points);

// Hit test of a rounded rectangle, half-open on the far edges; a point on a
// corner arc is inside.
bool LV_DXRoundRectContainsPoint(const DXRect *r, const DXPoint *p, double radius);

}  // extern "C"

#endif
