// Widget shapes: the path that outlines each widget type, the widget's
// rectangle and centre, moving a widget to a new centre, and the bounds of
// cubic segments and enclosed areas. Coordinates are computed in single
// precision and handed to paths as doubles.

#include <cmath>

#include "uibundle/bundle2.h"
#include "uibundle/filters/bundle_report.h"
#include "uibundle/gen2/bezier_mask.h"

namespace mask = uibundle::gen2::mask;

namespace {

// Keeping points in float makes the sums below round in single precision before they are widened
// for the path.
struct Pt {
  float x, y;
};

// The four bounds of the shape of types 2 to 7, as the record's fields.
struct Box {
  // The pointers lead into the record itself, so a write through them moves the widget, and they
  // are good only while the record lives.
  float *minX, *minY, *maxX, *maxY;
};

// Returns false and leaves box untouched for the types without four stored bounds: the circle, the
// lozenge, the custom outline and unknown values. The record is taken as non-const because
// recentring writes through the result; the other callers cast const away and just read.
bool boxOf(WidgetResolutionData& r, Box* box) {
  switch (r.WidgetType) {
    case 2: *box = {&r.RoundRectangleMinX, &r.RoundRectangleMinY, &r.RoundRectangleMaxX, &r.RoundRectangleMaxY}; break;
    case 3: *box = {&r.RectangleMinX, &r.RectangleMinY, &r.RectangleMaxX, &r.RectangleMaxY}; break;
    case 4: *box = {&r.ScrollCapMinX, &r.ScrollCapMinY, &r.ScrollCapMaxX, &r.ScrollCapMaxY}; break;
    case 5: *box = {&r.PointerMinX, &r.PointerMinY, &r.PointerMaxX, &r.PointerMaxY}; break;
    case 6: *box = {&r.PaneMinX, &r.PaneMinY, &r.PaneMaxX, &r.PaneMaxY}; break;
    case 7: *box = {&r.PoleMinX, &r.PoleMinY, &r.PoleMaxX, &r.PoleMaxY}; break;
    default: return false;
  }
  return true;
}

// Adds to one path; the arcs use the record's approximation constant.
struct Pen {
  // Borrowed: the caller's Ref must outlive the pen.
  DXPath* path;
  float k;
  void move(Pt p) const { DXPathMoveToPoint(path, nullptr, p.x, p.y); }
  void move(double x, double y) const { DXPathMoveToPoint(path, nullptr, x, y); }
  void line(Pt p) const { DXPathAddLineToPoint(path, nullptr, p.x, p.y); }
  void line(double x, double y) const { DXPathAddLineToPoint(path, nullptr, x, y); }
  // One cubic from the current point p to q about c.
  void arc(Pt p, Pt q, Pt c) const {
    // Each handle runs parallel to the other end's spoke, which makes it tangent for a quarter
    // turn; other angles would not come out round. With p (10, 0), q (0, 10), centre (0, 0) and k
    // 0.5, the control points are (10, 5) and (5, 10). The curve starts at the path's current
    // point, so p has to equal it.
    const float cp1x = p.x + k * (q.x - c.x), cp1y = p.y + k * (q.y - c.y);
    const float cp2x = q.x + k * (p.x - c.x), cp2y = q.y + k * (p.y - c.y);
    DXPathAddCurveToPoint(path, nullptr, cp1x, cp1y, cp2x, cp2y, q.x, q.y);
  }
};

// Four quarter arcs, counter-clockwise from the rightmost point and back to it.
void circle(const Pen& pen, Pt c, float r) {
  const Pt e{c.x + r, c.y}, n{c.x, c.y + r}, w{c.x - r, c.y}, s{c.x, c.y - r};
  pen.move(e);
  pen.arc(e, n, c);
  pen.arc(n, w, c);
  pen.arc(w, s, c);
  pen.arc(s, e, c);
}

// Two half circles joined by straight sides. Equal y values select the horizontal form, anything
// else the upright one. The ends are sorted first, so the record may give them in either order;
// two identical points take the horizontal form and yield a plain circle.
void lozenge(const Pen& pen, Pt p1, Pt p2, float r) {
  if (p1.y == p2.y) {
    const Pt R = p2.x > p1.x ? p2 : p1, L = p2.x > p1.x ? p1 : p2;
    // Ends (0, 0) and (20, 0) with r 5 give a (25, 0), b (20, 5), c (0, 5), d (-5, 0), e (0, -5)
    // and f (20, -5), walked counter-clockwise.
    const Pt a{R.x + r, R.y}, b{R.x, R.y + r}, c{L.x, L.y + r}, d{L.x - r, L.y}, e{L.x, L.y - r}, f{R.x, R.y - r};
    pen.move(a);
    pen.arc(a, b, R);
    pen.line(c);
    pen.arc(c, d, L);
    pen.arc(d, e, L);
    pen.line(f);
    pen.arc(f, a, R);
  } else {
    const Pt T = p2.y > p1.y ? p2 : p1, B = p2.y > p1.y ? p1 : p2;
    const Pt a{T.x + r, T.y}, b{T.x, T.y + r}, c{T.x - r, T.y}, d{B.x - r, B.y}, e{B.x, B.y - r}, f{B.x + r, B.y};
    pen.move(a);
    pen.arc(a, b, T);
    pen.arc(b, c, T);
    pen.line(d);
    pen.arc(d, e, B);
    pen.arc(e, f, B);
    pen.line(a);
  }
}

// A box with quarter-circle corners of radius R about the four centres,
// top right first, counter-clockwise.
void roundedBox(const Pen& pen, Pt c1, Pt c2, Pt c3, Pt c4, float R) {
  // The radius is independent of the centres, so the caller decides whether a larger R pushes the
  // sides outwards or the corners inwards.
  const Pt a{c1.x + R, c1.y}, b{c1.x, c1.y + R}, c{c2.x, c2.y + R}, d{c2.x - R, c2.y};
  const Pt e{c3.x - R, c3.y}, f{c3.x, c3.y - R}, g{c4.x, c4.y - R}, h{c4.x + R, c4.y};
  pen.move(a);
  pen.arc(a, b, c1);
  pen.line(c);
  pen.arc(c, d, c2);
  pen.line(e);
  pen.arc(e, f, c3);
  pen.line(g);
  pen.arc(g, h, c4);
  pen.line(a);
}

// A rectangle with a half circle scooped into one side: d 0 cuts the minY side, 1 the minX side, 2
// the maxY side and 3 the maxX side. Any other d leaves a plain rectangle.
void scrollCap(const Pen& pen, float minX, float minY, float maxX, float maxY, float radius, int32_t d) {
  const bool across = d == 0 || d == 2;
  const float span = across ? maxX - minX : maxY - minY;
  // A mismatch is reported but does not stop the drawing, which uses half the span: width 40 with
  // radius 18 is reported and drawn with 20.
  if (std::fabs(radius - span / 2) > 0.001f)
    bundle_report::report(across ? "scroll cap radius %.1f is inconsistent with width %.1f\n"
                                 : "scroll cap radius %.1f is inconsistent with height %.1f\n",
                          static_cast<double>(radius), static_cast<double>(span));
  const float r = span / 2, mx = (minX + maxX) / 2, my = (minY + maxY) / 2;
  const Pt topRight{maxX, maxY}, topLeft{minX, maxY}, bottomLeft{minX, minY}, bottomRight{maxX, minY};
  pen.move(topRight);
  if (d == 2) {
    // The midpoint m lies inside the box, so the two quarter arcs bend inwards, and they end on
    // the corner where the plain side would have ended.
    const Pt c{mx, maxY}, m{mx, maxY - r};
    pen.arc(topRight, m, c);
    pen.arc(m, topLeft, c);
  } else {
    pen.line(topLeft);
  }
  if (d == 1) {
    const Pt c{minX, my}, m{minX + r, my};
    pen.arc(topLeft, m, c);
    pen.arc(m, bottomLeft, c);
  } else {
    pen.line(bottomLeft);
  }
  if (d == 0) {
    const Pt c{mx, minY}, m{mx, minY + r};
    pen.arc(bottomLeft, m, c);
    pen.arc(m, bottomRight, c);
  } else {
    pen.line(bottomRight);
  }
  if (d == 3) {
    const Pt c{maxX, my}, m{maxX - r, my};
    pen.arc(bottomRight, m, c);
    pen.arc(m, topRight, c);
  } else {
    pen.line(topRight);
  }
}

// A box with one side drawn to a sharp tip and the two opposite corners rounded. The tip sits R
// inside the bounds, so a larger f moves it inwards.
void pointer(const Pen& pen, const WidgetResolutionData& r, float f) {
  const float minX = r.PointerMinX, minY = r.PointerMinY, maxX = r.PointerMaxX, maxY = r.PointerMaxY;
  const float R = f * r.PointerRadius, a = r.PointerPointiness / 2;
  // PointerPointiness is the full tip angle in radians, and the cotangent of its half turns half
  // the box's breadth into the distance from tip to shoulder. It must not be zero, as the sine
  // divides. With width 20 and a right angle, dX is 10; for direction 0 with maxY 50 and R 4 the
  // tip is at y 46 and the shoulders at 36.
  const double slope = std::cos(static_cast<double>(a)) / std::sin(static_cast<double>(a));
  const double dX = static_cast<double>((maxX - minX) / 2) * slope, dY = static_cast<double>((maxY - minY) / 2) * slope;
  const float mx = (minX + maxX) / 2, my = (minY + maxY) / 2;
  const Pt c1{maxX - R, maxY - R}, c2{minX + R, maxY - R}, c3{minX + R, minY + R}, c4{maxX - R, minY + R};
  // The tip points to maxY for 0, maxX for 1, minY for 2 and minX for 3. Another value adds
  // nothing to the path, and the drawing method skips empty paths.
  switch (r.PointerDirection) {
    case 0: {
      const Pt a3{minX, minY + R}, b3{minX + R, minY}, a4{maxX - R, minY}, b4{maxX, minY + R};
      pen.move(maxX, (maxY - R) - dX);
      pen.line(mx, maxY - R);
      pen.line(minX, (maxY - R) - dX);
      pen.line(a3);
      pen.arc(a3, b3, c3);
      pen.line(a4);
      pen.arc(a4, b4, c4);
      pen.line(maxX, (maxY - R) - dX);
      break;
    }
    case 1: {
      const Pt a2{minX + R, maxY}, b2{minX, maxY - R}, a3{minX, minY + R}, b3{minX + R, minY};
      pen.move(a2);
      pen.arc(a2, b2, c2);
      pen.line(a3);
      pen.arc(a3, b3, c3);
      pen.line((maxX - R) - dY, minY);
      pen.line(maxX - R, my);
      pen.line((maxX - R) - dY, maxY);
      pen.line(a2);
      break;
    }
    case 2: {
      const Pt a1{maxX, maxY - R}, b1{maxX - R, maxY}, a2{minX + R, maxY}, b2{minX, maxY - R};
      pen.move(a1);
      pen.arc(a1, b1, c1);
      pen.line(a2);
      pen.arc(a2, b2, c2);
      pen.line(minX, (minY + R) + dX);
      pen.line(mx, minY + R);
      pen.line(maxX, (minY + R) + dX);
      pen.line(a1);
      break;
    }
    case 3: {
      const Pt a1{maxX, maxY - R}, b1{maxX - R, maxY}, a4{maxX - R, minY}, b4{maxX, minY + R};
      pen.move(a1);
      pen.arc(a1, b1, c1);
      pen.line((minX + R) + dY, maxY);
      pen.line(minX + R, my);
      pen.line((minX + R) + dY, minY);
      pen.line(a4);
      pen.arc(a4, b4, c4);
      pen.line(a1);
      break;
    }
    default:
      break;
  }
}

}  // namespace

// Turns the closed outlines of one area into subpaths of a single path, so they are filled
// together. An area without outlines gives an empty path, not null.
Ref<DXPath> JXUIBundle2::enclosedAreaPath(const MRObject* area) {
  Ref<DXPath> path = DXPathCreateMutable();
  MRArray* outlines = mask::outlines(area);
  if (!outlines) return path;
  for (MRObject* outline : *outlines) {
    MRArray* splines = mask::splines(outline);
    if (!mask::closed(outline) || !splines || splines->count() == 0) continue;
    bool first = true;
    for (MRObject* item : *splines) {
      mask::Spline s = mask::spline(item);
      // The start point is read from the first spline alone. Each later one continues from the
      // previous end, so the splines have to be stored in order, end to start.
      if (first) DXPathMoveToPoint(path.get(), nullptr, s.pt.x, s.pt.y);
      first = false;
      if (s.straight())
        DXPathAddLineToPoint(path.get(), nullptr, s.pt2.x, s.pt2.y);
      else
        DXPathAddCurveToPoint(path.get(), nullptr, s.cp1.x, s.cp1.y, s.cp2.x, s.cp2.y, s.pt2.x, s.pt2.y);
    }
    DXPathCloseSubpath(path.get());
  }
  return path;
}

// Gives one path per enclosed area for type 8, one path for types 0 to 7, and an empty vector for
// a null record or another type. The factor f acts on types 0, 1, 2, 5 and 6; the rest are drawn
// unscaled.
std::vector<Ref<DXPath>> JXUIBundle2::widgetOutlinePaths(const WidgetResolutionData* record, float f) {
  std::vector<Ref<DXPath>> paths;
  if (!record) return paths;
  const WidgetResolutionData& r = *record;
  if (r.WidgetType == 8) {
    if (MRArray* areas = mask::enclosedAreas(r.customOutlineMask))
      for (MRObject* area : *areas) paths.push_back(enclosedAreaPath(area));
    return paths;
  }
  // Without this test an unknown type would pass through the switch and return one empty path.
  if (r.WidgetType < 0 || r.WidgetType > 7) return paths;
  Ref<DXPath> path = DXPathCreateMutable();
  const Pen pen{path.get(), r.BezierApproximationConstant};
  switch (r.WidgetType) {
    case 0:
      circle(pen, Pt{r.RoundCenterX, r.RoundCenterY}, f * r.RoundRadius);
      break;
    case 1:
      lozenge(pen, Pt{r.LozengePoint1X, r.LozengePoint1Y}, Pt{r.LozengePoint2X, r.LozengePoint2Y},
              f * r.LozengeRadius);
      break;
    case 2: {
      // The corner centres stay where the unscaled radius puts them.
      const float rho = r.RoundRectangleRadius;
      const float minX = r.RoundRectangleMinX, minY = r.RoundRectangleMinY;
      const float maxX = r.RoundRectangleMaxX, maxY = r.RoundRectangleMaxY;
      // With a box from 0 to 100, rho 10 and f 1.5, the right centres stay at 90 while the radius
      // becomes 15, so the side lands at 105. The mask method widens its canvas by this same 5.
      roundedBox(pen, Pt{maxX - rho, maxY - rho}, Pt{minX + rho, maxY - rho}, Pt{minX + rho, minY + rho},
                 Pt{maxX - rho, minY + rho}, f * rho);
      break;
    }
    case 6: {
      // The pane's corner centres move with the radius.
      const float R = f * r.PaneRadius;
      // The same numbers put the right centres at 85 with radius 15, so the pane's side stays at
      // 100 and just the corners get rounder.
      roundedBox(pen, Pt{r.PaneMaxX - R, r.PaneMaxY - R}, Pt{r.PaneMinX + R, r.PaneMaxY - R},
                 Pt{r.PaneMinX + R, r.PaneMinY + R}, Pt{r.PaneMaxX - R, r.PaneMinY + R}, R);
      break;
    }
    case 3:
    case 7: {
      Box box{};
      // The result can go unchecked because boxOf knows both types, and the cast is harmless here
      // since the bounds are merely read.
      boxOf(const_cast<WidgetResolutionData&>(r), &box);
      pen.move(Pt{*box.maxX, *box.maxY});
      pen.line(Pt{*box.minX, *box.maxY});
      pen.line(Pt{*box.minX, *box.minY});
      pen.line(Pt{*box.maxX, *box.minY});
      pen.line(Pt{*box.maxX, *box.maxY});
      break;
    }
    case 4:
      scrollCap(pen, r.ScrollCapMinX, r.ScrollCapMinY, r.ScrollCapMaxX, r.ScrollCapMaxY, r.ScrollCapRadius,
                r.ScrollCapDirection);
      break;
    case 5:
      pointer(pen, r, f);
      break;
  }
  // The shapes already end where they began, but closing gives a stroke a proper join at that
  // point instead of two line ends.
  DXPathCloseSubpath(path.get());
  paths.push_back(path);
  return paths;
}

// Colours, line width and transform are the caller's to set beforehand; mode is a
// DXPathDrawingMode passed as an integer.
void JXUIBundle2::drawResolutionData_outlineToContext_withFill_andRadiusScaleFactor(const WidgetResolutionData* record,
                                                                                   DXContextRef context,
                                                                                   int32_t mode, float f) {
  if (!context) return;
  for (const Ref<DXPath>& path : widgetOutlinePaths(record, f)) {
    // Each path is begun and drawn by itself, so separate areas of a type 8 widget do not affect
    // each other's fill.
    DXContextBeginPath(context);
    DXContextAddPath(context, path.get());
    if (!DXContextIsPathEmpty(context)) DXContextDrawPath(context, static_cast<DXPathDrawingMode>(mode));
  }
}

// Returns the unscaled, unrounded bounds in record coordinates; callers add room for strokes or a
// scaled radius themselves. A null record, or a type 8 one without areas, gives the zero
// rectangle.
DXRect JXUIBundle2::widgetRectangleForResolutionData(const WidgetResolutionData* record) {
  if (!record) return DXRect{};
  WidgetResolutionData& r = const_cast<WidgetResolutionData&>(*record);
  float x0, y0, x1, y1;
  Box box{};
  if (r.WidgetType == 1) {
    const float radius = r.LozengeRadius;
    // Uses the same equality test as the lozenge path, so bounds and drawing agree on the
    // orientation. Ends (20, 0) and (0, 0) with radius 5 give origin (-5, -5) and size 30 by 10.
    if (r.LozengePoint1Y == r.LozengePoint2Y) {
      x0 = std::fmin(r.LozengePoint1X, r.LozengePoint2X);
      x1 = std::fmax(r.LozengePoint1X, r.LozengePoint2X);
      y0 = y1 = r.LozengePoint1Y;
    } else {
      const bool firstLower = r.LozengePoint1Y < r.LozengePoint2Y;
      x0 = firstLower ? r.LozengePoint1X : r.LozengePoint2X;
      y0 = firstLower ? r.LozengePoint1Y : r.LozengePoint2Y;
      x1 = firstLower ? r.LozengePoint2X : r.LozengePoint1X;
      y1 = firstLower ? r.LozengePoint2Y : r.LozengePoint1Y;
    }
    x0 -= radius, y0 -= radius, x1 += radius, y1 += radius;
  } else if (boxOf(r, &box)) {
    x0 = *box.minX, y0 = *box.minY, x1 = *box.maxX, y1 = *box.maxY;
  } else if (r.WidgetType == 8) {
    MRArray* areas = mask::enclosedAreas(r.customOutlineMask);
    if (!areas || areas->count() == 0) return DXRect{};
    bool first = true;
    x0 = y0 = x1 = y1 = 0;
    for (MRObject* area : *areas) {
      const DXRect b = enclosedAreaBounds(area);
      const double far_x = b.origin.x + b.size.width, far_y = b.origin.y + b.size.height;
      // The first area seeds the bounds; starting from the zeros would pull the origin in, turning
      // an area from 50 to 80 into 0 to 80.
      if (first) {
        x0 = static_cast<float>(b.origin.x), y0 = static_cast<float>(b.origin.y);
        x1 = static_cast<float>(far_x), y1 = static_cast<float>(far_y);
        first = false;
        continue;
      }
      if (b.origin.x < x0) x0 = static_cast<float>(b.origin.x);
      if (b.origin.y < y0) y0 = static_cast<float>(b.origin.y);
      if (far_x > x1) x1 = static_cast<float>(far_x);
      if (far_y > y1) y1 = static_cast<float>(far_y);
    }
  } else {
    // The circle, also for any type above 8.
    x0 = r.RoundCenterX - r.RoundRadius, x1 = r.RoundCenterX + r.RoundRadius;
    y0 = r.RoundCenterY - r.RoundRadius, y1 = r.RoundCenterY + r.RoundRadius;
  }
  // The sizes are subtracted in single precision and widened afterwards.
  return DXRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

// Untyped entry to the same calculation: record must point to a WidgetResolutionData or be null.
DXRect JXUIBundle2::buttonRectangleForResolutionData(void* record) {
  return widgetRectangleForResolutionData(static_cast<WidgetResolutionData*>(record));
}

// Takes the stored centre for a circle, the midpoint of the ends for a lozenge and the middle of
// the bounds otherwise. Null and unknown types give (0, 0), which cannot be told from a widget
// centred there.
DXPoint JXUIBundle2::widgetCenterForResolutionData(const WidgetResolutionData* record) {
  if (!record) return DXPoint{0, 0};
  WidgetResolutionData& r = const_cast<WidgetResolutionData&>(*record);
  // The sum is formed in float and just the halving is done in double.
  auto mid = [](float a, float b) { return static_cast<double>(a + b) / 2; };
  Box box{};
  if (r.WidgetType == 0) return DXPoint{r.RoundCenterX, r.RoundCenterY};
  if (r.WidgetType == 1)
    return DXPoint{mid(r.LozengePoint1X, r.LozengePoint2X), mid(r.LozengePoint1Y, r.LozengePoint2Y)};
  if (boxOf(r, &box)) return DXPoint{mid(*box.minX, *box.maxX), mid(*box.minY, *box.maxY)};
  if (r.WidgetType == 8) {
    // A custom outline stores no centre, so the middle of its areas' joint bounds stands for it.
    const DXRect rect = widgetRectangleForResolutionData(record);
    return DXPoint{rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2};
  }
  return DXPoint{0, 0};
}

// Moves the widget by adding one offset to both ends or both sides, which keeps its size up to
// rounding. Types outside 0 to 7 are left unchanged.
void JXUIBundle2::recenterResolutionData_toX_andY(void* record, float x, float y) {
  if (!record) return;
  auto& r = *static_cast<WidgetResolutionData*>(record);
  // Read before any field is written, since the offsets are measured from the old centre. A box
  // from 10 to 30 sent to x 50 has centre 20, so dx is 30 and the box becomes 40 to 60.
  const DXPoint c = widgetCenterForResolutionData(&r);
  const auto dx = static_cast<float>(static_cast<double>(x) - c.x);
  const auto dy = static_cast<float>(static_cast<double>(y) - c.y);
  Box box{};
  if (r.WidgetType == 0) {
    // Assigned rather than shifted, so the centre equals the request exactly, without rounding
    // from dx.
    r.RoundCenterX = x, r.RoundCenterY = y;
  } else if (r.WidgetType == 1) {
    r.LozengePoint1X += dx, r.LozengePoint2X += dx;
    r.LozengePoint1Y += dy, r.LozengePoint2Y += dy;
  } else if (boxOf(r, &box)) {
    *box.minX += dx, *box.maxX += dx;
    *box.minY += dy, *box.maxY += dy;
  }
}

// Joins the extents of the curves themselves, not of their control points, which may lie well
// outside. An area without splines gives the zero rectangle.
DXRect JXUIBundle2::enclosedAreaBounds(const MRObject* area) {
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool first = true;
  if (MRArray* outlines = mask::outlines(area))
    for (MRObject* outline : *outlines) {
      MRArray* splines = mask::splines(outline);
      if (!splines) continue;
      for (MRObject* item : *splines) {
        const mask::Spline s = mask::spline(item);
        float lowX, highX, lowY, highY;
        // The two axes are independent, so each is solved as a cubic in one variable.
        cubicBounds(&lowX, &highX, static_cast<float>(s.pt.x), static_cast<float>(s.cp1.x),
                    static_cast<float>(s.cp2.x), static_cast<float>(s.pt2.x));
        cubicBounds(&lowY, &highY, static_cast<float>(s.pt.y), static_cast<float>(s.cp1.y),
                    static_cast<float>(s.cp2.y), static_cast<float>(s.pt2.y));
        if (first) {
          minX = lowX, maxX = highX, minY = lowY, maxY = highY;
          first = false;
          continue;
        }
        minX = std::fmin(minX, lowX), minY = std::fmin(minY, lowY);
        maxX = std::fmax(maxX, highX), maxY = std::fmax(maxY, highY);
      }
    }
  return DXRect{{minX, minY}, {maxX - minX, maxY - minY}};
}

// Starts from the two end values and widens them by the turning points strictly between the ends.
// For 0, 10, 10, 0 the cubic term a is 0, b is -10 and D is 100; the single root is -10 / -20 =
// 0.5, where the value is 7.5, so the bounds are 0 and 7.5.
void cubicBounds(float* min, float* max, float p0, float p1, float p2, float p3) {
  double low = p0 < p3 ? p0 : p3, high = p0 < p3 ? p3 : p0;
  // A third of the derivative is a*t*t + 2*b*t + (p1 - p0), and D is b*b - a*(p1 - p0) multiplied
  // out.
  const double D = (p2 - p0) * p2 + (p1 - p2) * p1 + (p0 - p1) * p3;
  const double a = 3 * (p1 - p2) + (p3 - p0);
  const double b = p0 - 2 * p1 + p2;
  // A negative D means no real turning point, so the ends are already the bounds.
  if (D >= 0) {
    double roots[2];
    int count = 0;
    // With a zero the quadratic formula would divide by zero; the derivative is then linear with
    // one root. With b zero as well its slope is constant and there is nothing to add.
    if (a != 0) {
      const double s = std::sqrt(D);
      roots[count++] = (s - b) / a;
      roots[count++] = (-b - s) / a;
    } else if (b != 0) {
      roots[count++] = static_cast<double>(p0 - p1) / (2 * b);
    }
    for (int n = 0; n < count; ++n) {
      const double t = roots[n];
      // Written as a negation so that a NaN root is dropped too.
      if (!(t > 0 && t < 1)) continue;
      const double u = 1 - t;
      const double v = (p0 * u + 3 * p1 * t) * u * u + (p3 * t + 3 * p2 * u) * t * t;
      if (v < low)
        low = v;
      else if (v > high)
        high = v;
    }
  }
  // Either pointer may be null when the caller wants one bound.
  if (min) *min = static_cast<float>(low);
  if (max) *max = static_cast<float>(high);
}
