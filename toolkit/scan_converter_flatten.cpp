// Flattening of a scan-converter path's cubics in the plane: cuts at the
// turns of y, then parabolas x(y) fitted within the tolerance, halving
// the curve where one does not fit, and straight records where a
// parabola's float coefficients would not keep its shape.

#include <cmath>
#include <initializer_list>

#include "toolkit/scan_converter_math.h"
#include "toolkit/scan_converter_path.h"

namespace LV::ScanConverter {

namespace {

// A y-monotonic cubic in power form about its start, u(t) = x(t) - x0 and
// v(t) = y(t) - y0, with what the fit test needs of it: its points at
// t = 1/3, 2/3 and 1, and at each of them the integral of u dv from t = 0,
// a polynomial of degree 6 in t whose coefficients are made once. The
// point at 1/3 is made at once; those at 2/3 and 1 only when the first
// third fits, as most pieces that do not fit already fail there.
struct LocalCubic {
  double u1, u2, u3, v1, v2, v3;  // the power form's coefficients
  double k2, k3, k4, k5, k6;      // the area's coefficients of t^2 ... t^6
  double u[4], v[4];              // the curve's points at t = 0, 1/3, 2/3, 1
  double area[4];                 // the integral of u dv over [0, t] at those t

  explicit LocalCubic(const DXPoint p[4]) {
    u1 = 3 * (p[1].x - p[0].x);
    u2 = 3 * (p[0].x - 2 * p[1].x + p[2].x);
    u3 = p[3].x - 3 * p[2].x + 3 * p[1].x - p[0].x;
    v1 = 3 * (p[1].y - p[0].y);
    v2 = 3 * (p[0].y - 2 * p[1].y + p[2].y);
    v3 = p[3].y - 3 * p[2].y + 3 * p[1].y - p[0].y;
    // The integral of u(t) v'(t) dt.
    k2 = 0.5 * u1 * v1;
    k3 = (2 * u1 * v2 + u2 * v1) * (1.0 / 3);
    k4 = (3 * u1 * v3 + 2 * u2 * v2 + u3 * v1) * 0.25;
    k5 = (3 * u2 * v3 + 2 * u3 * v2) * 0.2;
    k6 = 0.5 * u3 * v3;
    u[0] = v[0] = area[0] = 0;
    u[1] = kThird * (u1 + kThird * (u2 + kThird * u3));
    v[1] = kThird * (v1 + kThird * (v2 + kThird * v3));
    area[1] = (kThird * kThird) * (k2 + kThird * (k3 + kThird * (k4 + kThird * (k5 + kThird * k6))));
    // The end exactly as given.
    u[3] = p[3].x - p[0].x;
    v[3] = p[3].y - p[0].y;
  }

  // The points at t = 2/3 and 1 and their areas.
  void complete() {
    u[2] = kTwoThirds * (u1 + kTwoThirds * (u2 + kTwoThirds * u3));
    v[2] = kTwoThirds * (v1 + kTwoThirds * (v2 + kTwoThirds * v3));
    area[2] = (kTwoThirds * kTwoThirds) *
              (k2 + kTwoThirds * (k3 + kTwoThirds * (k4 + kTwoThirds * (k5 + kTwoThirds * k6))));
    area[3] = k2 + k3 + k4 + k5 + k6;
  }

  static constexpr double kThird = 1.0 / 3, kTwoThirds = 2.0 / 3;
};

// The integral of the parabola u = a*v^2 + b*v's u dv from v = 0.
double parabola_area(double a, double b, double v) { return v * v * (0.5 * b + a * v * (1.0 / 3)); }

// Whether the third of q between points i - 1 and i stays within the
// tolerance of the parabola, whose areas at those points are given: the
// area between them over the third's y range, divided by the length of
// the third's chord, at most the tolerance. Compared squared, so no root
// is taken; NaN never fits.
bool third_fits(const LocalCubic &q, int i, double under0, double under1, double t2) {
  const double error = (q.area[i] - q.area[i - 1]) - (under1 - under0);
  const double du = q.u[i] - q.u[i - 1], dv = q.v[i] - q.v[i - 1];
  return error * error <= t2 * (du * du + dv * dv);
}

// Whether the parabola u = a*v^2 + b*v (the record about the curve's
// start) stays within the tolerance of each third of the curve. The
// first third is tried first, then the last: most pieces that do not fit
// fail there.
bool parabola_fits(LocalCubic &q, double a, double b, double tolerance) {
  const double t2 = tolerance * tolerance;
  const double under1 = parabola_area(a, b, q.v[1]);
  if (!third_fits(q, 1, 0, under1, t2)) return false;
  q.complete();
  const double under2 = parabola_area(a, b, q.v[2]), under3 = parabola_area(a, b, q.v[3]);
  return third_fits(q, 3, under2, under3, t2) && third_fits(q, 2, under1, under2, t2);
}

// v - v is 0 for every finite v and NaN for infinities and NaN, so one
// comparison of the sum decides all eight values.
bool all_finite(const DXPoint p[4]) {
  const double zero = ((p[0].x - p[0].x) + (p[0].y - p[0].y)) +
                      ((p[1].x - p[1].x) + (p[1].y - p[1].y)) +
                      ((p[2].x - p[2].x) + (p[2].y - p[2].y)) +
                      ((p[3].x - p[3].x) + (p[3].y - p[3].y));
  return zero == 0;
}

DXPoint lerp(DXPoint a, DXPoint b, double t) { return DXPoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// std::round without the library call: halves away from zero.
double nearest_whole(double v) {
  const double size = std::fabs(v), below = std::floor(size);
  return std::copysign(size - below >= 0.5 ? below + 1 : below, v);
}

// The parameter where the y-monotonic cubic p, spanning top to bottom,
// crosses the whole y nearest its value at t = 1/2 (by Newton steps kept
// within a bracket); 1/2 when it crosses no whole y, or the whole y lies
// so near an end that the cut would leave almost nothing there.
double cut_parameter(const DXPoint p[4], double top, double bottom, double *whole_y) {
  *whole_y = NAN;
  const double lo_y = std::ceil(top), hi_y = std::floor(bottom);
  if (!(lo_y <= hi_y)) return 0.5;
  const double y[4] = {p[0].y, p[1].y, p[2].y, p[3].y};
  const double middle = cubic_at(y, 0.5);
  double target = nearest_whole(middle);
  if (target < lo_y) target = lo_y;
  if (target > hi_y) target = hi_y;
  if (!(target - top >= 1 && bottom - target >= 1)) return 0.5;
  // y - target runs from negative to positive (or the other way) over
  // [0, 1]; keep a bracket [a, b] around the root. The first step is
  // taken from t = 1/2, whose value is known.
  const bool rising = y[3] > y[0];
  double a = 0, b = 1;
  const double middle_slope = cubic_slope(y, 0.5);
  double t = middle_slope != 0 ? 0.5 + (target - middle) / middle_slope : 0.5;
  if (!(t > 0 && t < 1)) t = (target - y[0]) / (y[3] - y[0]);
  if (!(t > 0 && t < 1)) t = 0.5;
  for (int i = 0; i < 32; i++) {
    const double f = cubic_at(y, t) - target;
    if (f == 0) break;
    if ((f < 0) == rising)
      a = t;
    else
      b = t;
    const double slope = cubic_slope(y, t);
    double next = slope != 0 ? t - f / slope : 0.5 * (a + b);
    if (!(next > a && next < b)) next = 0.5 * (a + b);
    if (std::fabs(next - t) < 1e-12) {
      t = next;
      break;
    }
    t = next;
  }
  if (!(t > 1e-6 && t < 1 - 1e-6)) return 0.5;
  *whole_y = target;
  return t;
}

// Whether the record x(y) = a*y^2 + b*y + c keeps its shape when its
// coefficients are rounded to 32-bit floats and it is evaluated in floats
// as (a*y + b)*y + c on [top, bottom], as the sweeps evaluate it. Each
// rounding moves x by up to half a float step of the value rounded (a*y^2,
// b*y, c and the partial sums), which far from y = 0 is whole pixels for a
// large a; moving x by dx moves the outline by dx times the sine of its
// slope, and that must stay within a quarter of the tolerance.
bool rounding_keeps_record(double a, double b, double c, double top, double bottom, double tolerance) {
  // A bound of the sum below at every y of the piece, and 1 for the
  // slope's factor, decide most pieces without the vertex.
  const double far_y = std::fabs(top) > std::fabs(bottom) ? std::fabs(top) : std::fabs(bottom);
  const double most_ayy = std::fabs(a) * far_y * far_y, most_by = std::fabs(b) * far_y;
  if ((5 * most_ayy + 4 * most_by + 2 * std::fabs(c)) * 0x1p-24 <= 0.25 * tolerance) return true;
  const double vertex_y = a != 0 ? -b / (2 * a) : top;
  const bool vertex_within = vertex_y > top && vertex_y < bottom;
  double shift = 0;
  for (const double y : {top, bottom, vertex_within ? vertex_y : top}) {
    const double by = b * y, ayy = a * y * y;
    const double sum = std::fabs(2 * ayy) + std::fabs(by) + 2 * std::fabs(ayy + by) + std::fabs(c) +
                       std::fabs(ayy + by + c);
    shift = std::fmax(shift, sum);
  }
  shift *= 0x1p-24;
  // The steepest point of the piece: the vertex when it lies within, else
  // the end where |dx/dy| is least.
  const double least_slope =
      vertex_within ? 0 : std::fmin(std::fabs(2 * a * top + b), std::fabs(2 * a * bottom + b));
  return shift <= 0.25 * tolerance * std::sqrt(1 + least_slope * least_slope);
}

}  // namespace

void Path::add_cube(const DXPoint p[4]) {
  if (std::fabs(p[1].y - p[2].y) + std::fabs(p[1].x - p[2].x) < kNearPlane) {
    const double d01 = std::fabs(p[0].y - p[1].y) + std::fabs(p[0].x - p[1].x);
    const double d23 = std::fabs(p[2].y - p[3].y) + std::fabs(p[2].x - p[3].x);
    if (d01 + d23 < 0.0002) return;
    if (d01 < kNearPlane || d23 < kNearPlane) {
      add_line(p[0].x, p[0].y, p[3].x, p[3].y);
      return;
    }
  }
  double x[4], y[4];
  for (int i = 0; i < 4; i++) {
    x[i] = p[i].x;
    y[i] = p[i].y;
  }
  double cuts[2];
  const int n = cubic_turns(y, cuts);
  for (int i = 0; i < n; i++) {
    double hx[4], hy[4], tx[4], ty[4];
    cubic_head(x, cuts[i], hx);
    cubic_head(y, cuts[i], hy);
    cubic_tail(x, cuts[i], tx);
    cubic_tail(y, cuts[i], ty);
    const DXPoint head[4] = {{hx[0], hy[0]}, {hx[1], hy[1]}, {hx[2], hy[2]}, {hx[3], hy[3]}};
    add_monotonic_cube(head);
    for (int k = 0; k < 4; k++) {
      x[k] = tx[k];
      y[k] = ty[k];
    }
  }
  const DXPoint rest[4] = {{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}, {x[3], y[3]}};
  add_monotonic_cube(rest);
}

void Path::add_monotonic_cube(const DXPoint p[4]) { flatten(p, 0); }

void Path::flatten(const DXPoint p_in[4], int depth) {
  DXPoint p[4] = {p_in[0], p_in[1], p_in[2], p_in[3]};
  const double t2 = tolerance * tolerance;
  for (;;) {
    // Non-finite control points have no shape to follow: the chord keeps
    // the outline closed where its ends allow.
    if (!all_finite(p)) break;
    // Nothing of a piece wholly above or below the clip box is stored.
    const double top = p[0].y < p[3].y ? p[0].y : p[3].y;
    const double bottom = p[0].y < p[3].y ? p[3].y : p[0].y;
    if (double(to_float(top)) > clip_box.y1 || double(to_float(bottom)) < clip_box.y0) return;

    const double ex1 = p[0].x - 2 * p[1].x + p[2].x, ey1 = p[0].y - 2 * p[1].y + p[2].y;
    const double ex2 = p[1].x - 2 * p[2].x + p[3].x, ey2 = p[1].y - 2 * p[2].y + p[3].y;
    if (ex1 * ex1 + ey1 * ey1 <= t2 && ex2 * ex2 + ey2 * ey2 <= t2) break;

    const double x0 = p[0].x, x1 = p[1].x, x2 = p[2].x, x3 = p[3].x;
    const double y0 = p[0].y, y1 = p[1].y, y2 = p[2].y, y3 = p[3].y;
    const double r = 1 / (y0 - y3);
    const double a = 0.9 * r * r * r *
                     ((x0 + x1 - 2 * x3) * y2 + (2 * x0 - x2 - x3) * y1 +
                      (x1 + 2 * x2 - 3 * x0) * y3 + (3 * x3 - 2 * x1 - x2) * y0);
    // The parabola about the start: u = a*v^2 + (chord slope - a*v3)*v;
    // its coefficients about y = 0 are made once it fits.
    LocalCubic local(p);
    const double chord_slope = (x0 - x3) * r;
    bool fits = parabola_fits(local, a, chord_slope + a * (y0 - y3), tolerance);
    double b = 0, c = 0;
    if (fits) {
      b = r * ((y3 * y3 - y0 * y0) * a + x0 - x3);
      c = x0 - (a * y0 + b) * y0;
      if (a != 0 && !rounding_keeps_record(a, b, c, top, bottom, tolerance)) {
        // The parabola would lose its shape to float rounding: the piece
        // is stored as straight records instead, whose rounding is far
        // smaller, as its chord once that follows it within the tolerance.
        if (parabola_fits(local, 0, chord_slope, tolerance)) break;
        fits = false;
      }
    }
    if (fits) {
      double min_x = x0 < x3 ? x0 : x3;
      double max_x = x0 < x3 ? x3 : x0;
      if (a != 0) {
        const double vertex_y = -b / (2 * a);
        if (vertex_y > top && vertex_y < bottom) {
          const double vertex_x = c - b * b / (4 * a);
          if (vertex_x < min_x) min_x = vertex_x;
          if (vertex_x > max_x) max_x = vertex_x;
        }
      }
      add_curve(min_x, top, max_x, bottom, a, b, c, y3 >= y0 ? 1 : -1);
      return;
    }
    // Enormous coordinates may never fit: the depth limit ends them.
    if (depth >= kMaxFlattenDepth) break;

    // Cut where the piece crosses the whole y nearest its middle, so
    // that its records meet on the rows' edges, not within a row; at
    // t = 1/2 when it crosses none.
    double whole_y;
    const double t = cut_parameter(p, top, bottom, &whole_y);
    const DXPoint m01 = lerp(p[0], p[1], t), m12 = lerp(p[1], p[2], t), m23 = lerp(p[2], p[3], t);
    const DXPoint m012 = lerp(m01, m12, t), m123 = lerp(m12, m23, t);
    DXPoint m = lerp(m012, m123, t);
    if (whole_y == whole_y) m.y = whole_y;
    const DXPoint first[4] = {p[0], m01, m012, m};
    depth++;
    flatten(first, depth);
    p[0] = m;
    p[1] = m123;
    p[2] = m23;
  }
  add_line(p[0].x, p[0].y, p[3].x, p[3].y);
}

}  // namespace LV::ScanConverter
