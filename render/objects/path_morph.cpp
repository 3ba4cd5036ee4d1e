// Morphing render paths: both paths become chains of cubic splines (end
// points with tangent handles given as angle and length), the chains are
// blended joint by joint, and surplus splines of the longer chain shrink
// into (or grow out of) the other's last point. Also the curved motion
// between two points of basic animations.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/dizuzi/path.h"
#include "render/objects/path.h"

namespace LV::Render {

// Turns two paths into arrays of splines, mixes them index by index and writes the result out as a
// new path. The walk that counts splines is also the one that fills the buffers, so counting sizes
// them exactly. Over the part both chains share, each subpath's first start point waits until that
// subpath ends, because a closed one joins it to its last end; the subpath flags there come from
// the second path. Splines past the shorter chain are scaled towards its last end point. The
// motion between two points stands apart and evaluates one quadratic curve in float.
struct Spline {
  DXPoint start, end;
  double start_angle, end_angle;
  double start_length, end_length;
  bool ends_subpath;
  bool closes_subpath;
};

namespace {

constexpr double kPi = 3.14159265358979323846;

DXPoint lerp(DXPoint a, DXPoint b, double t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }
double lerp(double a, double b, double t) { return a + t * (b - a); }
bool same(DXPoint a, DXPoint b) { return a.x == b.x && a.y == b.y; }

void handle_of(DXPoint from, DXPoint control, double *angle, double *length) {
  const double x = control.x - from.x, y = control.y - from.y;
  // A control point this close to its end point counts as no handle. The length has to be exactly
  // 0 then, since the mixing and the output compare it with 0 to tell a line from a curve.
  if (std::fabs(x) < 0.0001 && std::fabs(y) < 0.0001) {
    *angle = 0;
    *length = 0;
    return;
  }
  // From a distance of 0.001 upwards the length is the plain distance. Below that the floor under
  // the root makes it q / 0.001: a control 0.0005 away gives 0.00025.
  const double q = x * x + y * y;
  *angle = std::atan2(y, x);
  *length = q / std::sqrt(std::max(q, 0.000001));
}

void compute_angles(Spline *s, DXPoint c1, DXPoint c2) {
  handle_of(s->start, c1, &s->start_angle, &s->start_length);
  handle_of(s->end, c2, &s->end_angle, &s->end_length);
}

// Walks the path's elements as morphing sees them; emit(spline) for each
// spline, mark(ends, closes) on the spline made last.
template <class Emit, class Mark>
void walk_splines(const Path *path, Emit emit, Mark mark) {
  const uint8_t *c = path->codes();
  const DXPoint *p = path->points();
  DXPoint start{0, 0}, current{0, 0};
  bool open = false;
  // The point pointer moves first, while c still names the element whose points are being skipped.
  for (; *c != Path::kCodeEnd; p += Path::points_of(*c), ++c) {
    // Both lengths start at 0, which is how a line is stored; the curve cases alone fill in
    // handles.
    Spline s{current, current, 0, 0, 0, 0, false, false};
    switch (*c) {
      case Path::kCodeMove:
        // A move ends a subpath that was left open. After a close, open is false and the spline
        // before is not marked again.
        if (open) mark(true, false);
        open = true;
        start = current = p[0];
        break;
      case Path::kCodeLine:
        s.end = p[0];
        emit(s);
        current = p[0];
        break;
      case Path::kCodeQuad:
        s.end = p[1];
        // Raises the quadratic to a cubic: each control lies two thirds of the way from an end
        // point to the quadratic's control. In one dimension, from 0 over control 3 to 6, the
        // controls become 2 and 4.
        compute_angles(&s, {(2 * p[0].x + current.x) / 3, (2 * p[0].y + current.y) / 3},
                       {(2 * p[0].x + p[1].x) / 3, (2 * p[0].y + p[1].y) / 3});
        emit(s);
        current = p[1];
        break;
      case Path::kCodeCubic:
        s.end = p[2];
        compute_angles(&s, p[0], p[1]);
        emit(s);
        current = p[2];
        break;
      case Path::kCodeClose:
        if (!open) break;
        if (same(current, start)) {
          mark(true, true);
        } else {
          // The closing edge becomes a straight spline of its own, carrying its flags from the
          // start as no mark follows it.
          s.end = start;
          s.ends_subpath = s.closes_subpath = true;
          emit(s);
        }
        open = false;
        current = start;
        break;
    }
  }
}

// Writes without a bound check: out must hold spline_count(path) elements.
uint32_t make_splines(const Path *path, Spline *out) {
  uint32_t n = 0;
  walk_splines(
      path, [&](const Spline &s) { out[n++] = s; },
      [&](bool ends, bool closes) {
        // Two moves at the head of a path mark an end before there is a spline to carry it.
        if (n == 0) return;
        // Or-ing keeps a flag set earlier: a later open end does not wipe out a close.
        out[n - 1].ends_subpath |= ends;
        out[n - 1].closes_subpath |= closes;
      });
  return n;
}

void copy_flags(Spline *out, const Spline &from) {
  out->ends_subpath = from.ends_subpath;
  out->closes_subpath = from.closes_subpath;
}

// The end of spline i alone: point and length linear, angle the short way.
void mix_end(Spline *out, const Spline *A, const Spline *B, uint32_t i, double t) {
  out[i].end = lerp(A[i].end, B[i].end, t);
  out[i].end_length = lerp(A[i].end_length, B[i].end_length, t);
  out[i].end_angle = mix_angle(A[i].end_angle, B[i].end_angle, t);
  copy_flags(&out[i], B[i]);
}

void mix_start(Spline *out, const Spline *A, const Spline *B, uint32_t j, double t) {
  out[j].start = lerp(A[j].start, B[j].start, t);
  out[j].start_length = lerp(A[j].start_length, B[j].start_length, t);
  out[j].start_angle = mix_angle(A[j].start_angle, B[j].start_angle, t);
}

// The end half of the joint of spline i with spline j.
void mix_joint_end(Spline *out, const Spline *A, const Spline *B, uint32_t i, double t) {
  out[i].end = lerp(A[i].end, B[i].end, t);
  out[i].end_length = lerp(A[i].end_length, B[i].end_length, t);
  // A handle of length 0 has no direction, its stored angle is just 0. The angle is taken whole
  // from the side that has a handle, so the curve doesn't swing in from angle 0 while the length
  // grows.
  if (A[i].end_length == 0) {
    out[i].end_angle = B[i].end_angle;
  } else if (B[i].end_length != 0) {
    out[i].end_angle = mix_angle(A[i].end_angle, B[i].end_angle, t);
  } else {
    out[i].end_angle = A[i].end_angle;
  }
  copy_flags(&out[i], B[i]);
}

// The joint of the end of spline i with the start of spline j.
void mix_splines(Spline *out, const Spline *A, const Spline *B, uint32_t i, uint32_t j, double t) {
  mix_joint_end(out, A, B, i, t);
  // Copies the end mixed just above, so the two splines meet exactly. j is i + 1 inside a subpath
  // and the subpath's first spline at a closing joint, which may be i itself.
  out[j].start = out[i].end;
  out[j].start_length = lerp(A[j].start_length, B[j].start_length, t);
  if (B[j].start_length == 0 && A[j].start_length != 0) {
    out[j].start_angle = A[j].start_angle;
  } else if (A[j].start_length == 0) {
    out[j].start_angle = B[j].start_angle;
  } else {
    out[j].start_angle = mix_angle(A[j].start_angle, B[j].start_angle, t);
  }
}

// n splines on the stack up to 4096 bytes, else on the heap.
class SplineBuffer {
 public:
  // malloc runs no constructors, so Spline has to stay a plain struct. get() gives null when the
  // allocation fails; n of 0 uses the stack array and is not null.
  explicit SplineBuffer(size_t n)
      : splines_(n <= kStack ? stack_ : static_cast<Spline *>(malloc(n * sizeof(Spline)))) {}
  ~SplineBuffer() {
    if (splines_ != stack_) free(splines_);
  }
  // A copy would point into the other object's stack array or free the same block twice.
  SplineBuffer(const SplineBuffer &) = delete;
  SplineBuffer &operator=(const SplineBuffer &) = delete;
  Spline *get() { return splines_; }

 private:
  static constexpr size_t kStack = 4096 / sizeof(Spline);
  Spline stack_[kStack];
  Spline *splines_;
};

}  // namespace

// Takes the shorter way round by moving the larger angle back one turn, which suffices for angles
// within one turn of each other, as atan2 gives. From 3 to -3 at t 0.5: 3 becomes -3.283 and the
// result is -3.142, not 0. Results may fall below -pi.
double mix_angle(double a, double b, double t) {
  if (std::fabs(a - b) <= kPi) return a + t * (b - a);
  if (a > b) return (a - 2 * kPi) + t * (b - (a - 2 * kPi));
  return a + t * ((b - 2 * kPi) - a);
}

uint32_t spline_count(const Path *path) {
  if (!path) return 0;
  uint32_t n = 0;
  walk_splines(path, [&](const Spline &) { ++n; }, [](bool, bool) {});
  return n;
}

Ref<Path> morph_paths(Path *a, Path *b, float tf) {
  // Near either end the input path itself is returned, without making splines. NaN fails every
  // ordered comparison, so it has its own test and counts as 0.
  if (tf < 0.00001f || tf != tf) return Ref<Path>(a);
  if (tf > 0.99999f) return Ref<Path>(b);
  const double t = tf;
  const uint32_t na = spline_count(a), nb = spline_count(b);
  const uint32_t total = std::max(na, nb);
  SplineBuffer buffer_a(na), buffer_b(nb), buffer_out(total);
  Spline *A = buffer_a.get(), *B = buffer_b.get(), *out = buffer_out.get();
  if (!A || !B || !out) return nullptr;
  if (a) make_splines(a, A);
  if (b) make_splines(b, B);

  const uint32_t n = std::min(na, nb);
  for (uint32_t k = 0; k < n; ++k) out[k] = A[k];
  uint32_t s = 0;
  bool all_closed = true;
  uint32_t i = 0;
  for (; i < n; ++i) {
    if (!A[i].ends_subpath && !B[i].ends_subpath) {
      // At the last shared index at least one chain has no next spline, so there is no joint to
      // mix, only this end.
      if (i + 1 == n) {
        mix_joint_end(out, A, B, i, t);
      } else {
        mix_splines(out, A, B, i, i + 1, t);
      }
    } else if (all_closed && A[i].closes_subpath && B[i].closes_subpath) {
      // Both subpaths close here: the end of i is joined to the start of s, keeping the blended
      // outline closed.
      mix_splines(out, A, B, i, s, t);
      s = i + 1;
    } else {
      mix_end(out, A, B, i, t);
      mix_start(out, A, B, s, t);
      // After the first pair of ends that do not both close, later subpaths take this branch too,
      // their starts and ends mixed separately.
      all_closed = false;
      s = i + 1;
    }
  }
  // The last shared subpath never reached an end mark, so its start is still unmixed.
  if (s < i) mix_start(out, A, B, s, t);

  if (na > nb) {
    for (uint32_t k = nb; k < na; ++k) {
      out[k] = A[k];
      // With no spline on the other side there is no point to shrink into; the splines stay as
      // they are.
      if (nb == 0) continue;
      const DXPoint e = B[nb - 1].end;
      // With a start at x 10, e at x 0 and t 0.25 this gives 7.5, and the handles keep 0.75 of
      // their length. Angles stay, so the piece shrinks without turning.
      out[k].start = lerp(A[k].start, e, t);
      out[k].end = lerp(A[k].end, e, t);
      out[k].start_length = A[k].start_length * (1 - t);
      out[k].end_length = A[k].end_length * (1 - t);
    }
  } else if (nb > na) {
    for (uint32_t k = na; k < nb; ++k) {
      out[k] = B[k];
      if (na == 0) continue;
      const DXPoint e = A[na - 1].end;
      // The mirror case: at small t the piece sits near e with handles close to 0, and it reaches
      // its full shape as t nears 1.
      out[k].start = lerp(e, B[k].start, t);
      out[k].end = lerp(e, B[k].end, t);
      out[k].start_length = B[k].start_length * t;
      out[k].end_length = B[k].end_length * t;
    }
  }

  Ref<DXPath> dx = DXPathCreateMutable();
  if (!dx) return nullptr;
  if (total > 0) DXPathMoveToPoint(dx.get(), nullptr, out[0].start.x, out[0].start.y);
  for (uint32_t k = 0; k < total; ++k) {
    const Spline &sp = out[k];
    if (sp.start_length == 0 && sp.end_length == 0) {
      DXPathAddLineToPoint(dx.get(), nullptr, sp.end.x, sp.end.y);
    } else {
      DXPoint h1 = sp.start, h2 = sp.end;
      if (sp.start_length != 0)
        h1 = {sp.start.x + sp.start_length * std::cos(sp.start_angle),
              sp.start.y + sp.start_length * std::sin(sp.start_angle)};
      if (sp.end_length != 0)
        h2 = {sp.end.x + sp.end_length * std::cos(sp.end_angle), sp.end.y + sp.end_length * std::sin(sp.end_angle)};
      DXPathAddCurveToPoint(dx.get(), nullptr, h1.x, h1.y, h2.x, h2.y, sp.end.x, sp.end.y);
    }
    if (sp.closes_subpath) DXPathCloseSubpath(dx.get());
    // Moves only when another spline follows, so the path gets no trailing move.
    if (sp.ends_subpath && k + 1 < total) DXPathMoveToPoint(dx.get(), nullptr, out[k + 1].start.x, out[k + 1].start.y);
  }
  return Path::new_path(dx.get());
}

void point_interpolate(DXPoint *out, DXPoint a, DXPoint b, float t, float start_angle, float end_angle) {
  auto wrap = [](float angle) {
    // Brings the angle into -pi to pi, where the polynomials below hold: 4 becomes about -2.283.
    if (angle < -3.14159265f || angle > 3.14159265f) {
      const float f = angle * 0.15915494f + 0.5f;
      angle = (f - std::floor(f)) * 6.28318531f - 3.14159265f;
    }
    return angle;
  };
  auto cosine = [](float x) {
    // An even polynomial near the cosine, not exact: at 0 it gives 0.9986. The sine below is odd
    // and gives exactly 0 there.
    const float x2 = x * x;
    return ((-0.000969668f * x2 + 0.03922769f) * x2 - 0.4953497f) * x2 + 0.99860674f;
  };
  auto sine = [](float x) {
    const float x2 = x * x;
    return ((0.0054653967f * x2 - 0.1534627f) * x2 + 0.9844168f) * x;
  };
  const float s = wrap(start_angle), e = wrap(end_angle);
  const float cs = cosine(s), ss = sine(s), ce = cosine(e), se = sine(e);
  const float ax = float(a.x), ay = float(a.y), bx = float(b.x), by = float(b.y);
  const float dx = bx - ax, dy = by - ay;
  const float ux = dx * ce - dy * ss, uy = dy * ce + dx * ss;
  const float vx = dx * cs - dy * se, vy = dy * cs + dx * se;
  const float cross_uv = ux * vy - uy * vx;
  // Parallel tangents meet nowhere: the motion stays on the chord.
  float cx = (ax + bx) / 2, cy = (ay + by) / 2;
  if (cross_uv != 0) {
    // k is the distance along u from a to where the line through b along v crosses. A tiny cross
    // product can overflow it, and the midpoint then stays.
    const float k = (dx * vy - dy * vx) / cross_uv;
    if (std::isfinite(k)) cx = ax + k * ux, cy = ay + k * uy;
  }
  const float m = 1 - t;
  // t of 0 gives a and 1 gives b, rounded to float; t is not clamped.
  out->x = double(m * m * ax + 2 * t * m * cx + t * t * bx);
  out->y = double(m * m * ay + 2 * t * m * cy + t * t * by);
}

}  // namespace LV::Render
