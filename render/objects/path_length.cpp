// Lengths and points along render paths: per-segment lengths (arc lengths
// of curves by adaptive subdivision) and the point and tangent at a
// fraction of a segment, by parameter or by arc length.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "render/objects/path.h"

namespace LV::Render {
namespace {

// |v| for a squared length q through the reciprocal square root: a
// single-precision estimate refined twice in double precision.
double rsqrt_length(double q) {
  // Written as a negated test so that NaN gives 0 as well as zero does.
  if (!(q > 0)) return 0;
  double r = double(1.0f / std::sqrt(float(q)));
  // A Newton step for 1/sqrt(q), which roughly doubles the number of correct digits. The float
  // estimate needs two to come close to double precision.
  r = r + (r / 2) * (1 - q * r * r);
  r = r + (r / 2) * (1 - q * r * r);
  // q times 1/sqrt(q) is sqrt(q): for q = 25, r is 0.2 and the length 5.
  return q * r;
}

double leg(DXPoint a, DXPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return rsqrt_length(dx * dx + dy * dy);
}

DXPoint mid(DXPoint a, DXPoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// One piece of a cubic under subdivision: control points, leg lengths and
// its parameter span w (also its flatness tolerance).
struct Piece {
  DXPoint p[4];
  double d01, d12, d23;
  double w;
  int depth;
};

constexpr int kMaxDepth = 29;
// Each split pushes one right half and goes one level deeper, so the stack never holds more pieces
// than the current depth, and 30 slots cover kMaxDepth.
constexpr int kStackSize = 30;

Piece whole(const DXPoint p[4]) {
  return Piece{{p[0], p[1], p[2], p[3]}, leg(p[0], p[1]), leg(p[1], p[2]), leg(p[2], p[3]), 1.0, 0};
}

// Splits at t = 1/2 (de Casteljau): *piece becomes the left half.
void split(Piece *piece, Piece *right) {
  const DXPoint *p = piece->p;
  const DXPoint p01 = mid(p[0], p[1]), p12 = mid(p[1], p[2]), p23 = mid(p[2], p[3]);
  // The right half must be built first, because p points into *piece, which the next assignment
  // overwrites. Halving an end control leg gives the new outer leg directly, so only the two inner
  // legs of each half are measured.
  const DXPoint l2 = mid(p01, p12), r1 = mid(p12, p23);
  const DXPoint m = mid(l2, r1);
  const double w = piece->w / 2;
  const int depth = piece->depth + 1;
  *right = Piece{{m, r1, p23, p[3]}, leg(r1, m), leg(r1, p23), piece->d23 / 2, w, depth};
  *piece = Piece{{p[0], p01, l2, m}, piece->d01 / 2, leg(p01, l2), leg(m, l2), w, depth};
}

// The arc length of a cubic.
double cubic_length(const DXPoint p[4]) {
  Piece stack[kStackSize];
  int top = 0;
  Piece piece = whole(p);
  double total = 0;
  for (;;) {
    const double polygon = piece.d01 + piece.d12 + piece.d23;
    const double chord = leg(piece.p[0], piece.p[3]);
    // The tolerance is the parameter span, which halves with each split. A flat piece is off by at
    // most w / 2, and since the spans sum to 1, the whole is within half a unit unless the depth
    // limit cuts in.
    if (polygon - chord <= piece.w || piece.depth >= kMaxDepth || top >= kStackSize) {
      total += (polygon + chord) / 2;
      if (top == 0) return total;
      piece = stack[--top];
    } else {
      split(&piece, &stack[top++]);
    }
  }
}

// The parameter at which the arc length of the cubic reaches L (0 < L).
double cubic_parameter_at_length(const DXPoint p[4], double L) {
  Piece stack[kStackSize];
  int top = 0;
  Piece piece = whole(p);
  double A = 0, t0 = 0;
  for (;;) {
    const double polygon = piece.d01 + piece.d12 + piece.d23;
    const double chord = leg(piece.p[0], piece.p[3]);
    // Besides being flat, a piece needs control legs of similar length. Only then does the
    // parameter advance almost evenly along it, which the linear step below relies on.
    const bool flat = polygon - chord <= piece.w &&
                      std::fabs(piece.d12 - piece.d23) + std::fabs(piece.d01 - piece.d12) < 1;
    if (flat || piece.depth >= kMaxDepth || top >= kStackSize) {
      const double l = (polygon + chord) / 2;
      // With A = 6, t0 = 0.5, w = 0.25, l = 4 and L = 7 the result is 0.5 + 1 * 0.25 / 4 = 0.5625.
      // A piece of no length gives its start and avoids the division.
      if (L <= A + l) return l > 0 ? std::min(1.0, t0 + (L - A) * piece.w / l) : t0;
      A += l;
      t0 += piece.w;
      // L lies beyond the summed length, which rounding can cause near the end of the curve, so
      // the answer is the end parameter.
      if (top == 0) return 1;
      piece = stack[--top];
    } else {
      split(&piece, &stack[top++]);
    }
  }
}

// A quadratic (current, control, end) raised to a cubic.
void raise_quad(DXPoint p0, DXPoint q, DXPoint p3, DXPoint out[4]) {
  out[0] = p0;
  out[1] = {(p0.x + 2 * q.x) / 3, (p0.y + 2 * q.y) / 3};
  out[2] = {(2 * q.x + p3.x) / 3, (2 * q.y + p3.y) / 3};
  out[3] = p3;
}

}  // namespace

const double *Path::keyframe_lengths() {
  if (double *cached = lengths_.load(std::memory_order_acquire)) return cached;
  const uint8_t *c = codes();
  const DXPoint *p = points();
  if (*c != kCodeMove) return nullptr;
  // At least one slot is requested, because calloc may return null for zero elements and a path of
  // moves alone would look like a failure.
  auto *lengths = static_cast<double *>(calloc(segment_count_ ? segment_count_ : 1, sizeof(double)));
  if (!lengths) return nullptr;
  DXPoint start = p[0], current = p[0];
  p += 1;
  ++c;
  uint32_t k = 0;
  // k is the segment number that interpolate uses, and moves take no slot: move, line, move, cubic
  // fills slot 0 with the line and slot 1 with the cubic. The bound on k keeps writes inside the
  // array.
  for (; *c != kCodeEnd && k < segment_count_; p += points_of(*c), ++c) {
    switch (*c) {
      case kCodeMove:
        start = current = p[0];
        // continue still runs the loop's step, so the move's point and code are passed over.
        continue;
      case kCodeClose:
        lengths[k++] = std::hypot(start.x - current.x, start.y - current.y);
        break;
      case kCodeLine:
        lengths[k++] = std::hypot(p[0].x - current.x, p[0].y - current.y);
        current = p[0];
        break;
      case kCodeQuad: {
        DXPoint cubic[4];
        raise_quad(current, p[0], p[1], cubic);
        lengths[k++] = cubic_length(cubic);
        current = p[1];
        break;
      }
      case kCodeCubic: {
        const DXPoint cubic[4] = {current, p[0], p[1], p[2]};
        lengths[k++] = cubic_length(cubic);
        current = p[2];
        break;
      }
    }
  }
  double *expected = nullptr;
  // Only a finished array is published. If another thread stored one first, this copy is freed and
  // the stored one returned, so earlier callers' pointers stay valid.
  if (lengths_.compare_exchange_strong(expected, lengths, std::memory_order_acq_rel)) return lengths;
  free(lengths);
  return expected;
}

// Walks to the wanted segment while tracking the current point and the subpath's start, evaluates
// it, and goes on to the end only if last is wanted. On a false return, first may already have
// been written.
bool Path::interpolate(uint32_t segment, float tf, bool paced, DXPoint *point, DXPoint *first, DXPoint *last,
                       double *angle) {
  const double *lengths = nullptr;
  if (paced && !(lengths = keyframe_lengths())) return false;
  const uint8_t *c = codes();
  const DXPoint *p = points();
  if (*c != kCodeMove) return false;
  if (first) *first = p[0];
  DXPoint start = p[0], current = p[0];
  p += 1;
  ++c;
  // Counts drawing elements only, so the numbering agrees with keyframe_lengths. Reaching the end
  // code here means that there is no such segment.
  for (uint32_t skipped = 0; skipped < segment; p += points_of(*c), ++c) {
    switch (*c) {
      case kCodeEnd:
        return false;
      case kCodeMove:
        start = current = p[0];
        continue;
      case kCodeClose:
        break;
      case kCodeLine:
        current = p[0];
        break;
      case kCodeQuad:
        current = p[1];
        break;
      case kCodeCubic:
        current = p[2];
        break;
    }
    ++skipped;
  }
  // Skipping stops right after the previous segment, so moves may still precede the wanted one.
  // They set where it starts.
  while (*c == kCodeMove) {
    start = current = p[0];
    p += 1;
    ++c;
  }

  double t = tf;
  DXPoint result;
  double direction = 0;
  if (*c == kCodeEnd) return false;
  // On a straight segment, equal steps of t are equal distances, so paced needs no correction. A
  // close is treated as a line back to the subpath's start.
  if (*c == kCodeClose || *c == kCodeLine) {
    const DXPoint target = *c == kCodeClose ? start : p[0];
    const double dx = target.x - current.x, dy = target.y - current.y;
    result = {current.x + t * dx, current.y + t * dy};
    direction = std::atan2(dy, dx);
  } else {
    DXPoint q[4];
    if (*c == kCodeQuad) {
      raise_quad(current, p[0], p[1], q);
    } else {
      q[0] = current, q[1] = p[0], q[2] = p[1], q[3] = p[2];
    }
    if (paced) {
      // The index is in range because the walk found a drawing element with this number. Zero
      // length is handled apart, since cubic_parameter_at_length expects L above 0.
      const double L = t * lengths[segment];
      t = L == 0 ? 0 : cubic_parameter_at_length(q, L);
    }
    const double s = 1 - t;
    result = {s * s * s * q[0].x + 3 * t * s * s * q[1].x + 3 * t * t * s * q[2].x + t * t * t * q[3].x,
              s * s * s * q[0].y + 3 * t * s * s * q[1].y + 3 * t * t * s * q[2].y + t * t * t * q[3].y};
    // The derivative of the cubic at t, after any correction for pacing, so the angle belongs to
    // the same place as the point.
    const double dx = 3 * (q[1].x - q[0].x) + 6 * t * (q[0].x - 2 * q[1].x + q[2].x) +
                      3 * t * t * (q[3].x - 3 * q[2].x + 3 * q[1].x - q[0].x);
    const double dy = 3 * (q[1].y - q[0].y) + 6 * t * (q[0].y - 2 * q[1].y + q[2].y) +
                      3 * t * t * (q[3].y - 3 * q[2].y + 3 * q[1].y - q[0].y);
    direction = std::atan2(dy, dx);
  }
  if (point) *point = result;
  if (angle) *angle = direction;
  if (last) {
    // c and p still stand at the chosen segment and current at its start, so the walk resumes from
    // there.
    for (; *c != kCodeEnd; p += points_of(*c), ++c) {
      switch (*c) {
        case kCodeClose:
          current = start;
          break;
        case kCodeMove:
          start = current = p[0];
          break;
        default:
          // An element's last point is where it ends: index 0 for a line, 1 for a quadratic and 2
          // for a cubic.
          current = p[points_of(*c) - 1];
          break;
      }
    }
    *last = current;
  }
  return true;
}

}  // namespace LV::Render
