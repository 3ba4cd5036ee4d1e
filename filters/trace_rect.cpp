/*
 * Bounds a mapped rectangle from its outline alone: two loops pass edge points to the callback,
 * which gathers them in one shared box, so interior points are not sampled.
 */
#include "filters/trace_rect.h"

DXRect traceRect(DXRect destRect, JXTraceFunction trace, double cx, double cy, float radius, float angle) {
  const DXRect r = DXRectIntegral(destRect);
  DXRect bound = DXRectNull;
  const float inverse = 1.0f / radius;
  const double x0 = DXRectGetMinX(r), x1 = DXRectGetMaxX(r), y0 = DXRectGetMinY(r), y1 = DXRectGetMaxY(r);
  // Whole-number bounds let the step of 1 land on x1 itself: 0 to 4 gives five positions. Both
  // loops visit the corners.
  for (double x = x0; x <= x1; x += 1) {
    trace(x, y0, cx, cy, inverse, angle, &bound);
    trace(x, y1, cx, cy, inverse, angle, &bound);
  }
  for (double y = y0; y <= y1; y += 1) {
    trace(x0, y, cx, cy, inverse, angle, &bound);
    trace(x1, y, cx, cy, inverse, angle, &bound);
  }
  return bound;
}

void JXTraceGrow(DXRect* bound, double x, double y) {
  const DXPoint p{x, y};
  if (!DXRectIsNull(*bound) && DXRectContainsPoint(*bound, p)) return;
  *bound = DXRectUnion(*bound, DXRectMake(x, y, 0, 0));
}
