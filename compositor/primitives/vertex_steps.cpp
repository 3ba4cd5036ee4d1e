// Transforming, colouring and anti-aliasing moves of vertex runs.

#include "compositor/primitives/vertex_steps.h"

#include <cmath>
#include <cstring>

#include "compositor/context/context.h"
#include "compositor/primitives/gradients.h"
#include "helvin/LVTransform3DFunctions.h"
#include "helvin/LVPointRect.h"

namespace LV::OGL {

// The shift leaves w alone, so it equals the full mapping only for vertices whose w is 1.
void transform_vertices(Vertex *v, unsigned count, LVTransform3D const &m, bool translation_only) {
  if (translation_only) {
    for (unsigned i = 0; i < count; i++) {
      v[i].x += m.m41;
      v[i].y += m.m42;
      v[i].z += m.m43;
    }
    return;
  }
  // The position is the first member, so the vertices form a point run.
  LVPointArrayApplyTransform(reinterpret_cast<LVPoint *>(v), sizeof(Vertex), count, &m);
}

void color_vertices(Context &c, Vertex *v, unsigned count, LVTransform3D const &m) {
  Gstate const *gs = c.gstate();
  if (Gradient const *g = gs ? gstate_gradient(*gs) : nullptr) {
    LVTransform3D G;
    // One combined matrix takes a position through m and then the gradient's own matrix.
    LVTransform3DConcat_(&G, &m, &g->matrix);
    for (unsigned i = 0; i < count; i++) {
      // Works on a copy, so the vertex keeps its position; z and w play no part in the colour.
      DXPoint p = {v[i].x, v[i].y};
      LV_DXPointApplyTransform_(&p, &G);
      v[i].color = gradient_color(g, p.x, p.y, gs->brightness);
    }
    return;
  }
  // Reached without a Gstate or when it has no gradient; brightness is not applied here.
  uint32_t const color = c.pending_state().color;
  for (unsigned i = 0; i < count; i++) v[i].color = color;
}

void aa_adjust_vertices(Vertex *dst, Vertex const *src, long stride_bytes, unsigned long count) {
  auto *d_at = reinterpret_cast<char *>(dst);
  auto const *s_at = reinterpret_cast<char const *>(src);
  for (unsigned long i = 0; i < count; i++, d_at += stride_bytes, s_at += stride_bytes) {
    Vertex d, s;
    std::memcpy(&d, d_at, sizeof d);
    std::memcpy(&s, s_at, sizeof s);
    float const dx = float(d.x) - float(s.x), dy = float(d.y) - float(s.y);
    float const dz = float(d.z) - float(s.z), dw = float(d.w) - float(s.w);
    // A NaN or an overflow to infinity also fails the test below, leaving the vertex untouched.
    float const len2 = dx * dx + dy * dy + dz * dz + dw * dw;
    // Coinciding grid lines give no direction to move in.
    if (!(len2 > 0) || !std::isfinite(len2)) continue;
    // Scaling by the larger w makes up for the later divide by w. With d (3, 4, 0, 1) and s (0, 0,
    // 0, 1), k is 1/5 and d moves to (3.6, 4.8), one unit farther out.
    float const k = std::fmax(float(d.w), float(s.w)) / std::sqrt(len2);
    d.x = double(float(d.x) + k * dx);
    d.y = double(float(d.y) + k * dy);
    d.z = double(float(d.z) + k * dz);
    d.w = double(float(d.w) + k * dw);
    d.s0 += k * (d.s0 - s.s0);
    d.t0 += k * (d.t0 - s.t0);
    d.s1 += k * (d.s1 - s.s1);
    d.t1 += k * (d.t1 - s.t1);
    // Stored at once, so a later pass whose source is this vertex would read the moved values.
    std::memcpy(d_at, &d, sizeof d);
  }
}

}  // namespace LV::OGL
