// Pattern fills: the cells of a pattern that meet the visible part of a
// rectangle, once per clip rectangle.

#include <cmath>

#include "compositor/context/context.h"
#include "compositor/pass/prepared_layer.h"
#include "compositor/primitives/layer_drawing.h"
#include "compositor/primitives/rect_fills.h"
#include "compositor/primitives/rect_transforms.h"
#include "helvin/LVPointRect.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/rect_transform.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/layers/layer_node.h"
#include "render/objects/pattern.h"
#include "toolkit/shape.h"

namespace LV::OGL {

namespace {

// Tiles a pattern's image over a rectangle, or fills the rectangle with the pending colour when
// the pattern has no image. The visible area and the rectangle are first brought into the space of
// the pattern's cells; cells then finds the range of cells on each axis, and cut trims each cell
// to the rectangle together with its texture range. The quads go out through the combined
// transform, once per clip rectangle. The caller sets the Gstate and pending colour beforehand; on
// return from a tiled fill the blending bit is clear and the image unbound.
constexpr uint32_t kFeatureContentsFlipped = 0x2;
constexpr uint32_t kTextureNotOpaque = 0x40;
constexpr uint32_t kTextureFlip = 0x100;

bool is_identity(DXAffineTransform const &m) {
  return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.tx == 0 && m.ty == 0;
}

// The cells of one axis: their start and count, or false when the step
// cannot tile (not above 0, not a number) or the cells are too many.
struct Axis {
  double start = 0, step = 0;
  long count = 0;
  bool whole = false;  // a step of exactly 1: one cell spanning the rectangle
};

// v0..v1 is the visible range and r0..r1 the rectangle. Cells lie on multiples of step counted
// from 0, not from the rectangle: step 10 with 23..47 visible gives start 20 and count 3.
bool cells(double step, double v0, double v1, double r0, double r1, Axis &a) {
  if (step == 1) {
    a.whole = true;
    a.start = r0;
    a.step = r1 - r0;
    a.count = r1 > r0 ? 1 : 0;
    return true;
  }
  if (!(step > 0) || !std::isfinite(step)) return false;
  double const first = std::floor(v0 / step) * step, end = std::ceil(v1 / step) * step;
  double const n = (end - first) / step;
  // A tiny step can make n huge or infinite, so it is refused before the conversion to long.
  if (!std::isfinite(n) || n > kMaxPatternCells) return false;
  a.start = first;
  a.step = step;
  // The small allowance keeps a rounding error such as 3.0000000001 from adding a fourth cell.
  a.count = n > 0 ? long(std::ceil(n - 1e-9)) : 0;
  return true;
}

// A cell [c0, c0 + w) cut to [r0, r1) with its texture range moved in
// proportion; false when they do not meet.
bool cut(double c0, double w, double r0, double r1, float t0, float t1, double out[2],
         float tex[2]) {
  double x = c0, x1 = c0 + w;
  if (x1 <= r0 || x >= r1) return false;
  if (x < r0) {
    t0 = t0 + float((r0 - x) / w) * (t1 - t0);
    x = r0;
  }
  if (x1 > r1) {
    // Works from the already trimmed x and t0, which still match each other. Cell 0..10 with
    // texture 0..1 cut to 4..8 first gets t0 = 0.4, then t1 = 1 - (2 / 6) * 0.6 = 0.8.
    t1 = t1 + float((x1 - r1) / (x1 - x)) * (t0 - t1);
    x1 = r1;
  }
  out[0] = x, out[1] = x1;
  tex[0] = t0, tex[1] = t1;
  return true;
}

}  // namespace

void fill_pattern_rect(Context &c, LV::Render::Pattern *pattern, Layer const *layer,
                       DXRect const &rect, DXRect const &device_rect, bool opaque) {
  Gstate const *gp = c.gstate();
  if (!gp || !pattern) return;
  Gstate const &g = *gp;
  ContextState &st = c.pending_state();
  LVTransform3D const &gt = gstate_transform(g);
  LV::Render::Texture *image = pattern->image();
  if (!image) {
    st.function = 0;
    RectState rs;
    rs.rect = &rect;
    rs.transform = &gt;
    rs.translation_only = g.translation_only;
    emit_one_part_rect(c, rs, nullptr);
    return;
  }
  if (!g.clip) return;
  LV::Bounds cb;
  g.clip->get_bounds(cb);
  DXRect clip_rect;
  cb.get_rect(clip_rect);
  DXRect V = DXRectIntersection(device_rect, clip_rect);
  if (DXRectIsNull(V)) return;
  LVTransform3D M;
  DXRect R = rect;
  bool translation_only;
  uint32_t bits;
  // With only a translation, cell space is layer space and moving V back by the offset is enough.
  // Otherwise V goes back through the whole of M, but the rectangle, being in layer space, only
  // through the pattern's own transform.
  if (g.translation_only && is_identity(pattern->transform())) {
    M = gt;
    V.origin.x -= gt.m41;
    V.origin.y -= gt.m42;
    translation_only = true;
    bits = 0;
  } else {
    LVTransform3DConcatAffineTransform_(&M, &pattern->transform(), &gt);
    LVTransform3D inverse;
    if (!LVTransform3DInvert_(&inverse, &M)) return;
    LV_DXRectUnapplyInverseTransform_(&V, &inverse);
    DXAffineTransform inv = DXAffineTransformInvert(pattern->transform());
    R = DXRectApplyAffineTransform(rect, inv);
    translation_only = transform_simple_p(M);
    bits = transform_filter_bits(M, translation_only);
  }
  // An unbounded visible area has no finite range of cells.
  if (DXRectIsInfinite(V) || !std::isfinite(V.size.width) || !std::isfinite(V.size.height))
    return;
  uint32_t flags = bits | (opaque ? 0 : kTextureNotOpaque);
  // Both conditions toggle the same bit, so a flipped context and a flipped layer cancel out.
  if (c.feature_flags() & kFeatureContentsFlipped) flags ^= kTextureFlip;
  if (layer && layer->node && (layer->node->flags & LV::Render::LayerNode::kFlipped))
    flags ^= kTextureFlip;

  Axis ax, ay;
  double const vx0 = V.origin.x, vx1 = V.origin.x + V.size.width;
  double const vy0 = V.origin.y, vy1 = V.origin.y + V.size.height;
  double const rx0 = R.origin.x, rx1 = R.origin.x + R.size.width;
  double const ry0 = R.origin.y, ry1 = R.origin.y + R.size.height;
  if (!cells(pattern->step_x(), vx0, vx1, rx0, rx1, ax) ||
      !cells(pattern->step_y(), vy0, vy1, ry0, ry1, ay))
    return;
  // Two axes that are each within the limit can still multiply past it.
  if (double(ax.count) * double(ay.count) > kMaxPatternCells) return;

  c.texture_function_image();
  float tex[4] = {0, 0, 1, 1};
  Image *bound = c.bind_image_impl(0, image, flags, kFilterLinear, kFilterLinear, 0, tex);
  // Blending has not been touched yet, so only the function needs resetting.
  if (!bound) {
    st.function = 0;
    return;
  }
  bool const source_opaque = opaque && (image->flags() & LV::Render::Texture::kFlagOpaque);
  if (c.need_blending(source_opaque)) st.blend |= ContextState::kBlendEnabled;

  Context::ClippedArray loop(c, translation_only, true);
  LV::Bounds clip;
  while (loop.next_rect(clip)) {
    for (long j = 0; j < ay.count; j++) {
      double y[2];
      float t[2];
      // The cell range comes from the visible area alone, so rows outside the rectangle do turn
      // up; they are dropped here before their columns are visited.
      if (!cut(ay.start + double(j) * ay.step, ay.step, ry0, ry1, tex[1], tex[3], y, t))
        continue;
      for (long i = 0; i < ax.count; i++) {
        double x[2];
        float s[2];
        if (!cut(ax.start + double(i) * ax.step, ax.step, rx0, rx1, tex[0], tex[2], x, s))
          continue;
        double const r[4] = {x[0], y[0], x[1], y[1]};
        float const tr[4] = {s[0], t[0], s[1], t[1]};
        if (translation_only)
          emit_quad_simple(c, r, clip, M, tr, nullptr);
        else
          emit_quad(c, r, clip, M, tr, nullptr);
      }
    }
  }
  // Cleared whether or not it was set above, so blending that the caller turned on does not
  // outlast this call.
  st.blend &= uint8_t(~ContextState::kBlendEnabled);
  c.unbind_image(bound, 0);
  st.function = 0;
}

}  // namespace LV::OGL
