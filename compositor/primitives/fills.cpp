// Rectangle fills and strokes with anti-aliased straight edges, and the
// sliced textured fill of contents with a centre.

#include <algorithm>

#include "compositor/context/context.h"
#include "compositor/primitives/rect_fills.h"
#include "compositor/primitives/rect_transforms.h"
#include "toolkit/transform3d.h"

namespace LV::OGL {

namespace {

// Draws rectangles as small vertex grids whose outer cells sample a square coverage texture, which
// softens straight edges. The anti-aliased paths choose the pending function, bind the square and
// ask whether the function is supported; if not, they unbind and use plain geometry. A coordinate
// at an end of the bound range gives a soft edge, one at its midpoint a hard edge. Paths that draw
// leave the pending function at 0.
uint32_t byte_swap(uint32_t v) { return __builtin_bswap32(v); }

float mid_of(float const range[2]) { return range[0] + (range[1] - range[0]) * 0.5f; }

// Written as greater-than tests, so negative and NaN sizes count as empty too.
bool has_area(RectState const &rs) {
  return rs.rect->size.width > 0 && rs.rect->size.height > 0;
}

}  // namespace

void fill_rect(Context &c, RectState const &rs) {
  ContextState &s = c.pending_state();
  if (rs.edge_mask && (rs.flags & 0x9)) {
    if (!has_area(rs)) return;
    c.texture_function_image();
    float range[2];
    c.bind_square(0, range);
    if (c.function_supported(s.function)) {
      double xs[4], ys[4], area = 0;
      rect_nine_part_source_xy(rs, xs, ys, &area);
      float const mid = mid_of(range);
      // With range 0 to 1 and edge_mask 0x5, tx and ty both become 0, 0.5, 0.5, 0.5: coverage
      // ramps in from the low x and low y edges, and the two unset edges stay at the midpoint.
      float const tx[4] = {rs.edge_mask & 0x1 ? range[0] : mid, mid, mid,
                           rs.edge_mask & 0x2 ? range[1] : mid};
      float const ty[4] = {rs.edge_mask & 0x4 ? range[0] : mid, mid, mid,
                           rs.edge_mask & 0x8 ? range[1] : mid};
      // Coverage is constant across the centre cell, so a large one is drawn as plain colour
      // without sampling the texture.
      emit_nine_part_rect(c, rs, xs, ys, tx, ty, nullptr, nullptr,
                          area >= c.large_area_threshold_ ? uint32_t(kEmitCentreColorOnly) : 0u);
      c.unbind_image(nullptr, 0);
      s.function = 0;
      return;
    }
    c.unbind_image(nullptr, 0);
  }
  s.function = 0;
  emit_one_part_rect(c, rs, nullptr);
}

void fill_color_rect(Context &c, RectState const &rs, uint32_t rgba) {
  ContextState &s = c.pending_state();
  // The state colour has red in its lowest byte: 0x11223344 becomes 0x44332211.
  s.color = byte_swap(rgba);
  if (c.need_blending((rgba & 0xff) == 0xff && rs.flags == 0)) s.blend |= ContextState::kBlendEnabled;
  fill_rect(c, rs);
  // The bit is cleared rather than restored, so a caller that had blending on must set it again.
  s.blend &= uint8_t(~ContextState::kBlendEnabled);
}

void fill_color_rect(Context &c, DXRect const &rect, uint32_t flags, bool offscreen,
                     bool blended) {
  uint32_t const debug = c.debug_flags_;
  if (!(debug & (kDebugColorSubpixel | kDebugColorOffscreen | kDebugColorOpaque))) return;
  Gstate const *g = c.gstate();
  if (!g) return;
  RectState rs;
  rs.rect = &rect;
  rs.transform = &gstate_transform(*g);
  rs.translation_only = g->translation_only;
  // emit_mesh_with_center turns blending off in the centre for bit 0x1000, and these overlays are
  // half transparent.
  rs.flags = flags & ~0x1000u;
  rs.edge_mask = 0;
  if ((debug & kDebugColorSubpixel) && (flags & 0x9)) fill_color_rect(c, rs, 0x80008080);
  if ((debug & kDebugColorOffscreen) && offscreen) fill_color_rect(c, rs, 0x80800080);
  if (debug & kDebugColorOpaque) fill_color_rect(c, rs, blended ? 0x80000080 : 0x00800080);
}

// A stroke wider than half the shorter side leaves no hole and becomes a fill: on 100 x 40, any
// width above 20. Widths up to 0.001 fill as well.
void stroke_rect(Context &c, RectState const &rs, double width) {
  DXRect const &r = *rs.rect;
  double const w = r.size.width, h = r.size.height;
  if (width <= 0.001 || width > std::min(w, h) * 0.5) {
    fill_rect(c, rs);
    return;
  }
  if (!has_area(rs)) return;
  ContextState &s = c.pending_state();
  c.texture_function_image();
  float range[2];
  c.bind_square(0, range);
  if (!c.function_supported(s.function)) {
    c.unbind_image(nullptr, 0);
    fill_rect(c, rs);
    return;
  }
  double const x = r.origin.x, y = r.origin.y;
  double const xs[4] = {x, x + width, x + w - width, x + w};
  double const ys[4] = {y, y + width, y + h - width, y + h};
  float const lo = range[0], hi = range[1], mid = mid_of(range);
  uint32_t const e = rs.edge_mask;
  float const tx0[4] = {e & 1 ? lo : mid, mid, mid, e & 2 ? hi : mid};
  float const ty0[4] = {e & 4 ? lo : mid, mid, mid, e & 8 ? hi : mid};
  // Here the inner lines hold hi and lo instead of the midpoint. draw_frame swaps these in for the
  // side cells, so coverage there also fades at the hole.
  float const tx1[4] = {e & 1 ? lo : mid, hi, lo, e & 2 ? hi : mid};
  float const ty1[4] = {e & 4 ? lo : mid, hi, lo, e & 8 ? hi : mid};
  emit_eight_part_rect(c, rs, xs, ys, tx0, ty0, tx1, ty1);
  c.unbind_image(nullptr, 0);
  s.function = 0;
}

void fill_rect_tex(Context &c, RectState const &rs, float const tex[4], double const slices[4],
                   float const centre[4]) {
  if (!has_area(rs)) return;
  DXRect const &r = *rs.rect;
  double const x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  double sx = 1, sy = 1;
  if (!rs.translation_only) LVTransform3DGetScaleRecip(rs.transform, &sx, &sy);
  // sx and sy are reciprocal scales, so dividing gives device pixels: 100 x 50 at scale 2 is 5000
  // / 0.25 = 20000.
  double const area = w * h / (sx * sy);
  uint32_t const flags = area >= c.large_area_threshold_ ? uint32_t(kEmitCentreImageOnly) : 0u;
  ContextState &s = c.pending_state();
  // The y axis reads t0, t1 (and the centre's y0, y1) two floats apart.
  float const *tex_y = tex + 1, *centre_y = centre + 1;
  double xs[6], ys[6];
  float tx[6], ty[6];
  if (rs.edge_mask && (rs.flags & 0x9)) {
    s.function = 3;
    float range[2];
    c.bind_square(1, range);
    if (c.function_supported(s.function)) {
      float ax[6], ay[6];
      int const nx = prepare_9_slice_aa(x, x + w, slices[0], slices[2], std::min(2 * sx, w / 2),
                                        tex, centre, range, rs.edge_mask, xs, tx, ax);
      // The shift moves bits 0x4 and 0x8 to 0x1 and 0x2, where prepare_9_slice_aa looks for the
      // two ends of an axis.
      int const ny = prepare_9_slice_aa(y, y + h, slices[1], slices[3], std::min(2 * sy, h / 2),
                                        tex_y, centre_y, range, rs.edge_mask >> 2, ys, ty, ay);
      emit_n_part_rect(c, rs, nx, ny, xs, ys, tx, ty, ax, ay, flags);
      c.unbind_image(nullptr, 1);
      s.function = 0;
      return;
    }
    c.unbind_image(nullptr, 1);
  }
  c.texture_function_image();
  int const nx = prepare_9_slice(x, x + w, slices[0], slices[2], tex, centre, xs, tx);
  int const ny = prepare_9_slice(y, y + h, slices[1], slices[3], tex_y, centre_y, ys, ty);
  emit_n_part_rect(c, rs, nx, ny, xs, ys, tx, ty, nullptr, nullptr, flags);
  s.function = 0;
}

}  // namespace LV::OGL
