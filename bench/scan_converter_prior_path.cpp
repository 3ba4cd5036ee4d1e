// The frozen path stage of the benchmark's prior scan converter.

#include "bench/scan_converter_prior_path.h"

#include <cmath>

#include "toolkit/scan_converter_math.h"

namespace prior_path {

namespace {


using LV::ScanConverter::Path;

// 3 * Integral of B3_i(t) B2_j(t) dt: with it, the integral of x dy along a
// cubic is the sum of x_i (y_{j+1} - y_j) M[i][j].
constexpr double kAreaWeights[4][3] = {
    {1.0 / 2, 1.0 / 5, 1.0 / 20},
    {3.0 / 10, 3.0 / 10, 3.0 / 20},
    {3.0 / 20, 3.0 / 10, 3.0 / 10},
    {1.0 / 20, 1.0 / 5, 1.0 / 2},
};

// Exact integral of x dy along the cubic, signed by the direction of travel: reversing the points
// negates it. With all x = 1 and y = 0, 1, 2, 3 the weights add up to 3, the area of a strip 1
// wide and 3 high.
double area_under_cubic(const DXPoint q[4]) {
  double sum = 0;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++) sum += q[i].x * (q[j + 1].y - q[j].y) * kAreaWeights[i][j];
  return sum;
}

// Integral of a*y*y + b*y + c from ya to yb. It is negative when yb is less than ya, which matches
// the sign of area_under_cubic, so the two can be subtracted for either direction.
double area_under_parabola(double a, double b, double c, double ya, double yb) {
  return a * (yb * yb * yb - ya * ya * ya) / 3 + b * (yb * yb - ya * ya) / 2 + c * (yb - ya);
}

// Area between the cubic piece and the parabola divided by the chord length, a signed mean
// distance: an area of 0.5 along a chord of 10 gives about 0.05. Deviations on opposite sides
// cancel within a piece.
double fit_error(const DXPoint q[4], double a, double b, double c) {
  const double area = area_under_cubic(q) - area_under_parabola(a, b, c, q[0].y, q[3].y);
  const double dx = q[3].x - q[0].x;
  const double dy = q[3].y - q[0].y;
  return area * double(LV::ScanConverter::reciprocal_sqrt(LV::ScanConverter::to_float(dx * dx + dy * dy)));
}

// Weighted mean of the control points. The callers' weights add up to d, so the result moves with
// the points when they are shifted.
DXPoint combine(const DXPoint p[4], double k0, double k1, double k2, double k3, double d) {
  return DXPoint{(k0 * p[0].x + k1 * p[1].x + k2 * p[2].x + k3 * p[3].x) / d,
                 (k0 * p[0].y + k1 * p[1].y + k2 * p[2].y + k3 * p[3].y) / d};
}

// Splits the cubic at t = 1/3 and 2/3 and tests each third alone, so an excess in one third cannot
// be cancelled by another. m1 is the curve at 1/3, with weights 8, 12, 6, 1 over 27.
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

DXPoint mid(DXPoint a, DXPoint b) { return DXPoint{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

// Emits the cubic as parabolas and lines. The first half of each split is handled by recursion and
// the second by the loop, so records are added in order along the curve. The input must be
// monotonic in y, since the extent is read from the end points alone.
void flatten(Path &path, const DXPoint p_in[4], int depth) {
  DXPoint p[4] = {p_in[0], p_in[1], p_in[2], p_in[3]};
  const double tolerance = path.tolerance;
  const double t2 = tolerance * tolerance;
  for (;;) {
    if (!all_finite(p)) break;
    const double top = p[0].y < p[3].y ? p[0].y : p[3].y;
    const double bottom = p[0].y < p[3].y ? p[3].y : p[0].y;
    // Drops pieces wholly above or below the clip box. Pieces to its left or right are kept, as an
    // edge on the left still adds winding to the row.
    if (double(LV::ScanConverter::to_float(top)) > path.clip_box.y1 ||
        double(LV::ScanConverter::to_float(bottom)) < path.clip_box.y0)
      return;

    const double ex1 = p[0].x - 2 * p[1].x + p[2].x, ey1 = p[0].y - 2 * p[1].y + p[2].y;
    const double ex2 = p[1].x - 2 * p[2].x + p[3].x, ey2 = p[1].y - 2 * p[2].y + p[3].y;
    // Nearly straight: with both second differences within the tolerance, the cubic strays from
    // its chord by at most 0.75 of it.
    if (ex1 * ex1 + ey1 * ey1 <= t2 && ex2 * ex2 + ey2 * ey2 <= t2) break;

    const double x0 = p[0].x, x1 = p[1].x, x2 = p[2].x, x3 = p[3].x;
    const double y0 = p[0].y, y1 = p[1].y, y2 = p[2].y, y3 = p[3].y;
    // A level piece has y0 == y3, which makes r infinite and the coefficients non-finite. Such a
    // parabola fails parabola_fits, so the piece is halved further or ends as a line.
    const double r = 1 / (y0 - y3);
    // a gives the parabola the same area as the cubic, and b and c take it through both end
    // points. For (0,0), (1,1), (0,2), (0,3) this yields a = -1/6, b = 0.5, c = 0, and both areas
    // are 0.75.
    const double a = 0.9 * r * r * r *
                     ((x0 + x1 - 2 * x3) * y2 + (2 * x0 - x2 - x3) * y1 +
                      (x1 + 2 * x2 - 3 * x0) * y3 + (3 * x3 - 2 * x1 - x2) * y0);
    const double b = r * ((y3 * y3 - y0 * y0) * a + x0 - x3);
    const double c = x0 - (a * y0 + b) * y0;
    if (parabola_fits(p, a, b, c, tolerance)) {
      double min_x = x0 < x3 ? x0 : x3;
      double max_x = x0 < x3 ? x3 : x0;
      // A parabola can turn between its ends, so its x bounds must take in the vertex. In the
      // example above the vertex is at y = 1.5 with x = 0.375, although both ends lie at x = 0.
      if (a != 0) {
        const double vertex_y = -b / (2 * a);
        if (vertex_y > top && vertex_y < bottom) {
          const double vertex_x = c - b * b / (4 * a);
          if (vertex_x < min_x) min_x = vertex_x;
          if (vertex_x > max_x) max_x = vertex_x;
        }
      }
      path.add_curve(min_x, top, max_x, bottom, a, b, c, y3 >= y0 ? 1 : -1);
      return;
    }
    // Bounds both the recursion and the loop; a piece that still does not fit becomes its chord.
    if (depth >= LV::ScanConverter::kMaxFlattenDepth) break;

    const DXPoint m01 = mid(p[0], p[1]), m12 = mid(p[1], p[2]), m23 = mid(p[2], p[3]);
    const DXPoint m012 = mid(m01, m12), m123 = mid(m12, m23);
    const DXPoint m = mid(m012, m123);
    const DXPoint first[4] = {p[0], m01, m012, m};
    depth++;
    flatten(path, first, depth);
    p[0] = m;
    p[1] = m123;
    p[2] = m23;
  }
  path.add_line(p[0].x, p[0].y, p[3].x, p[3].y);
}

// Cuts a general cubic where y turns and flattens the monotonic pieces. When the inner control
// points nearly coincide, a tiny curve is dropped and one with an end also on them is a straight
// line.
void add_cube(Path &path, const DXPoint p[4]) {
  using LV::ScanConverter::kNearPlane;
  if (std::fabs(p[1].y - p[2].y) + std::fabs(p[1].x - p[2].x) < kNearPlane) {
    const double d01 = std::fabs(p[0].y - p[1].y) + std::fabs(p[0].x - p[1].x);
    const double d23 = std::fabs(p[2].y - p[3].y) + std::fabs(p[2].x - p[3].x);
    if (d01 + d23 < 0.0002) return;
    if (d01 < kNearPlane || d23 < kNearPlane) {
      path.add_line(p[0].x, p[0].y, p[3].x, p[3].y);
      return;
    }
  }
  double x[4], y[4];
  for (int i = 0; i < 4; i++) {
    x[i] = p[i].x;
    y[i] = p[i].y;
  }
  double cuts[2];
  const int n = LV::ScanConverter::cubic_turns(y, cuts);
  for (int i = 0; i < n; i++) {
    double hx[4], hy[4], tx[4], ty[4];
    // Each cut is applied to what the previous cut left over, not to the original cubic. Head and
    // tail are both computed before x and y are overwritten with the tail.
    LV::ScanConverter::cubic_head(x, cuts[i], hx);
    LV::ScanConverter::cubic_head(y, cuts[i], hy);
    LV::ScanConverter::cubic_tail(x, cuts[i], tx);
    LV::ScanConverter::cubic_tail(y, cuts[i], ty);
    const DXPoint head[4] = {{hx[0], hy[0]}, {hx[1], hy[1]}, {hx[2], hy[2]}, {hx[3], hy[3]}};
    flatten(path, head, 0);
    for (int k = 0; k < 4; k++) {
      x[k] = tx[k];
      y[k] = ty[k];
    }
  }
  const DXPoint rest[4] = {{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}, {x[3], y[3]}};
  flatten(path, rest, 0);
}

}  // namespace

void build_path(const scan_reference::Outline &o, Path &p) {
  using scan_reference::Outline;
  for (const Outline::Element &e : o.elements) {
    switch (e.kind) {
      case Outline::kMove: p.moveto(e.p[0], e.p[1], 1); break;
      case Outline::kLine: p.lineto(e.p[0], e.p[1], 1); break;
      case Outline::kCubic: {
        // As the live path's cubeto for points with w = 1.
        const DXPoint q[4] = {{p.current.x, p.current.y}, {e.p[0], e.p[1]}, {e.p[2], e.p[3]}, {e.p[4], e.p[5]}};
        // Set by hand after q has read the old value, since add_cube and flatten do not assign the
        // current point themselves.
        p.current = LV::ScanConverter::Point3{e.p[4], e.p[5], 1};
        add_cube(p, q);
        break;
      }
      case Outline::kClose: p.closepath(); break;
    }
  }
  // Closes a last contour that the outline left open.
  p.closepath();
}

}  // namespace prior_path
