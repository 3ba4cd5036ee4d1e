// Near-plane clipping and projection of a scan-converter path's lines and
// cubics. A point is visible when w - 0.0001 >= 0 (NaN is not); nothing is
// ever divided by a w behind the plane. Where the outline leaves the
// visible side its exit point waits; the next entry joins it with a line
// along the edge of the visible region, so each subpath stays closed.

#include <cmath>

#include "toolkit/scan_converter_math.h"
#include "toolkit/scan_converter_path.h"

namespace LV::ScanConverter {

namespace {

DXPoint project(const Point3 &p) { return DXPoint{p.x / p.w, p.y / p.w}; }

struct Coordinates {
  double x[4], y[4], w[4];
};

Coordinates coordinates_of(const Point3 p[4]) {
  Coordinates c;
  for (int i = 0; i < 4; i++) {
    c.x[i] = p[i].x;
    c.y[i] = p[i].y;
    c.w[i] = p[i].w;
  }
  return c;
}

void points_of(const double x[4], const double y[4], const double w[4], Point3 out[4]) {
  for (int i = 0; i < 4; i++) out[i] = Point3{x[i], y[i], w[i]};
}

// The parts [0, t] and [t, 1] of a homogeneous cubic.
void cut_cubic(const Point3 p[4], double t, Point3 head[4], Point3 tail[4]) {
  const Coordinates c = coordinates_of(p);
  double hx[4], hy[4], hw[4], tx[4], ty[4], tw[4];
  cubic_head(c.x, t, hx);
  cubic_head(c.y, t, hy);
  cubic_head(c.w, t, hw);
  cubic_tail(c.x, t, tx);
  cubic_tail(c.y, t, ty);
  cubic_tail(c.w, t, tw);
  points_of(hx, hy, hw, head);
  points_of(tx, ty, tw, tail);
}

// The parameter where w(t) - 0.0001 crosses zero on a piece whose ends lie
// on opposite sides: Newton's method from the middle, at most 8 steps.
// Where the slope vanishes, or Newton ends outside [0, 1] or without
// reaching the plane (a point there may lie behind the eye), bisection
// on [0, 1] finds the crossing instead.
double near_plane_crossing(const double w[4], double f0) {
  auto f = [&](double t) { return cubic_at(w, t) - kNearPlane; };
  double t = 0.5;
  for (int step = 0; step < 8; step++) {
    const double ft = f(t);
    if (std::fabs(ft) < 1e-6) {
      if (t >= 0 && t <= 1) return t;
      break;
    }
    const double slope = cubic_slope(w, t);
    if (!(std::fabs(slope) >= 1e-6)) break;
    t -= ft / slope;
  }
  if (t >= 0 && t <= 1 && std::fabs(f(t)) < 1e-6) return t;

  double lo = 0, hi = 1;
  const bool lo_negative = f0 < 0;
  for (;;) {
    const double mid = 0.5 * (lo + hi);
    // Used up: the visible end, so that the point is never behind the eye.
    if (mid <= lo || mid >= hi) return lo_negative ? hi : lo;
    const double fm = f(mid);
    if (std::fabs(fm) < 1e-6) return mid;
    if ((fm < 0) == lo_negative)
      lo = mid;
    else
      hi = mid;
  }
}

}  // namespace

void Path::enter(DXPoint p) {
  if (exit_pending) {
    add_line(exit_point.x, exit_point.y, p.x, p.y);
    exit_pending = false;
  } else {
    entry_recorded = true;
    entry_point = p;
  }
}

void Path::lineto(double x, double y, double w) {
  const Point3 p1{x, y, w};
  if (p1 == current) return;
  const Point3 p0 = current;
  const double a = p0.w - kNearPlane;
  const double b = p1.w - kNearPlane;
  const bool visible0 = a >= 0;
  const bool visible1 = b >= 0;
  if (visible0 || visible1) {
    const DXPoint q0 = visible0 ? project(p0) : DXPoint{0, 0};
    const DXPoint q1 = visible1 ? project(p1) : DXPoint{0, 0};
    if (visible0 && visible1) {
      add_line(q0.x, q0.y, q1.x, q1.y);
    } else {
      const double t = a / (a - b);
      const Point3 crossing{p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y),
                            p0.w + t * (p1.w - p0.w)};
      const DXPoint q = project(crossing);
      if (visible0) {
        add_line(q0.x, q0.y, q.x, q.y);
        exit_point = q;
        exit_pending = true;
      } else {
        enter(q);
        add_line(q.x, q.y, q1.x, q1.y);
      }
    }
  }
  current = p1;
}

void Path::cubeto(double c1x, double c1y, double c1w, double c2x, double c2y, double c2w,
                  double x, double y, double w) {
  Point3 p[4] = {current, {c1x, c1y, c1w}, {c2x, c2y, c2w}, {x, y, w}};
  current = p[3];
  if (p[0].w == 1 && p[1].w == 1 && p[2].w == 1 && p[3].w == 1) {
    const DXPoint q[4] = {{p[0].x, p[0].y}, {p[1].x, p[1].y}, {p[2].x, p[2].y}, {p[3].x, p[3].y}};
    add_cube(q);
    return;
  }
  // Cut where w turns, so that w is monotonic on every piece.
  const Coordinates c = coordinates_of(p);
  double cuts[2];
  const int n = cubic_turns(c.w, cuts);
  for (int i = 0; i < n; i++) {
    Point3 head[4], tail[4];
    cut_cubic(p, cuts[i], head, tail);
    add_cube_clip(head);
    for (int k = 0; k < 4; k++) p[k] = tail[k];
  }
  add_cube_clip(p);
}

void Path::add_cube_clip(const Point3 p[4]) {
  const double f0 = p[0].w - kNearPlane;
  const double f1 = p[3].w - kNearPlane;
  const bool visible0 = f0 >= 0;
  const bool visible1 = f1 >= 0;
  if (!visible0 && !visible1) return;
  if (visible0 && visible1) {
    const DXPoint q[4] = {project(p[0]), project(p[1]), project(p[2]), project(p[3])};
    add_cube(q);
    return;
  }
  const Coordinates c = coordinates_of(p);
  const double t = near_plane_crossing(c.w, f0);
  Point3 head[4], tail[4];
  cut_cubic(p, t, head, tail);
  if (visible0) {
    const DXPoint q[4] = {project(head[0]), project(head[1]), project(head[2]), project(head[3])};
    add_cube(q);
    exit_point = q[3];
    exit_pending = true;
  } else {
    const DXPoint q[4] = {project(tail[0]), project(tail[1]), project(tail[2]), project(tail[3])};
    enter(q[0]);
    add_cube(q);
  }
}

}  // namespace LV::ScanConverter
