#include "compositor/software/poly.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "compositor/software/sw_math.h"

namespace LV::OGL {

namespace {

// The bits of an attribute mask that name attributes; the loops over a
// mask visit only its set bits.
constexpr unsigned kLiveAttributes = (1u << kPolyAttributeCount) - 1;

}  // namespace

void poly_clip_mix(ogl_poly_vert *out, ogl_poly_vert const *p, ogl_poly_vert const *n, unsigned mask, double t) {
  *out = *p;
  unsigned const live = (mask | (1u << kPolyW)) & ~(1u << kPolyQ);
  for (unsigned i = 0; i < kPolyAttributeCount; i++)
    if (live & (1u << i)) out->f[i] = float(double(n->f[i] - p->f[i]) * t + p->f[i]);
  if (mask & kPolyMaskQ) out->f[kPolyQ] = sw_recip(out->f[kPolyW]);
}

void ogl_poly_scan_increment_n(float *values, float const *deltas, unsigned mask, int n) {
  float const k = float(n);
  for (unsigned live = mask & kLiveAttributes; live; live &= live - 1) {
    unsigned const i = unsigned(std::countr_zero(live));
    values[i] += k * deltas[i];
  }
}

void ogl_poly_scan_step_rows(float *values, float const *deltas, unsigned mask, int count) {
  for (unsigned live = mask & kLiveAttributes; live; live &= live - 1) {
    unsigned const i = unsigned(std::countr_zero(live));
    float v = values[i];
    float const d = deltas[i];
    // Adding a zero more than once changes nothing more than adding it once.
    if (d == 0)
      v += d;
    else
      for (int k = 0; k < count; k++) v += d;
    values[i] = v;
  }
}

namespace {

// Sutherland-Hodgman against the half-plane d(v) >= 0, with d(v) given per
// vertex in d[].
void clip_by_distances(ogl_poly const *in, ogl_poly *out, float const *d) {
  out->count = 0;
  out->mask = in->mask;
  unsigned const n = in->count;
  if (n == 0 || n > kPolyCapacity) return;
  unsigned prev = n - 1;
  for (unsigned i = 0; i < n; prev = i, i++) {
    float const dp = d[prev], dn = d[i];
    // A convex input gains at most one vertex; anything else is cut short
    // instead of writing past the record.
    if (out->count + 2u > kPolyCapacity) {
      out->count = 0;
      return;
    }
    if (dp >= 0 && dn >= 0) {
      out->v[out->count++] = in->v[i];
    } else if (dp >= 0) {
      double const t = double(dp) / (double(dp) - double(dn));
      poly_clip_mix(&out->v[out->count++], &in->v[prev], &in->v[i], in->mask, t);
    } else if (dn >= 0) {
      double const t = double(dp) / (double(dp) - double(dn));
      poly_clip_mix(&out->v[out->count++], &in->v[prev], &in->v[i], in->mask, t);
      out->v[out->count++] = in->v[i];
    }
  }
}

}  // namespace

void ogl_poly_clip_plane(ogl_poly const *in, ogl_poly *out, float a, float b, float c) {
  float d[kPolyCapacity];
  unsigned const n = in->count <= kPolyCapacity ? in->count : 0;
  for (unsigned i = 0; i < n; i++) {
    ogl_poly_vert const &v = in->v[i];
    d[i] = a * v.f[kPolyX] + b * v.f[kPolyY] + c * v.f[kPolyW];
  }
  clip_by_distances(in, out, d);
}

ogl_poly const *ogl_poly_clip_w(ogl_poly const *in, ogl_poly *out, float minimum) {
  if (in->count > kPolyCapacity) return nullptr;
  float d[kPolyCapacity];
  unsigned behind = 0;
  for (unsigned i = 0; i < in->count; i++) {
    d[i] = in->v[i].f[kPolyW] - minimum;
    if (d[i] < 0 || d[i] != d[i]) behind++, d[i] = d[i] < 0 ? d[i] : -1.0f;
  }
  if (behind == 0) return in;
  if (behind == in->count) return nullptr;
  clip_by_distances(in, out, d);
  return out->count ? out : nullptr;
}

namespace {

struct Extents {
  float min_x, max_x, min_y, max_y;
  unsigned top;
};

// Extents and top vertex; false when the polygon is degenerate or has a
// position that is not a finite number.
bool measure(ogl_poly const &p, Extents *e) {
  bool const q = (p.mask & kPolyMaskQ) != 0;
  unsigned const n = p.count;
  if (n < 3) return false;
  float xs[kPolyCapacity], ys[kPolyCapacity];
  for (unsigned i = 0; i < n; i++) {
    ogl_poly_vert const &v = p.v[i];
    xs[i] = q ? v.f[kPolyX] * v.f[kPolyQ] : v.f[kPolyX];
    ys[i] = q ? v.f[kPolyY] * v.f[kPolyQ] : v.f[kPolyY];
    if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) return false;
  }
  *e = Extents{xs[0], xs[0], ys[0], ys[0], 0};
  float area = 0;
  for (unsigned i = 0, prev = n - 1; i < n; prev = i, i++) {
    area += xs[prev] * ys[i] - ys[prev] * xs[i];
    if (ys[i] < e->min_y) e->min_y = ys[i], e->top = i;
    e->max_y = std::fmax(e->max_y, ys[i]);
    e->min_x = std::fmin(e->min_x, xs[i]);
    e->max_x = std::fmax(e->max_x, xs[i]);
  }
  return std::fabs(area) >= 1.0f;
}

struct Chain {
  float value[kPolyAttributeCount];
  float delta[kPolyAttributeCount];
  unsigned vertex;
  int end;
};

// Moves chain c one edge on, from its vertex to the next one in direction
// step (n - 1 backwards, 1 forwards), for row y.
void next_edge(Chain &c, ogl_poly const &p, unsigned step, int y) {
  ogl_poly_vert const &a = p.v[c.vertex];
  c.vertex = (c.vertex + step) % p.count;
  ogl_poly_vert const &b = p.v[c.vertex];
  float dy = b.f[kPolyY] - a.f[kPolyY];
  if (dy == 0) dy = 1.0f;
  float const offset = (0.5f - a.f[kPolyY]) + float(y);
  unsigned const mask = p.mask & ~(1u << kPolyY);
  for (unsigned i = 0; i < kPolyAttributeCount; i++)
    if (mask & (1u << i)) {
      c.delta[i] = (b.f[i] - a.f[i]) / dy;
      c.value[i] = c.delta[i] * offset + a.f[i];
    }
  c.end = sw_int(std::floor(b.f[kPolyY] + 0.5f));
}

// The attributes of a span between edge values l and r at pixel first.
void span_values(float const *l, float const *r, unsigned mask, int first, float *values, float *dx) {
  float const xl = l[kPolyX], xr = r[kPolyX];
  float const inv = xr == xl ? 1.0f : 1.0f / (xr - xl);
  float const offset = (float(first) + 0.5f) - xl;
  for (unsigned live = mask & kLiveAttributes; live; live &= live - 1) {
    unsigned const i = unsigned(std::countr_zero(live));
    dx[i] = (r[i] - l[i]) * inv;
    values[i] = dx[i] * offset + l[i];
  }
}

// The pixels first .. last whose centres lie between the edges at xl and
// xr (left ones in, right ones out), within x0 <= x < x1; first > last
// when there are none.
void span_pixels(float xl, float xr, int x0, int x1, int *first, int *last) {
  int l = sw_int(std::floor(xr - 0.5f));
  if (xr - float(l) == 0.5f) l--;
  int f = sw_int(std::ceil(xl - 0.5f));
  *first = f < x0 ? x0 : f;
  *last = l >= x1 ? x1 - 1 : l;
}

void emit_span(Chain const &a, Chain const &b, unsigned mask, int flags, int x0, int x1, int y,
               ogl_poly_span_function callback, void *info) {
  bool const a_left = a.value[kPolyX] <= b.value[kPolyX];
  Chain const &l = a_left ? a : b;
  Chain const &r = a_left ? b : a;
  int first, last;
  span_pixels(l.value[kPolyX], r.value[kPolyX], x0, x1, &first, &last);
  if (first > last) return;
  unsigned const attrs = mask & ~kPolyMaskPosition;
  ogl_poly_vert values, dx, dy, dxy;
  span_values(l.value, r.value, attrs, first, values.f, dx.f);
  ogl_poly_vert *dyp = nullptr, *dxyp = nullptr;
  if (flags & 1) {
    float l2[kPolyAttributeCount], r2[kPolyAttributeCount];
    for (unsigned i = 0; i < kPolyAttributeCount; i++) {
      l2[i] = (mask & (1u << i)) ? l.value[i] + l.delta[i] : 0.0f;
      r2[i] = (mask & (1u << i)) ? r.value[i] + r.delta[i] : 0.0f;
    }
    ogl_poly_vert values2, dx2;
    span_values(l2, r2, attrs, first, values2.f, dx2.f);
    for (unsigned i = 0; i < kPolyAttributeCount; i++) {
      bool const live = (attrs & (1u << i)) != 0;
      dy.f[i] = live ? values2.f[i] - values.f[i] : 0.0f;
      dxy.f[i] = live ? dx2.f[i] - dx.f[i] : 0.0f;
    }
    dyp = &dy, dxyp = &dxy;
  }
  callback(first, y, last - first + 1, &values, &dx, dyp, dxyp, mask & ~kPolyMaskPosition, info);
}

// The run of count rows from y between chains a and b in one call of rows,
// where every row would get the same span: both edges vertical, and every
// attribute either still along both edges or changing alike along both
// from one value, so that its change across the span is 0 on every row
// and its value at the first pixel is the edge's. 1/w (q) must be still:
// its zeros are divided by. False, with nothing called, for any other run.
bool emit_rows(Chain const &a, Chain const &b, unsigned mask, int x0, int x1, int y, int count,
               ogl_poly_rows_function rows, void *info) {
  if (a.delta[kPolyX] != 0 || b.delta[kPolyX] != 0) return false;
  bool const a_left = a.value[kPolyX] <= b.value[kPolyX];
  Chain const &l = a_left ? a : b;
  Chain const &r = a_left ? b : a;
  unsigned const attrs = mask & ~kPolyMaskPosition;
  ogl_poly_vert step{};
  for (unsigned live = attrs & kLiveAttributes; live; live &= live - 1) {
    unsigned const i = unsigned(std::countr_zero(live));
    if (l.delta[i] == 0 && r.delta[i] == 0) continue;
    if (i == kPolyQ || l.delta[i] != r.delta[i] || l.value[i] != r.value[i]) return false;
    step.f[i] = l.delta[i];
  }
  int first, last;
  span_pixels(l.value[kPolyX], r.value[kPolyX], x0, x1, &first, &last);
  if (first > last) return true;
  ogl_poly_vert values, dx;
  span_values(l.value, r.value, attrs, first, values.f, dx.f);
  rows(first, y, last - first + 1, count, &values, &dx, &step, attrs, info);
  return true;
}

// Chain c moved count rows on, one row at a time as the per-row scan moves
// it, so that its values stay those of that scan.
void step_rows(Chain &c, unsigned mask, int count) { ogl_poly_scan_step_rows(c.value, c.delta, mask, count); }

}  // namespace

void ogl_poly_scan(ogl_poly *polygon, int flags, int x0, int y0, int x1, int y1, ogl_poly_span_function callback,
                   void *info, ogl_poly_rows_function rows) {
  if (polygon->count > kPolyMaxScanVertices) return;
  ogl_poly buffers[2];
  ogl_poly *p = polygon;
  Extents e{};
  bool clipped = false;
  for (;;) {
    if (!measure(*p, &e)) return;
    if (float(y0) > e.max_y || float(y1) <= e.min_y || float(x0) > e.max_x || float(x1) <= e.min_x) return;
    constexpr float kRange = 32768.0f;
    if (clipped || (e.min_x >= -kRange && e.max_x <= kRange && e.min_y >= -kRange && e.max_y <= kRange)) break;
    // Far outside the 16-bit range: clip to the rectangle in homogeneous
    // coordinates once, then measure again.
    clipped = true;
    float const planes[4][3] = {{1, 0, -float(x0)}, {-1, 0, float(x1)}, {0, 1, -float(y0)}, {0, -1, float(y1)}};
    unsigned outside[4] = {0, 0, 0, 0};
    for (unsigned i = 0; i < p->count; i++) {
      ogl_poly_vert const &v = p->v[i];
      for (unsigned k = 0; k < 4; k++)
        if (planes[k][0] * v.f[kPolyX] + planes[k][1] * v.f[kPolyY] + planes[k][2] * v.f[kPolyW] < 0) outside[k]++;
    }
    ogl_poly const *from = p;
    unsigned next = 0;
    for (unsigned k = 0; k < 4; k++) {
      if (outside[k] == p->count) return;
      if (outside[k] == 0) continue;
      ogl_poly_clip_plane(from, &buffers[next], planes[k][0], planes[k][1], planes[k][2]);
      if (buffers[next].count == 0) return;
      from = &buffers[next];
      next ^= 1;
    }
    if (from == p) break;
    p = const_cast<ogl_poly *>(from);
    if (p->count > kPolyMaxScanVertices) return;
  }

  unsigned mask = p->mask;
  unsigned const n = p->count;
  if (mask & kPolyMaskDividePending) {
    // Positions, texture coordinates and colours are divided by w here, at
    // the vertices, so that a consumer multiplying by 1/q per pixel gets
    // each of them back perspective-correct.
    unsigned const divided = mask & (kPolyMaskPosition | kPolyMaskColor | 0xFF00u);
    for (unsigned v = 0; v < n; v++) {
      float const q = p->v[v].f[kPolyQ];
      for (unsigned i = 0; i < kPolyAttributeCount; i++)
        if (divided & (1u << i)) p->v[v].f[i] *= q;
    }
    mask &= ~kPolyMaskDividePending;
    p->mask = uint16_t(mask);
  }

  int y = sw_int(std::ceil(e.min_y - 0.5f));
  if (e.min_y - float(y) == 0.5f) y++;
  Chain a{}, b{};
  a.vertex = b.vertex = e.top;
  a.end = b.end = y - 1;
  unsigned remaining = n;
  unsigned const step_mask = mask & ~(1u << kPolyY);
  while (remaining > 0 && y < y1) {
    while (a.end <= y && remaining > 0) next_edge(a, *p, n - 1, y), remaining--;
    while (b.end <= y && remaining > 0) next_edge(b, *p, 1, y), remaining--;
    // Rows above the rectangle are skipped in one step, up to the end of
    // the current stretch or the first visible row.
    int e_row = a.end < b.end ? a.end : b.end;
    if (e_row > y0) e_row = y0;
    if (y < e_row) {
      ogl_poly_scan_increment_n(a.value, a.delta, step_mask, e_row - y);
      ogl_poly_scan_increment_n(b.value, b.delta, step_mask, e_row - y);
      y = e_row;
    }
    int const stop = std::min({a.end, b.end, y1});
    if (rows && !(flags & 1) && y >= y0 && y < stop && emit_rows(a, b, mask, x0, x1, y, stop - y, rows, info)) {
      // A chain that ends here starts its next edge afresh.
      if (a.end > stop) step_rows(a, step_mask, stop - y);
      if (b.end > stop) step_rows(b, step_mask, stop - y);
      y = stop;
    }
    for (; y < a.end && y < b.end && y < y1; y++) {
      if (y >= y0) emit_span(a, b, mask, flags, x0, x1, y, callback, info);
      ogl_poly_scan_increment_n(a.value, a.delta, step_mask, 1);
      ogl_poly_scan_increment_n(b.value, b.delta, step_mask, 1);
    }
  }
}

}  // namespace LV::OGL
