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

// 3 * Integral of B3_i(t) B2_j(t) dt: with it, the integral of x dy along a
// cubic is the sum of x_i (y_{j+1} - y_j) M[i][j].
constexpr double kAreaWeights[4][3] = {
    {1.0 / 2, 1.0 / 5, 1.0 / 20},
    {3.0 / 10, 3.0 / 10, 3.0 / 20},
    {3.0 / 20, 3.0 / 10, 3.0 / 10},
    {1.0 / 20, 1.0 / 5, 1.0 / 2},
};

double area_under_cubic(const DXPoint q[4]) {
  double sum = 0;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++) sum += q[i].x * (q[j + 1].y - q[j].y) * kAreaWeights[i][j];
  return sum;
}

double area_under_parabola(double a, double b, double c, double ya, double yb) {
  return a * (yb * yb * yb - ya * ya * ya) / 3 + b * (yb * yb - ya * ya) / 2 + c * (yb - ya);
}

// The distance between the cubic q and the parabola over q's y range,
// averaged along q's chord.
double fit_error(const DXPoint q[4], double a, double b, double c) {
  const double area = area_under_cubic(q) - area_under_parabola(a, b, c, q[0].y, q[3].y);
  const double dx = q[3].x - q[0].x;
  const double dy = q[3].y - q[0].y;
  return area * double(reciprocal_sqrt(to_float(dx * dx + dy * dy)));
}

DXPoint combine(const DXPoint p[4], double k0, double k1, double k2, double k3, double d) {
  return DXPoint{(k0 * p[0].x + k1 * p[1].x + k2 * p[2].x + k3 * p[3].x) / d,
                 (k0 * p[0].y + k1 * p[1].y + k2 * p[2].y + k3 * p[3].y) / d};
}

// Whether the parabola stays within the tolerance of each third of p.
bool parabola_fits(const DXPoint p[4], double a, double b, double c, double tolerance) {
  const DXPoint m1 = combine(p, 8, 12, 6, 1, 27);
  const DXPoint m2 = combine(p, 1, 6, 12, 8, 27);
  const DXPoint thirds[3][4] = {
      {p[0], combine(p, 2, 1, 0, 0, 3), combine(p, 4, 4, 1, 0, 9), m1},
      {m1, combine(p, 4, 12, 9, 2, 27), combine(p, 2, 9, 12, 4, 27), m2},
      {m2, combine(p, 0, 1, 4, 4, 9), combine(p, 0, 0, 1, 2, 3), p[3]},
  };
  for (const auto &third : thirds)
    if (!(std::fabs(fit_error(third, a, b, c)) <= tolerance)) return false;
  return true;
}

bool all_finite(const DXPoint p[4]) {
  for (int i = 0; i < 4; i++)
    if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return false;
  return true;
}

DXPoint lerp(DXPoint a, DXPoint b, double t) { return DXPoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// The parameter where the y-monotonic cubic p, spanning top to bottom,
// crosses the whole y nearest its value at t = 1/2 (by Newton steps kept
// within a bracket); 1/2 when it crosses no whole y, or the whole y lies
// so near an end that the cut would leave almost nothing there.
double cut_parameter(const DXPoint p[4], double top, double bottom, double *whole_y) {
  *whole_y = NAN;
  const double lo_y = std::ceil(top), hi_y = std::floor(bottom);
  if (!(lo_y <= hi_y)) return 0.5;
  const double y[4] = {p[0].y, p[1].y, p[2].y, p[3].y};
  double target = std::round(cubic_at(y, 0.5));
  if (target < lo_y) target = lo_y;
  if (target > hi_y) target = hi_y;
  if (!(target - top >= 1 && bottom - target >= 1)) return 0.5;
  // y - target runs from negative to positive (or the other way) over
  // [0, 1]; keep a bracket [a, b] around the root.
  const bool rising = y[3] > y[0];
  double a = 0, b = 1;
  double t = (target - y[0]) / (y[3] - y[0]);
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
    const double b = r * ((y3 * y3 - y0 * y0) * a + x0 - x3);
    const double c = x0 - (a * y0 + b) * y0;
    bool fits = parabola_fits(p, a, b, c, tolerance);
    if (fits && a != 0 && !rounding_keeps_record(a, b, c, top, bottom, tolerance)) {
      // The parabola would lose its shape to float rounding: the piece is
      // stored as straight records instead, whose rounding is far smaller,
      // as its chord once that follows it within the tolerance.
      const double chord_b = (x3 - x0) / (y3 - y0);
      if (parabola_fits(p, 0, chord_b, x0 - chord_b * y0, tolerance)) break;
      fits = false;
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
