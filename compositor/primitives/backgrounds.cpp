// Backgrounds and borders: a colour or a pattern, with rounded corners and
// anti-aliased edges. A pattern that cannot be drawn straight through the
// rounded or anti-aliased geometry is drawn into a surface over a white
// mask of the shape (source-in) and the surface composited.

#include "compositor/context/context.h"
#include "compositor/pass/prepared_layer.h"
#include "compositor/primitives/combine.h"
#include "compositor/primitives/gradients.h"
#include "compositor/primitives/layer_drawing.h"
#include "compositor/primitives/rect_fills.h"
#include "compositor/primitives/rect_transforms.h"
#include "platform/dizuzi/geometry.h"
#include "render/layers/gradient_layer.h"
#include "render/layers/layer.h"
#include "render/objects/pattern.h"
#include "toolkit/shape.h"

namespace LV::OGL {

namespace {

// Draws a layer's background colour, pattern or gradient, and its border, on the current
// destination. The drawing functions call layer_rect to place the bounds and drop layers outside
// the clip, then layer_part_color to fold in the state's colour and brightness. Shapes are then
// filled directly, or go through render_pattern_offscreen when a pattern has to be cut to them.
// Blending is pending state of the context: code that turns it on for a draw turns it off again
// afterwards.
constexpr uint8_t kBlendSourceIn = 3;

// True for quarter turns as well, where a and d are zero and the axes swap.
bool rectilinear(DXAffineTransform const &m) {
  return (m.b == 0 && m.c == 0) || (m.a == 0 && m.d == 0);
}

struct LayerRect {
  DXRect rect;
  DXRect device;
  uint32_t bits;
  RectState rs;
};

// The layer's bounds on the destination; false when they miss the clip.
bool layer_rect(Context &c, Layer const *layer, LayerRect &out) {
  Gstate const &g = *c.gstate();
  out.rect = layer->layer->bounds();
  out.device = out.rect;
  LVTransform3D const &m = gstate_transform(g);
  rect_apply_transform(out.device, m, g.translation_only);
  // On this path bits and rs are left unset, so a caller must not go on to use them after false.
  if (!rect_intersects_clip_p(g, out.device)) return false;
  out.bits = rect_transform_filter_bits(out.rect, m, g.translation_only);
  // rs points into this same LayerRect and at the state's transform, so a copied LayerRect would
  // still refer to the first one's rect.
  out.rs.rect = &out.rect;
  out.rs.transform = &m;
  out.rs.translation_only = g.translation_only;
  out.rs.flags = out.bits;
  out.rs.edge_mask = layer->edge_mask();
  return true;
}

// Draws the pattern through a surface over a white mask the draw_mask
// callback fills; false when no surface could be had.
template <class DrawMask>
bool render_pattern_offscreen(Context &c, Layer const *layer, LayerRect &lr,
                              LV::Render::Pattern *pattern, uint32_t color, DrawMask draw_mask) {
  Gstate const *parent = c.gstate();
  // The intersected clip is a reference held here and dropped on each way out. It limits the
  // surface to the part of the layer that can be seen.
  LV::Shape *clip = parent->clip ? parent->clip->intersect(LV::Bounds(lr.device)) : nullptr;
  if (!clip) return false;
  LV::Bounds box;
  clip->get_bounds(box);
  Surface *s = box.is_empty() ? nullptr : c.create_surface(&box);
  if (!s) {
    clip->unref();
    return false;
  }
  Gstate child;
  init_gstate(child, parent);
  // Source-in keeps the pattern where the surface already has alpha, which is why the mask must be
  // drawn first and the pattern second, with blending on.
  child.blend_function = kBlendSourceIn;
  child.clip = clip;
  child.previous = c.set_gstate(&child);
  c.push_surface(s, true);
  ContextState &st = c.pending_state();
  st.color = 0xffffffff;
  draw_mask(lr.rs);
  set_blending(c, true);
  st.color = color;
  fill_pattern_rect(c, pattern, layer, lr.rect, lr.device, (color >> 24) == 0xff);
  set_blending(c, false);
  // The surface and the child state come off before the combine, so that the result is drawn on
  // the caller's destination with the caller's state. The clip is released last, once no current
  // state points at it.
  c.pop_surface();
  c.set_gstate(child.previous);
  if (c.need_blending(false)) set_blending(c, true);
  emit_combine(c, 1, s, nullptr, nullptr, parent->clip, 0);
  set_blending(c, false);
  c.release_surface(s);
  clip->unref();
  return true;
}

}  // namespace

// Changes just the enable bit; the blend function kept in the same byte survives.
void set_blending(Context &c, bool on) {
  ContextState &st = c.pending_state();
  if (on)
    st.blend |= ContextState::kBlendEnabled;
  else
    st.blend &= uint8_t(~ContextState::kBlendEnabled);
}

// Null for a missing object and for one of another type, which sends callers down the plain colour
// path.
LV::Render::Pattern *as_pattern(LV::Render::Object *o) {
  return o && o->type() == LV::Render::kTypePattern ? static_cast<LV::Render::Pattern *>(o)
                                                    : nullptr;
}

// A pattern brings its own colours, so the layer's colour is ignored and the state's colour alone
// modulates it. A plain colour is byte-swapped to put alpha on top and then multiplied by the
// state's colour.
uint32_t layer_part_color(uint32_t layer_color, bool pattern, Gstate const &g) {
  uint32_t c = pattern ? g.color : __builtin_bswap32(layer_color);
  if (!pattern && g.color != 0xffffffff) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      uint32_t const a = (c >> shift) & 0xff, b = (g.color >> shift) & 0xff;
      out |= ((a * (b + 1)) >> 8) << shift;
    }
    c = out;
  }
  if (g.brightness < 255) {
    uint32_t const f = uint32_t(g.brightness) + 1;
    // Alpha is carried over untouched, so dimming darkens without making the layer more
    // transparent. A component of 200 at brightness 127 becomes 200 * 128 >> 8 = 100.
    uint32_t out = c & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) out |= ((((c >> shift) & 0xff) * f) >> 8) << shift;
    c = out;
  }
  return c;
}

void render_background(Context &c, Layer const *layer) {
  LV::Render::Layer const *R = layer->layer;
  if (!R) return;
  if (layer->flags & kLayerBackground)
    render_solid_background(c, layer, R->background_color(), as_pattern(R->background_pattern()));
  // Drawn after the solid background, so the gradient lies over it.
  if (layer->flags & kLayerGradient) {
    if (auto *g = static_cast<LV::Render::GradientLayer *>(R->subclass(LV::Render::kTypeGradient)))
      render_gradient(c, layer, g);
  }
}

void render_solid_background(Context &c, Layer const *layer, uint32_t color,
                             LV::Render::Pattern *pattern) {
  if (!c.gstate() || !layer->layer) return;
  LayerRect lr;
  if (!layer_rect(c, layer, lr)) return;
  Gstate const &g = *c.gstate();
  uint32_t const col = layer_part_color(color, pattern != nullptr, g);
  bool const opaque = (col >> 24) == 0xff;
  bool const rounded = (layer->flags & kLayerRoundedCorners) != 0;
  bool const aa_edges = layer->edge_mask() && (lr.bits & 0x9);
  ContextState &st = c.pending_state();
  if (pattern) {
    // A straight fill has no way to cut the pattern to rounded or softened edges, and a pattern
    // that is turned at an angle goes through the surface too.
    if (!rounded && !aa_edges && rectilinear(pattern->transform())) {
      st.color = col;
      fill_pattern_rect(c, pattern, layer, lr.rect, lr.device, opaque);
      fill_color_rect(c, lr.rect, lr.bits, false, !opaque);
      return;
    }
    double const radius = layer->layer->corner_radius();
    render_pattern_offscreen(c, layer, lr, pattern, col,
                             [&](RectState const &rs) { fill_round_rect(c, rs, radius); });
    fill_color_rect(c, lr.rect, lr.bits, true, true);
    return;
  }
  uint32_t const centre = opaque && !c.need_blending(true) ? 0x1000u : 0u;
  // Rounded corners and softened edges leave partly covered pixels, so even an opaque colour does
  // not count as an opaque source then.
  bool const opaque_source = opaque && !aa_edges && !rounded;
  if (c.need_blending(opaque_source)) set_blending(c, true);
  st.color = col;
  lr.rs.flags = lr.bits | centre;
  fill_round_rect(c, lr.rs, layer->layer->corner_radius());
  set_blending(c, false);
  fill_color_rect(c, lr.rect, lr.bits, false, !opaque_source);
}

void render_border(Context &c, Layer const *layer) {
  LV::Render::Layer const *R = layer->layer;
  // Written as a negated comparison, so a NaN width is turned away along with one too thin to
  // draw.
  if (!R || !R->ext() || !(R->border_width() > 0.001) || !c.gstate()) return;
  LayerRect lr;
  if (!layer_rect(c, layer, lr)) return;
  Gstate const &g = *c.gstate();
  LV::Render::Pattern *pattern = as_pattern(R->border_pattern());
  uint32_t const col = layer_part_color(R->border_color(), pattern != nullptr, g);
  double const radius = R->corner_radius(), width = R->border_width();
  if (pattern) {
    // The mask here is the stroked outline, so the pattern shows in the ring of the border and not
    // in the middle.
    render_pattern_offscreen(c, layer, lr, pattern, col, [&](RectState const &rs) {
      stroke_round_rect(c, rs, radius, width);
    });
    if (c.debug_flags_ & kDebugColorOffscreen) {
      // Works on a copy, so clearing the edge mask for the debug tint leaves lr as it was.
      RectState rs = lr.rs;
      rs.edge_mask = 0;
      fill_color_rect(c, rs, 0x80800080);
    }
    return;
  }
  // The border is declared a non-opaque source whatever its colour, unlike the background, which
  // first checks for full coverage.
  if (c.need_blending(false)) set_blending(c, true);
  c.pending_state().color = col;
  stroke_round_rect(c, lr.rs, radius, width);
  set_blending(c, false);
}

}  // namespace LV::OGL
