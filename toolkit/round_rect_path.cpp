/*
 * Builds the outline from four quarter arcs, one per corner, and falls back to a plain rectangle.
 */
#include "toolkit/round_rect_path.h"

#include <cmath>

void LV_DXContextAddRoundRect(DXContextRef context, double r, DXRect rect) {
  // The negated test sends a NaN radius here too.
  if (!(r > 0)) {
    DXContextAddRect(context, rect);
    return;
  }
  constexpr double kPi = 3.14159265358979323846;
  const double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
  // The last arc ends at this same point.
  DXContextMoveToPoint(context, x + r, y);
  DXContextAddArc(context, x + w - r, y + r, r, 3 * kPi / 2, 0, false);
  DXContextAddArc(context, x + w - r, y + h - r, r, 0, kPi / 2, false);
  DXContextAddArc(context, x + r, y + h - r, r, kPi / 2, kPi, false);
  DXContextAddArc(context, x + r, y + r, r, kPi, 3 * kPi / 2, false);
  DXContextClosePath(context);
}
