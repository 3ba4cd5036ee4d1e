// Sutherland-Hodgman clipping of compositor primitives against planes.

#include "compositor/clip/clip_primitives.h"

#include <cmath>
#include <cstring>

#include "compositor/primitives/vertex_steps.h"

namespace LV::OGL {

namespace {

constexpr unsigned kLocalBatch = 256;
constexpr unsigned kMaxPlanes = 64;  // longer lists are clipped by their first planes only

float distance(Vertex const &v, ClipPlane const &p) {
  return p.a * float(v.x) + p.b * float(v.y) + p.c * float(v.z) + p.d * float(v.w);
}

// With k from 0 to 256 the result stays between p and c, so the cast can't wrap: k = 0 gives p, k
// = 256 gives c, and 200 to 100 at k = 128 gives 150.
uint8_t lerp_byte(unsigned p, unsigned c, int k) {
  int const diff = int(c) - int(p);
  // floor((c - p) * k / 256), also for negative differences.
  int const step = (diff * k) >> 8;
  return uint8_t(int(p) + step);
}

// Needs the distances to plane already stored in both spare fields, one negative and the other
// not, so the divisor can't be zero. Distances 3 and -1 give t = 0.75, and k = 192 for the colour
// bytes.
Vertex crossing(Vertex const &p, Vertex const &c, ClipPlane const &plane) {
  float const dp = p.spare, dc = c.spare;
  float const t = dp / (dp - dc);
  Vertex v;
  v.x = p.x + (c.x - p.x) * double(t);
  v.y = p.y + (c.y - p.y) * double(t);
  v.z = p.z + (c.z - p.z) * double(t);
  v.w = p.w + (c.w - p.w) * double(t);
  v.s0 = p.s0 + (c.s0 - p.s0) * t;
  v.t0 = p.t0 + (c.t0 - p.t0) * t;
  v.s1 = p.s1 + (c.s1 - p.s1) * t;
  v.t1 = p.t1 + (c.t1 - p.t1) * t;
  v.s2 = p.s2 + (c.s2 - p.s2) * t;
  v.t2 = p.t2 + (c.t2 - p.t2) * t;
  int const k = int(std::floor(t * 256.0f + 0.5f));
  uint32_t color = 0;
  for (unsigned shift = 0; shift < 32; shift += 8)
    color |= uint32_t(lerp_byte((p.color >> shift) & 0xff, (c.color >> shift) & 0xff, k)) << shift;
  v.color = color;
  v.spare = distance(v, plane);
  return v;
}

}  // namespace

void clip_primitives(PrimitiveMode mode, unsigned count, uint16_t const *indices,
                     Vertex const *vertices, LV::Bounds const *scissor, ClipPlane const *planes,
                     LVTransform3D const *transform, bool translation_only, Vertex *batch,
                     unsigned capacity, TriangleSink sink, void *info) {
  Vertex local[kLocalBatch];
  // A batch must hold at least one whole triangle. The local one lives on this stack frame and is
  // refilled after each flush, so sink must finish with the vertices before it returns.
  if (!batch || capacity < 3) {
    batch = local;
    capacity = kLocalBatch;
  }

  // The plane list: the scissor's four planes in front of the given ones.
  ClipPlane const *list[kMaxPlanes];
  unsigned n_planes = 0;
  ClipPlane scissor_planes[4];
  if (scissor) {
    double const x = scissor->x, y = scissor->y, w = scissor->width, h = scissor->height;
    // Each distance is positive inside the rectangle. With x = 10 and width 100, the third plane
    // gives 110 - 120 = -10 for a vertex at x = 120, w = 1.
    scissor_planes[0] = {nullptr, 0, 0, -1, 0, float(y + h)};
    scissor_planes[1] = {nullptr, 0, 0, 1, 0, float(-y)};
    scissor_planes[2] = {nullptr, 0, -1, 0, 0, float(x + w)};
    scissor_planes[3] = {nullptr, 0, 1, 0, 0, float(-x)};
    for (auto &p : scissor_planes) list[n_planes++] = &p;
  }
  for (ClipPlane const *p = planes; p && n_planes < kMaxPlanes; p = p->next) list[n_planes++] = p;

  unsigned size, step;
  switch (mode) {
    case kPrimitiveTriangles: size = 3, step = 3; break;
    case kPrimitiveTriangleStrip: size = 3, step = 1; break;
    case kPrimitiveQuads: size = 4, step = 4; break;
    default: return;
  }

  // Each plane adds at most one vertex to a convex polygon.
  Vertex poly_a[4 + kMaxPlanes], poly_b[4 + kMaxPlanes];
  unsigned used = 0;
  // An incomplete primitive at the end is dropped: seven indices in quad mode give one quad.
  for (unsigned first = 0; first + size <= count; first += step) {
    Vertex *poly = poly_a, *out = poly_b;
    for (unsigned i = 0; i < size; i++)
      poly[i] = vertices[indices ? indices[first + i] : first + i];
    unsigned n = size;
    // Works on the copy, so the caller's vertices stay unchanged and the planes apply to
    // transformed positions.
    if (transform) transform_vertices(poly, n, *transform, translation_only);

    for (unsigned pi = 0; pi < n_planes && n >= 3; pi++) {
      ClipPlane const &plane = *list[pi];
      unsigned negative = 0;
      for (unsigned i = 0; i < n; i++) {
        poly[i].spare = distance(poly[i], plane);
        negative += poly[i].spare < 0;
      }
      // A vertex exactly on the plane counts as inside, so a polygon that only touches it passes
      // uncut.
      if (negative == 0) continue;
      if (negative == n) {
        n = 0;
        break;
      }
      unsigned m = 0, entries = 0;
      bool degenerate = false;
      // Walks the edges from previous to current vertex, starting with the closing edge; an edge
      // emits its crossing and its end point if inside, which preserves vertex order.
      for (unsigned i = 0; i < n && !degenerate; i++) {
        Vertex const &p = poly[i == 0 ? n - 1 : i - 1];
        Vertex const &c = poly[i];
        bool const p_in = p.spare >= 0, c_in = c.spare >= 0;
        if (p_in && c_in) {
          out[m++] = c;
        } else if (p_in) {
          out[m++] = crossing(p, c, plane);
        } else if (c_in) {
          // A convex outline re-enters a plane at most once. A second entry means a folded or
          // concave quad, which is dropped whole; this also keeps the output within n + 1
          // vertices.
          if (++entries > 1) degenerate = true;
          else {
            out[m++] = crossing(p, c, plane);
            out[m++] = c;
          }
        }
      }
      if (degenerate) {
        n = 0;
        break;
      }
      Vertex *t = poly;
      poly = out;
      out = t;
      n = m;
    }
    if (n < 3) continue;
    // Five vertices give the triangles 0 1 4, 1 2 4 and 2 3 4.
    for (unsigned k = 0; k + 2 < n; k++) {
      // Flushing early keeps triangles whole: a batch of 256 goes out at 255 vertices.
      if (capacity - used < 3) {
        sink(batch, used, info);
        used = 0;
      }
      batch[used++] = poly[k];
      batch[used++] = poly[k + 1];
      batch[used++] = poly[n - 1];
    }
  }
  if (used) sink(batch, used, info);
}

}  // namespace LV::OGL
