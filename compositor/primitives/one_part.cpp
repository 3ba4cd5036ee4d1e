// A rectangle as one quad per clip rectangle, and its textured form.

#include <cmath>

#include "compositor/context/context.h"
#include "compositor/primitives/rect_fills.h"
#include "compositor/primitives/vertex_steps.h"
#include "helvin/LVPointRect.h"

namespace LV::OGL {

// Draws a rectangle either as four mapped vertices or as a quad per clip rectangle, with an
// optional anti-aliased border. fill_rect_tex is the entry that picks the function in the pending
// state: it tries the nine-part grid first and falls back to emit_one_part_rect. With a map
// callback the corners are coloured, mapped and then transformed here, in that order, so the
// callback sees untransformed positions. An empty or not-a-number size emits nothing.
void emit_one_part_rect(Context &c, RectState const &rs, float const *tex) {
  DXRect const &r = *rs.rect;
  if (!(r.size.width > 0 && r.size.height > 0)) return;
  double const x0 = r.origin.x, y0 = r.origin.y;
  double const x1 = x0 + r.size.width, y1 = y0 + r.size.height;
  LVTransform3D const &m = *rs.transform;
  if (rs.map) {
    Vertex *v = c.vertices_;
    double const xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; i++) {
      v[i] = Vertex{};
      v[i].x = xs[i], v[i].y = ys[i], v[i].z = 0, v[i].w = 1;
      // Bit 0 of i selects the max x side and bit 1 the max y side, matching xs and ys.
      if (tex) v[i].s0 = i & 1 ? tex[2] : tex[0], v[i].t0 = i & 2 ? tex[3] : tex[1];
    }
    color_vertices(c, v, 4, m);
    rs.map(rs, v, 4);
    transform_vertices(v, 4, m, rs.translation_only);
    // Vertices are stored row by row, so 0, 1, 3, 2 walks the perimeter; plain order would cross
    // the quad.
    static constexpr uint16_t kIndices[4] = {0, 1, 3, 2};
    emit_quad_indices(c, kIndices, 4, 0, 4);
  } else {
    double const rect[4] = {x0, y0, x1, y1};
    Context::ClippedArray loop(c, rs.translation_only, true);
    LV::Bounds clip;
    while (loop.next_rect(clip)) {
      if (rs.translation_only)
        emit_quad_simple(c, rect, clip, m, tex, nullptr);
      else
        emit_quad(c, rect, clip, m, tex, nullptr);
    }
  }
  if (c.need_transparent_source()) {
    LVPoint corners[4] = {{x0, y0, 0, 1}, {x1, y0, 0, 1}, {x1, y1, 0, 1}, {x0, y1, 0, 1}};
    LVPointArrayApplyTransform(corners, sizeof(LVPoint), 4, &m);
    emit_quad_surround(c, corners);
  }
}

void fill_rect_tex(Context &c, RectState const &rs, float const *tex) {
  DXRect const &r = *rs.rect;
  ContextState &s = c.pending_state();
  bool const empty = !(r.size.width > 0 && r.size.height > 0);
  // Only a masked edge lying off the pixel grid needs the coverage texture in slot 1.
  if (rs.edge_mask && (rs.flags & 0x9) && !empty) {
    s.function = 3;
    float range[2];
    c.bind_square(1, range);
    if (c.function_supported(s.function)) {
      double xs[4], ys[4], area = 0;
      rect_nine_part_source_xy(rs, xs, ys, &area);
      float const t[4] = {tex ? tex[0] : 0.f, tex ? tex[1] : 0.f, tex ? tex[2] : 0.f,
                          tex ? tex[3] : 0.f};
      float tx0[4], ty0[4];
      for (int i = 0; i < 4; i++) {
        // The empty test above keeps the divisor nonzero. A boundary 2 units into a width of 100,
        // with t running 0 to 1, gets 0.02.
        tx0[i] = t[0] + (t[2] - t[0]) * float((xs[i] - xs[0]) / r.size.width);
        ty0[i] = t[1] + (t[3] - t[1]) * float((ys[i] - ys[0]) / r.size.height);
      }
      // Unmasked edges sample the middle of the range, the same value as the centre, so they show
      // no ramp.
      float const mid = range[0] + (range[1] - range[0]) * 0.5f;
      float const tx1[4] = {rs.edge_mask & 0x1 ? range[0] : mid, mid, mid,
                            rs.edge_mask & 0x2 ? range[1] : mid};
      float const ty1[4] = {rs.edge_mask & 0x4 ? range[0] : mid, mid, mid,
                            rs.edge_mask & 0x8 ? range[1] : mid};
      emit_nine_part_rect(c, rs, xs, ys, tx0, ty0, tx1, ty1,
                          area < c.large_area_threshold_ ? 0u : uint32_t(kEmitCentreImageOnly));
      c.unbind_image(nullptr, 1);
      s.function = 0;
      return;
    }
    c.unbind_image(nullptr, 1);
  }
  c.texture_function_image();
  emit_one_part_rect(c, rs, tex);
  s.function = 0;
}

}  // namespace LV::OGL
