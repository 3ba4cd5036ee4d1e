// Paths: building, copying, comparing, bounding boxes and containment.

#include "platform/dizuzi/path.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dizuzi/geometry.h"

// Records outlines as a flat list of move, line, curve and close elements and answers geometric
// questions about them. Rectangles, ellipses and arcs are broken down into those elements, and
// points are transformed before they are stored. The fields start_ and open_ follow the current
// subpath, and the adding functions use them so that a line, curve or close is stored only after a
// move has opened its subpath. Functions that create immutable paths fill them first and clear
// mutable_ last, because additions are refused from then on. Bounding boxes are computed from the
// stored curves, while containment works on curves flattened into lines.
MR_DEFINE_CLASS(DXPath, MRObject)

namespace {

constexpr double kPi = 3.14159265358979323846;

DXPoint apply(const DXAffineTransform *m, double x, double y) {
  if (!m) return DXPoint{x, y};
  return DXPointApplyAffineTransform(DXPoint{x, y}, *m);
}

bool writable(DXPathRef path) { return path && path->mutable_; }

// Stores points as given, so callers must have applied the transform already. Element e starts
// zeroed, which leaves unused point slots at (0, 0). Neither start_ nor open_ is updated here.
void push(DXPath *path, DXPathElementType type, const DXPoint *points, size_t count) {
  DXPath::Element e{};
  e.type = type;
  for (size_t i = 0; i < count; ++i) e.points[i] = points[i];
  path->elements_.push_back(e);
}

// Starts a subpath at p when none is open (a line or curve may begin a path).
void ensure_open(DXPath *path, DXPoint p) {
  if (path->open_) return;
  push(path, kDXPathElementMoveToPoint, &p, 1);
  path->start_ = p;
  path->open_ = true;
}

// Number of valid entries in Element::points. Comparison and bounding boxes rely on it to skip the
// unused slots; a close has none.
size_t point_count(DXPathElementType type) {
  switch (type) {
    case kDXPathElementMoveToPoint:
    case kDXPathElementAddLineToPoint:
      return 1;
    case kDXPathElementAddQuadCurveToPoint:
      return 2;
    case kDXPathElementAddCurveToPoint:
      return 3;
    default:
      return 0;
  }
}

// Adds cubic pieces of at most a quarter turn for the arc of the unit
// circle scaled by the radius around (x, y), through m.
void add_arc_curves(DXPath *path, const DXAffineTransform *m, double x, double y, double r, double start,
                    double sweep) {
  // The small subtraction keeps rounding from adding a piece: a full turn divided by a quarter
  // turn may come out just above 4, and still gives 4 pieces rather than 5.
  const int pieces = std::max(1, int(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  const double step = sweep / pieces;
  // Handle length at which a cubic follows the arc closely. For a quarter turn k is about 0.5523,
  // so on the unit circle from angle 0 the control points are (1, 0.5523) and (0.5523, 1).
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = start;
  for (int i = 0; i < pieces; ++i) {
    const double b = a + step;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const DXPoint points[3] = {apply(m, x + r * (ca - k * sa), y + r * (sa + k * ca)),
                               apply(m, x + r * (cb + k * sb), y + r * (sb - k * cb)),
                               apply(m, x + r * cb, y + r * sb)};
    push(path, kDXPathElementAddCurveToPoint, points, 3);
    a = b;
  }
}

// Calls fn(x0, y0, x1, y1) for each line of the flattened path, closing
// every subpath.
template <class Fn>
void flatten(DXPathRef path, Fn fn) {
  DXPoint current{0, 0}, start{0, 0};
  bool open = false;
  // Emits the closing line unless the subpath already ends where it began. Afterwards current
  // equals start, so a close followed by a move or by the end of the path does not emit that line
  // twice.
  auto close = [&] {
    if (open && (current.x != start.x || current.y != start.y)) fn(current, start);
    current = start;
  };
  for (const DXPath::Element &e : path->elements_) {
    switch (e.type) {
      case kDXPathElementMoveToPoint:
        close();
        current = start = e.points[0];
        open = true;
        break;
      case kDXPathElementAddLineToPoint:
        fn(current, e.points[0]);
        current = e.points[0];
        break;
      case kDXPathElementAddQuadCurveToPoint: {
        const DXPoint p0 = current, p1 = e.points[0], p2 = e.points[1];
        // A fixed 32 lines per curve whatever its size, so the error of the flattened outline
        // grows with the curve.
        constexpr int kSteps = 32;
        for (int i = 1; i <= kSteps; ++i) {
          const double t = double(i) / kSteps, u = 1 - t;
          const DXPoint q{u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y};
          fn(current, q);
          current = q;
        }
        current = p2;
        break;
      }
      case kDXPathElementAddCurveToPoint: {
        const DXPoint p0 = current, p1 = e.points[0], p2 = e.points[1], p3 = e.points[2];
        constexpr int kSteps = 32;
        for (int i = 1; i <= kSteps; ++i) {
          const double t = double(i) / kSteps, u = 1 - t;
          const DXPoint q{u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                          u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
          fn(current, q);
          current = q;
        }
        current = p3;
        break;
      }
      case kDXPathElementCloseSubpath:
        close();
        break;
    }
  }
  close();
}

// The parameters in (0, 1) where the derivative of one coordinate of a
// cubic with these control values is 0.
int cubic_extrema(double a, double b, double c, double d, double out[2]) {
  // Derivative / 3: (b - a)(1-t)^2 + 2(c - b)(1-t)t + (d - c)t^2.
  const double p = b - a, q = c - b, r = d - c;
  const double A = p - 2 * q + r, B = 2 * (q - p), C = p;
  int n = 0;
  auto keep = [&](double t) {
    if (t > 0 && t < 1) out[n++] = t;
  };
  // With A practically 0 the derivative is linear and dividing by 2 * A would fail. If B is tiny
  // as well, the derivative is treated as constant and there is no extreme to report.
  if (std::fabs(A) < 1e-12) {
    if (std::fabs(B) > 1e-12) keep(-C / B);
    return n;
  }
  const double disc = B * B - 4 * A * C;
  // The derivative never reaches 0, so this coordinate runs one way and its end points bound it.
  if (disc < 0) return 0;
  const double s = std::sqrt(disc);
  keep((-B + s) / (2 * A));
  keep((-B - s) / (2 * A));
  return n;
}

double cubic_at(double a, double b, double c, double d, double t) {
  const double u = 1 - t;
  return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

}  // namespace

// Compares elements in order and coordinates exactly, without tolerance. Mutability is ignored, so
// a mutable path equals its immutable copy; the same outline started from another corner is not
// equal.
bool DXPath::isEqual(const MRObject *other) const {
  if (this == other) return true;
  auto *path = dynamic_cast<const DXPath *>(other);
  if (!path || path->elements_.size() != elements_.size()) return false;
  for (size_t i = 0; i < elements_.size(); ++i) {
    const Element &a = elements_[i], &b = path->elements_[i];
    if (a.type != b.type) return false;
    for (size_t k = 0; k < point_count(a.type); ++k)
      if (a.points[k].x != b.points[k].x || a.points[k].y != b.points[k].y) return false;
  }
  return true;
}

// Equal paths have equally many elements, so this agrees with isEqual. Different paths of the same
// length collide, and adding to a path changes its hash.
uintptr_t DXPath::hash() const { return elements_.size(); }

Ref<DXPath> DXPathCreateMutable() { return MRMake<DXPath>(); }

Ref<DXPath> DXPathCreateMutableCopy(DXPathRef path) {
  if (!path) return nullptr;
  Ref<DXPath> copy = MRMake<DXPath>();
  copy->elements_ = path->elements_;
  // The subpath state goes along with the elements, so a line added to the copy continues the open
  // subpath instead of starting a new one.
  copy->start_ = path->start_;
  copy->open_ = path->open_;
  return copy;
}

Ref<DXPath> DXPathCreateCopy(DXPathRef path) {
  if (!path) return nullptr;
  // An immutable path is handed back itself, since the adding functions will not change it.
  if (!path->mutable_) return Ref<DXPath>(path);
  Ref<DXPath> copy = DXPathCreateMutableCopy(path);
  copy->mutable_ = false;
  return copy;
}

Ref<DXPath> DXPathCreateCopyByTransformingPath(DXPathRef path, const DXAffineTransform *transform) {
  if (!path) return nullptr;
  Ref<DXPath> copy = MRMake<DXPath>();
  // Must come before mutable_ is cleared; afterwards the call would add nothing.
  DXPathAddPath(copy.get(), transform, path);
  copy->mutable_ = false;
  return copy;
}

Ref<DXPath> DXPathCreateWithRect(DXRect rect, const DXAffineTransform *transform) {
  Ref<DXPath> path = MRMake<DXPath>();
  DXPathAddRect(path.get(), transform, rect);
  path->mutable_ = false;
  return path;
}

Ref<DXPath> DXPathCreateWithEllipseInRect(DXRect rect, const DXAffineTransform *transform) {
  Ref<DXPath> path = MRMake<DXPath>();
  DXPathAddEllipseInRect(path.get(), transform, rect);
  path->mutable_ = false;
  return path;
}

void DXPathMoveToPoint(DXMutablePathRef path, const DXAffineTransform *m, double x, double y) {
  if (!writable(path)) return;
  const DXPoint p = apply(m, x, y);
  // A move right after a move replaces it.
  if (!path->elements_.empty() && path->elements_.back().type == kDXPathElementMoveToPoint) {
    path->elements_.back().points[0] = p;
  } else {
    push(path, kDXPathElementMoveToPoint, &p, 1);
  }
  path->start_ = p;
  path->open_ = true;
}

void DXPathAddLineToPoint(DXMutablePathRef path, const DXAffineTransform *m, double x, double y) {
  if (!writable(path)) return;
  const DXPoint p = apply(m, x, y);
  // With no open subpath the point becomes a move and no line is stored, since there is nothing to
  // draw from.
  if (!path->open_) {
    ensure_open(path, p);
    return;
  }
  push(path, kDXPathElementAddLineToPoint, &p, 1);
}

void DXPathAddQuadCurveToPoint(DXMutablePathRef path, const DXAffineTransform *m, double cpx, double cpy, double x,
                               double y) {
  if (!writable(path)) return;
  const DXPoint points[2] = {apply(m, cpx, cpy), apply(m, x, y)};
  // With no open subpath the curve starts at its first control point, not at its end point.
  ensure_open(path, points[0]);
  push(path, kDXPathElementAddQuadCurveToPoint, points, 2);
}

void DXPathAddCurveToPoint(DXMutablePathRef path, const DXAffineTransform *m, double cp1x, double cp1y,
                           double cp2x, double cp2y, double x, double y) {
  if (!writable(path)) return;
  const DXPoint points[3] = {apply(m, cp1x, cp1y), apply(m, cp2x, cp2y), apply(m, x, y)};
  ensure_open(path, points[0]);
  push(path, kDXPathElementAddCurveToPoint, points, 3);
}

void DXPathCloseSubpath(DXMutablePathRef path) {
  // A second close in a row does nothing. start_ is kept, because DXPathGetCurrentPoint reports it
  // after a close.
  if (!writable(path) || !path->open_) return;
  push(path, kDXPathElementCloseSubpath, nullptr, 0);
  path->open_ = false;
}

// Each corner is transformed on its own, so under a rotation the result is a turned rectangle and
// not its bounding box. The five elements stored have the layout DXPathIsRect looks for.
void DXPathAddRect(DXMutablePathRef path, const DXAffineTransform *m, DXRect rect) {
  if (!writable(path)) return;
  const DXRect r = DXRectStandardize(rect);
  const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
  DXPathMoveToPoint(path, m, x0, y0);
  DXPathAddLineToPoint(path, m, x1, y0);
  DXPathAddLineToPoint(path, m, x1, y1);
  DXPathAddLineToPoint(path, m, x0, y1);
  DXPathCloseSubpath(path);
}

void DXPathAddRects(DXMutablePathRef path, const DXAffineTransform *m, const DXRect *rects, size_t count) {
  // A null array adds nothing; otherwise each rectangle becomes a closed subpath of its own.
  for (size_t i = 0; rects && i < count; ++i) DXPathAddRect(path, m, rects[i]);
}

// Starts a new subpath and leaves it open; a single point stores just a move.
void DXPathAddLines(DXMutablePathRef path, const DXAffineTransform *m, const DXPoint *points, size_t count) {
  if (!writable(path) || !points || count == 0) return;
  DXPathMoveToPoint(path, m, points[0].x, points[0].y);
  for (size_t i = 1; i < count; ++i) DXPathAddLineToPoint(path, m, points[i].x, points[i].y);
}

void DXPathAddEllipseInRect(DXMutablePathRef path, const DXAffineTransform *m, DXRect rect) {
  if (!writable(path)) return;
  const DXRect r = DXRectStandardize(rect);
  const double cx = r.origin.x + r.size.width / 2, cy = r.origin.y + r.size.height / 2;
  const double rx = r.size.width / 2, ry = r.size.height / 2;
  // The unit circle's four quarter curves, scaled into the rectangle.
  const DXAffineTransform fit = DXAffineTransformMake(rx, 0, 0, ry, cx, cy);
  const DXAffineTransform t = m ? DXAffineTransformConcat(fit, *m) : fit;
  DXPathMoveToPoint(path, &t, 1, 0);
  add_arc_curves(path, &t, 0, 0, 1, 0, 2 * kPi);
  DXPathCloseSubpath(path);
}

void DXPathAddArc(DXMutablePathRef path, const DXAffineTransform *m, double x, double y, double radius,
                  double start, double end, bool clockwise) {
  // Non-finite angles add nothing, not even the joining line.
  if (!writable(path) || !std::isfinite(start) || !std::isfinite(end)) return;
  double sweep = end - start;
  // Makes the sweep follow the asked direction, at most one full turn. fmod keeps the sign of its
  // argument: counter-clockwise from 0 to -pi/2 becomes -pi/2 + 2 pi = 3 pi/2, and clockwise from
  // 0 to pi/2 becomes -3 pi/2. A counter-clockwise sweep of 5 pi is cut to 2 pi.
  if (clockwise) {
    if (sweep > 0) sweep = std::fmod(sweep, 2 * kPi) - 2 * kPi;
    sweep = std::max(sweep, -2 * kPi);
  } else {
    if (sweep < 0) sweep = std::fmod(sweep, 2 * kPi) + 2 * kPi;
    sweep = std::min(sweep, 2 * kPi);
  }
  const DXPoint first = apply(m, x + radius * std::cos(start), y + radius * std::sin(start));
  if (path->open_) {
    // Pushed directly because first has already gone through m; DXPathAddLineToPoint would apply
    // the transform a second time.
    push(path, kDXPathElementAddLineToPoint, &first, 1);
  } else {
    ensure_open(path, first);
  }
  // A zero sweep or radius leaves just the joining line or the opening move.
  if (sweep != 0 && radius != 0) add_arc_curves(path, m, x, y, radius, start, sweep);
}

void DXPathAddPath(DXMutablePathRef path, const DXAffineTransform *m, DXPathRef other) {
  if (!writable(path) || !other) return;
  // Replays a copy, because adding a path to itself would otherwise grow the vector being iterated
  // and invalidate the loop.
  const std::vector<DXPath::Element> elements = other->elements_;  // other may be path
  for (const DXPath::Element &e : elements) {
    switch (e.type) {
      case kDXPathElementMoveToPoint:
        DXPathMoveToPoint(path, m, e.points[0].x, e.points[0].y);
        break;
      case kDXPathElementAddLineToPoint:
        DXPathAddLineToPoint(path, m, e.points[0].x, e.points[0].y);
        break;
      case kDXPathElementAddQuadCurveToPoint:
        DXPathAddQuadCurveToPoint(path, m, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y);
        break;
      case kDXPathElementAddCurveToPoint:
        DXPathAddCurveToPoint(path, m, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                              e.points[2].y);
        break;
      case kDXPathElementCloseSubpath:
        DXPathCloseSubpath(path);
        break;
    }
  }
}

bool DXPathIsEmpty(DXPathRef path) { return !path || path->elements_.empty(); }

bool DXPathEqualToPath(DXPathRef a, DXPathRef b) {
  if (a == b) return true;
  return a && b && a->isEqual(b);
}

DXPoint DXPathGetCurrentPoint(DXPathRef path) {
  if (!path || path->elements_.empty()) return DXPoint{0, 0};
  const DXPath::Element &e = path->elements_.back();
  // A close stores no points, and closing leaves the pen at the subpath's start.
  if (e.type == kDXPathElementCloseSubpath) return path->start_;
  return e.points[point_count(e.type) - 1];
}

bool DXPathIsRect(DXPathRef path, DXRect *rect) {
  if (!path) return false;
  const auto &e = path->elements_;
  if (e.size() != 5 && e.size() != 4) return false;
  if (e[0].type != kDXPathElementMoveToPoint) return false;
  DXPoint p[4];
  p[0] = e[0].points[0];
  for (size_t i = 1; i < 4; ++i) {
    if (e[i].type != kDXPathElementAddLineToPoint) return false;
    p[i] = e[i].points[0];
  }
  if (e.size() == 5 && e[4].type != kDXPathElementCloseSubpath) return false;
  // The four corners may run either way round, with the first side horizontal or vertical.
  // Coordinates must match exactly, so a slight rotation is enough to fail.
  const bool horizontal_first = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
  const bool vertical_first = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
  if (!horizontal_first && !vertical_first) return false;
  if (rect) {
    // p[0] and p[2] are opposite corners, so their minimum and absolute differences give the
    // rectangle whichever corner came first.
    const double x0 = std::min(p[0].x, p[2].x), y0 = std::min(p[0].y, p[2].y);
    *rect = DXRect{{x0, y0}, {std::fabs(p[2].x - p[0].x), std::fabs(p[2].y - p[0].y)}};
  }
  return true;
}

DXRect DXPathGetBoundingBox(DXPathRef path) {
  if (DXPathIsEmpty(path)) return DXRectNull;
  // Starting inside out lets the first point set all four sides. The adding functions never store
  // a close without a move before it, so a path they built has at least one point.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const DXPath::Element &e : path->elements_) {
    for (size_t k = 0; k < point_count(e.type); ++k) {
      x0 = std::min(x0, e.points[k].x);
      y0 = std::min(y0, e.points[k].y);
      x1 = std::max(x1, e.points[k].x);
      y1 = std::max(y1, e.points[k].y);
    }
  }
  return DXRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

// Adds end points plus the places where x or y turns back, so the box can be smaller than that of
// DXPathGetBoundingBox. A curve with y values 0, 1, 1, 0 reaches only 0.75 here, against 1 there.
DXRect DXPathGetPathBoundingBox(DXPathRef path) {
  if (DXPathIsEmpty(path)) return DXRectNull;
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  auto add = [&](DXPoint p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  };
  DXPoint current{0, 0};
  for (const DXPath::Element &e : path->elements_) {
    switch (e.type) {
      case kDXPathElementMoveToPoint:
      case kDXPathElementAddLineToPoint:
        add(e.points[0]);
        current = e.points[0];
        break;
      case kDXPathElementAddQuadCurveToPoint: {
        // As the cubic with the same curve.
        const DXPoint c1{current.x + 2.0 / 3 * (e.points[0].x - current.x),
                         current.y + 2.0 / 3 * (e.points[0].y - current.y)};
        const DXPoint c2{e.points[1].x + 2.0 / 3 * (e.points[0].x - e.points[1].x),
                         e.points[1].y + 2.0 / 3 * (e.points[0].y - e.points[1].y)};
        const DXPoint p[4] = {current, c1, c2, e.points[1]};
        double t[2];
        for (int n = cubic_extrema(p[0].x, p[1].x, p[2].x, p[3].x, t), i = 0; i < n; ++i)
          add(DXPoint{cubic_at(p[0].x, p[1].x, p[2].x, p[3].x, t[i]), cubic_at(p[0].y, p[1].y, p[2].y, p[3].y, t[i])});
        for (int n = cubic_extrema(p[0].y, p[1].y, p[2].y, p[3].y, t), i = 0; i < n; ++i)
          add(DXPoint{cubic_at(p[0].x, p[1].x, p[2].x, p[3].x, t[i]), cubic_at(p[0].y, p[1].y, p[2].y, p[3].y, t[i])});
        add(e.points[1]);
        current = e.points[1];
        break;
      }
      case kDXPathElementAddCurveToPoint: {
        const DXPoint p[4] = {current, e.points[0], e.points[1], e.points[2]};
        double t[2];
        for (int n = cubic_extrema(p[0].x, p[1].x, p[2].x, p[3].x, t), i = 0; i < n; ++i)
          add(DXPoint{cubic_at(p[0].x, p[1].x, p[2].x, p[3].x, t[i]), cubic_at(p[0].y, p[1].y, p[2].y, p[3].y, t[i])});
        for (int n = cubic_extrema(p[0].y, p[1].y, p[2].y, p[3].y, t), i = 0; i < n; ++i)
          add(DXPoint{cubic_at(p[0].x, p[1].x, p[2].x, p[3].x, t[i]), cubic_at(p[0].y, p[1].y, p[2].y, p[3].y, t[i])});
        add(e.points[2]);
        current = e.points[2];
        break;
      }
      // The closing line joins two points already in the box. current needs no reset, because the
      // adding functions begin the next subpath with a move.
      case kDXPathElementCloseSubpath:
        break;
    }
  }
  return DXRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

// Sends a ray from the point towards larger x and counts the lines it meets. For (0.5, 0.5) in the
// unit square only the side at x = 1 counts, giving one crossing and winding 1. Inside two nested
// squares drawn the same way both counts are 2: covered by the non-zero rule, not by even-odd.
bool DXPathContainsPoint(DXPathRef path, const DXAffineTransform *m, DXPoint point, bool eo_fill) {
  if (DXPathIsEmpty(path)) return false;
  const DXPoint p = m ? DXPointApplyAffineTransform(point, *m) : point;
  int winding = 0;
  int crossings = 0;
  flatten(path, [&](DXPoint a, DXPoint b) {
    // Half-open in y, so that a vertex on the ray counts once.
    if ((a.y <= p.y) == (b.y <= p.y)) return;
    const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (x <= p.x) return;
    ++crossings;
    winding += b.y > a.y ? 1 : -1;
  });
  return eo_fill ? (crossings & 1) != 0 : winding != 0;
}

void DXPathApply(DXPathRef path, void *info, DXPathApplierFunction function) {
  if (!path || !function) return;
  // Iterates over a copy, so the callback may add to the path; additions made meanwhile are not
  // visited.
  const std::vector<DXPath::Element> elements = path->elements_;
  for (const DXPath::Element &e : elements) {
    // The callback gets a local array, valid only during the call, and writing to it does not
    // alter the path. For a close the pointer is not null, but its points carry no meaning.
    DXPoint points[3] = {e.points[0], e.points[1], e.points[2]};
    const DXPathElement element{e.type, points};
    function(info, &element);
  }
}
