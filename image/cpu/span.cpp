/*
 * Cuts a convex polygon into sections bounded by one left and one right edge, and hands each to a
 * callback as a span record holding edge positions and attributes at a row centre. The iterate
 * entry points differ only in the window of rows they pass on; the callback can move a record to
 * other rows with fe_span_advance. Other functions clip polygons and stepped lines to a rectangle
 * and measure a vertex array. Interpolation runs in double and is narrowed to float on storing.
 */
#include "image/cpu/span.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Halves round away from zero: 2.4 gives 2 and 2.5 gives 3. A section from 1.2 to 3.6 thus covers
// rows 1 to 3, whose centres 1.5, 2.5 and 3.5 lie inside it. Sections that meet at one y round it
// alike, so no row is drawn twice or skipped between them.
int32_t round_row(float v) { return static_cast<int32_t>(lroundf(v)); }

// Keeps attribute loops inside the attr array whatever count a vertex carries.
int32_t set_count(const fe_vertex &v) {
  return std::clamp<int32_t>(v.count, 0, FE_VERTEX_ATTRIBUTES);
}

// Sets up the record for the section from the upper ends ul, ur at height y
// to the lower ends ll, lr at height end, and calls the callback when the
// section covers a row.
// Only the rows in [rows.first, rows.end) are handed on; the record is set up
// at the section's own first row and moved, so a row's values do not depend
// on the window.
struct Window {
  int32_t first, end;
};

void emit_section(uint32_t mode, Window rows, const fe_vertex &ul, const fe_vertex &ur, const fe_vertex &ll,
                  const fe_vertex &lr, float y, float end, fe_span_callback callback,
                  void *argument) {
  int32_t r0 = round_row(y), r1 = round_row(end);
  // A section from 2.6 to 3.4 rounds to row 3 at both ends and draws nothing. Passing this test
  // also proves end > y, so the division below is by a positive height.
  if (!(r0 < r1) || r1 <= rows.first || r0 >= rows.end) return;
  fe_span span;
  std::memset(&span, 0, sizeof span);
  double inv = 1.0 / (static_cast<double>(end) - y);
  // Distance from the section's top to the centre of its first row, between 0 and 1: for y = 1.2
  // the row is 1 and the distance 0.3.
  double off = static_cast<double>(r0) + 0.5 - y;
  span.first_row = r0;
  span.end_row = r1;
  span.row = r0;
  span.mode = mode;
  // An edge from x = 10 at y = 1.2 to x = 20 at y = 6.2 has slope 2 and starts at 10.6 on row 1.
  span.left_dx = static_cast<float>((static_cast<double>(ll.x) - ul.x) * inv);
  span.right_dx = static_cast<float>((static_cast<double>(lr.x) - ur.x) * inv);
  span.left_x0 = static_cast<float>(static_cast<double>(span.left_dx) * off + ul.x);
  span.right_x0 = static_cast<float>(static_cast<double>(span.right_dx) * off + ur.x);
  span.left_x = span.left_x0;
  span.right_x = span.right_x0;
  span.left_pixel = round_row(span.left_x);
  span.right_pixel = round_row(span.right_x);
  // The larger count applies to both edges, so a vertex with fewer attributes has its further attr
  // entries read as they are stored.
  span.count = std::max(set_count(ll), set_count(lr));
  for (int32_t a = 0; a < span.count; a++) {
    for (int c = 0; c < 4; c++) {
      float ls = static_cast<float>((static_cast<double>(ll.attr[a][c]) - ul.attr[a][c]) * inv);
      float rs = static_cast<float>((static_cast<double>(lr.attr[a][c]) - ur.attr[a][c]) * inv);
      span.left_step[a][c] = ls;
      span.right_step[a][c] = rs;
      // left0 stays fixed as the base for fe_span_advance, while left holds the value of the
      // current row.
      span.left0[a][c] = span.left[a][c] = static_cast<float>(static_cast<double>(ls) * off + ul.attr[a][c]);
      span.right0[a][c] = span.right[a][c] = static_cast<float>(static_cast<double>(rs) * off + ur.attr[a][c]);
    }
  }
  // first_row remains the section's own first row, because later advances measure from it; only
  // the current values move.
  if (rows.first > r0) fe_span_advance(&span, rows.first);
  span.end_row = std::min(r1, rows.end);
  // The record lives on this stack frame, so the callback must not keep the pointer.
  callback(&span, argument);
}

void iterate(uint32_t mode, Window rows, int32_t n, const fe_vertex *v, fe_span_callback callback,
             void *argument);

}  // namespace

void fe_span_iterate(uint32_t mode, int32_t n, const fe_vertex *v, fe_span_callback callback,
                     void *argument) {
  iterate(mode, Window{INT32_MIN, INT32_MAX}, n, v, callback, argument);
}

void fe_span_iterate_rows(uint32_t mode, int32_t first_row, int32_t end_row, int32_t n, const fe_vertex *v,
                          fe_span_callback callback, void *argument) {
  // An empty or reversed window makes no callback.
  if (first_row < end_row) iterate(mode, Window{first_row, end_row}, n, v, callback, argument);
}

void fe_span_iterate_state(const fe_fragment_state *state, int32_t n, const fe_vertex *v, fe_span_callback callback,
                           void *argument) {
  // The band rows of the state count only when banded is set; otherwise the whole polygon is
  // walked.
  if (state->banded)
    fe_span_iterate_rows(state->mode, state->band_first_row, state->band_end_row, n, v, callback, argument);
  else
    fe_span_iterate(state->mode, n, v, callback, argument);
}

namespace {

// Walks two chains down from the topmost vertex, one by rising and one by falling index. Each step
// ends at the nearer next vertex, cuts the other chain's edge at that y and emits the section
// between.
void iterate(uint32_t mode, Window rows, int32_t n, const fe_vertex *v, fe_span_callback callback,
             void *argument) {
  if (n < 3) return;
  int32_t top = 0;
  for (int32_t i = 1; i < n; i++)
    if (v[i].y < v[top].y) top = i;
  auto up = [n](int32_t i) { return i + 1 == n ? 0 : i + 1; };
  auto down = [n](int32_t i) { return i == 0 ? n - 1 : i - 1; };
  int32_t ri = top, li = top;
  float y = v[top].y;
  fe_vertex R = v[top], L = v[top];
  // Each step moves at least one chain to its next vertex; a convex polygon
  // needs fewer than n steps, the bound only stops malformed input.
  for (int32_t step = 0; step < 2 * n + 2; step++) {
    // Skips horizontal edges, which span no rows. For the square (0,0), (4,0), (4,4), (0,4) the
    // rising chain moves to (4,0) before the first section. The test against top ends the loop
    // when all vertices share one y.
    while (up(ri) != top && v[up(ri)].y == y) {
      ri = up(ri);
      R = v[ri];
    }
    while (down(li) != top && v[down(li)].y == y) {
      li = down(li);
      L = v[li];
    }
    const fe_vertex &nl = v[down(li)], &nr = v[up(ri)];
    float yl = nl.y, yr = nr.y;
    float dl = yl - y, dr = yr - y;
    fe_vertex L0 = L, R0 = R;
    float end;
    // Ends closer than 0.001 count as level, so both chains move on together and no sliver section
    // arises. The second condition requires the left chain to go down.
    if (std::fabs(dl - dr) < 0.001f && y < yl) {
      li = down(li);
      ri = up(ri);
      L = v[li];
      R = v[ri];
      end = yl;
    } else if (dl > dr) {
      // The nearer vertex is not below y, so this chain has reached the bottom and the walk is
      // over.
      if (yr <= y) return;
      ri = up(ri);
      R = v[ri];
      // With the left vertex at y = 10 and the right at 4, the left edge is cut at 4. li stays, so
      // the next step continues along the same edge from the cut.
      fe_vertex_interpolate_with_y(&L, &L0, &nl, yr);
      end = yr;
    } else if (dl < dr) {
      if (yl <= y) return;
      li = down(li);
      L = v[li];
      fe_vertex_interpolate_with_y(&R, &R0, &nr, yl);
      end = yl;
    } else {
      // Reached when both chains are level but no longer descend, the normal end at a flat bottom,
      // and also when a y is NaN.
      return;
    }
    // Positions decide which chain is the left one, so polygons of either winding work.
    if (R0.x >= L0.x && R.x >= L.x)
      emit_section(mode, rows, L0, R0, L, R, y, end, callback, argument);
    else
      emit_section(mode, rows, R0, L0, R, L, y, end, callback, argument);
    y = end;
  }
}

}  // namespace

// Computes from the base values rather than adding a step to the previous row, so rounding does
// not build up and rows can be visited in any order. With slope 2, base 10.6 and first row 1, row
// 4 gives 16.6. The row is not checked against end_row.
void fe_span_advance(fe_span *span, int32_t row) {
  double d = static_cast<double>(row) - span->first_row;
  span->left_x = static_cast<float>(static_cast<double>(span->left_dx) * d + span->left_x0);
  span->right_x = static_cast<float>(static_cast<double>(span->right_dx) * d + span->right_x0);
  int32_t count = std::clamp<int32_t>(span->count, 0, FE_VERTEX_ATTRIBUTES);
  for (int32_t a = 0; a < count; a++) {
    for (int c = 0; c < 4; c++) {
      span->left[a][c] = static_cast<float>(static_cast<double>(span->left_step[a][c]) * d + span->left0[a][c]);
      span->right[a][c] = static_cast<float>(static_cast<double>(span->right_step[a][c]) * d + span->right0[a][c]);
    }
  }
  span->row = row;
  span->left_pixel = round_row(span->left_x);
  span->right_pixel = round_row(span->right_x);
}

namespace {

float lerp(float a, float b, double t) {
  return static_cast<float>(a + (static_cast<double>(b) - a) * t);
}

void interpolate(fe_vertex *out, const fe_vertex *a, const fe_vertex *b, double t) {
  int32_t count = std::max(set_count(*a), set_count(*b));
  // Built in a local so that out may be one of the inputs; attributes beyond count come out zero.
  fe_vertex r;
  std::memset(&r, 0, sizeof r);
  r.x = lerp(a->x, b->x, t);
  r.y = lerp(a->y, b->y, t);
  r.z = lerp(a->z, b->z, t);
  r.w = lerp(a->w, b->w, t);
  r.count = count;
  for (int32_t i = 0; i < count; i++)
    for (int c = 0; c < 4; c++) r.attr[i][c] = lerp(a->attr[i][c], b->attr[i][c], t);
  *out = r;
}

}  // namespace

// The ends must differ in y, since their difference is the divisor. t is not clamped: a y outside
// the edge extrapolates.
void fe_vertex_interpolate_with_y(fe_vertex *out, const fe_vertex *a, const fe_vertex *b, float y) {
  double t = (static_cast<double>(y) - a->y) / (static_cast<double>(b->y) - a->y);
  interpolate(out, a, b, t);
  // Stores the requested y itself, not the rounded result, because iterate and the clipper compare
  // coordinates exactly.
  out->y = y;
}

void fe_vertex_interpolate_with_x(fe_vertex *out, const fe_vertex *a, const fe_vertex *b, float x) {
  double t = (static_cast<double>(x) - a->x) / (static_cast<double>(b->x) - a->x);
  interpolate(out, a, b, t);
  out->x = x;
}

// Clips against one line. Bit 0 of code selects y instead of x, bit 1 keeps the side at or below
// value instead of at or above. Points on the line count as inside. out must not overlap v, as one
// input vertex can write two.
void fe_clip_polygon_edge(const fe_vertex *v, int32_t count, fe_vertex *out, int32_t *out_count,
                          uint32_t code, float value) {
  bool use_y = code & 1, keep_below = code & 2;
  auto coordinate = [use_y](const fe_vertex &p) { return use_y ? p.y : p.x; };
  auto inside = [&](const fe_vertex &p) {
    return keep_below ? coordinate(p) <= value : coordinate(p) >= value;
  };
  auto crossing = [&](fe_vertex *o, const fe_vertex &a, const fe_vertex &b) {
    if (use_y)
      fe_vertex_interpolate_with_y(o, &a, &b, value);
    else
      fe_vertex_interpolate_with_x(o, &a, &b, value);
  };
  int32_t n = 0;
  for (int32_t i = 0; i < count; i++) {
    const fe_vertex &prev = v[i == 0 ? count - 1 : i - 1], &cur = v[i];
    bool in_prev = inside(prev), in_cur = inside(cur);
    // An entering edge adds the crossing and then the vertex, a leaving edge the crossing alone.
    // Clipping a square from x = 0 to 4 at x >= 1 gives (1,0), (4,0), (4,4), (1,4). The two ends
    // lie on different sides, so the interpolation never divides by zero.
    if (in_cur) {
      if (!in_prev) crossing(&out[n++], prev, cur);
      out[n++] = cur;
    } else if (in_prev) {
      crossing(&out[n++], prev, cur);
    }
  }
  *out_count = n;
}

void fe_clip_polygon_rect(const fe_vertex *vertices, int32_t count, fe_vertex *out,
                          int32_t *out_count, const double rect[4]) {
  *out_count = 0;
  if (count <= 0) return;
  // rect is origin and size: {10, 20, 30, 40} keeps x from 10 to 40 and y from 20 to 60. Each
  // value pairs with the code at the same index below.
  const float values[4] = {static_cast<float>(rect[0]), static_cast<float>(rect[0] + rect[2]),
                           static_cast<float>(rect[1]), static_cast<float>(rect[1] + rect[3])};
  const uint32_t codes[4] = {0, 2, 1, 3};
  // Works on copies, so out is written only at the end and may be the input array; its room is the
  // caller's duty.
  std::vector<fe_vertex> a(vertices, vertices + count), b;
  for (int e = 0; e < 4; e++) {
    int32_t n = static_cast<int32_t>(a.size());
    b.resize(static_cast<size_t>(fe_clip_edge_room(n)));
    int32_t m = 0;
    fe_clip_polygon_edge(a.data(), n, b.data(), &m, codes[e], values[e]);
    b.resize(static_cast<size_t>(m));
    a.swap(b);
    if (a.empty()) return;
  }
  std::copy(a.begin(), a.end(), out);
  *out_count = static_cast<int32_t>(a.size());
}

// Gives x, y, width and height, the same form fe_clip_polygon_rect takes; no vertices give all
// zeros.
void fe_vertex_array_bounds(double out[4], const fe_vertex *v, int32_t count) {
  if (count <= 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  double x0 = v[0].x, y0 = v[0].y, x1 = x0, y1 = y0;
  for (int32_t i = 1; i < count; i++) {
    x0 = std::min<double>(x0, v[i].x);
    x1 = std::max<double>(x1, v[i].x);
    y0 = std::min<double>(y0, v[i].y);
    y1 = std::max<double>(y1, v[i].y);
  }
  out[0] = x0;
  out[1] = y0;
  out[2] = x1 - x0;
  out[3] = y1 - y0;
}

// Sums the cross products of neighbouring vertices. The sign follows the winding: (0,0), (4,0),
// (4,4), (0,4) gives 16, the reverse order -16.
float fe_vertex_array_area(const fe_vertex *v, int32_t count) {
  if (count < 3) return 0;
  float sum = 0;
  for (int32_t i = 0; i < count; i++) {
    const fe_vertex &a = v[i], &b = v[i + 1 == count ? 0 : i + 1];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum * 0.5f;
}

namespace {

// 1 below the rectangle (y beyond its far edge), else 2 above it; plus 4
// right of it, else 8 left of it.
uint32_t outcode(const double p[2], const double lo[2], const double hi[2]) {
  uint32_t code = p[1] > hi[1] ? 1 : (p[1] < lo[1] ? 2 : 0);
  return code | (p[0] > hi[0] ? 4 : (p[0] < lo[0] ? 8 : 0));
}

// A step index as an integer within [0, count].
uint32_t step_index(double v, uint32_t count) {
  // Catches NaN as well as negatives, and the next line caps large values, since converting a
  // double outside the integer's range is undefined.
  if (!(v > 0)) return 0;
  return v < count ? static_cast<uint32_t>(v) : count;
}

}  // namespace

// Moves outside ends onto the rectangle's edges until both are inside or both lie beyond one edge.
// ca and cb must be the outcodes of a and b. The ends are changed in place, even when the result
// is false.
bool fe_clip_line_1(double a[2], uint32_t ca, double b[2], uint32_t cb, const double lo[2],
                    const double hi[2]) {
  // Each move puts one end on an edge and clears that edge's bit, so four
  // moves per end are the most a line can need.
  for (int moves = 0; moves < 16; moves++) {
    if (!ca && !cb) return true;
    if (ca & cb) return false;
    double *e = ca ? a : b;
    uint32_t code = ca ? ca : cb;
    double x, y;
    if (code & 3) {
      y = code & 1 ? hi[1] : lo[1];
      // No division by zero: the other end lacks this bit, so the two ends differ in y. The x case
      // below holds likewise.
      x = a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]);
    } else {
      x = code & 4 ? hi[0] : lo[0];
      y = a[1] + (b[1] - a[1]) * (x - a[0]) / (b[0] - a[0]);
    }
    e[0] = x, e[1] = y;
    (ca ? ca : cb) = outcode(e, lo, hi);
  }
  return false;
}

// Finds which of count steps of d from p lie in the rectangle and moves p to the first. With p.x =
// -5, d.x = 2 and x limits 0 to 10, the line is cut at 0 and 10, giving 2.5 and 7.5, so steps 3 to
// 6 remain and p.x becomes 1. On false, p and the outputs are untouched.
bool fe_clip_vector_rect(double p[2], const double d[2], uint32_t count, const double rect[4],
                         uint32_t *first, uint32_t *length) {
  const double lo[2] = {rect[0], rect[1]}, hi[2] = {rect[0] + rect[2], rect[1] + rect[3]};
  const double n = static_cast<float>(count);
  double a[2] = {p[0], p[1]}, b[2] = {p[0] + n * d[0], p[1] + n * d[1]};
  uint32_t ca = outcode(a, lo, hi), cb = outcode(b, lo, hi);
  if (!ca && !cb) {
    if (first) *first = 0;
    if (length) *length = count;
    return true;
  }
  if ((ca & cb) || !fe_clip_line_1(a, ca, b, cb, lo, hi)) return false;
  double t0, t1;
  const float dx = static_cast<float>(d[0]), dy = static_cast<float>(d[1]);
  // Divides by the larger component of d, where the step index is most exact. The 0.001 slack
  // keeps a step whose end falls on the edge but for rounding.
  if (std::fabs(dx) > std::fabs(dy) && std::fabs(dx) > 0.0001f) {
    t0 = std::ceil((a[0] - p[0]) / d[0] - 0.001);
    t1 = std::floor((b[0] - p[0]) / d[0] + 0.001);
  } else if (std::fabs(dy) > 0.0001f) {
    t0 = std::ceil((a[1] - p[1]) / d[1] - 0.001);
    t1 = std::floor((b[1] - p[1]) / d[1] + 0.001);
  } else {
    // A step too small on both axes gives no usable divisor, so the full run is kept.
    t0 = 0;
    t1 = count;
  }
  if (!(t0 < t1)) return false;
  uint32_t i0 = step_index(t0, count), i1 = step_index(t1, count);
  if (i0 >= i1) return false;
  p[0] += i0 * d[0];
  p[1] += i0 * d[1];
  if (first) *first = i0;
  if (length) *length = i1 - i0;
  return true;
}
