// Cross-fades of interpolated contents.

#include "compositor/primitives/interpolator.h"

#include <cmath>
#include <cstring>

#include "compositor/context/context.h"
#include "compositor/pass/prepared_layer.h"
#include "compositor/prepare/layer_image.h"
#include "compositor/primitives/combine.h"
#include "compositor/primitives/contents_geometry.h"
#include "compositor/primitives/gradients.h"
#include "compositor/primitives/layer_drawing.h"
#include "compositor/primitives/n_part.h"
#include "compositor/primitives/rect_transforms.h"
#include "platform/dizuzi/geometry.h"
#include "render/animation/interpolator.h"
#include "render/images/image_texture.h"
#include "render/layers/layer.h"
#include "render/layers/layer_node.h"
#include "toolkit/shape.h"

namespace LV::OGL {

namespace {

// Draws contents that are partway between two textures. render_interpolator works out where both
// sides land, drops those that are not visible and turns the factor into a weight from 0 to 255. A
// lone side is drawn with its own weight; two sides are mixed in one pass when they share a quad,
// otherwise added in a surface that is then composited. All of this runs under a stack copy of the
// Gstate, so gradient colours can be weighted without touching the shared ones, and the caller's
// Gstate and state colour are put back at the end.
constexpr uint32_t kGeometryNotOpaque = 0x40;
constexpr uint8_t kFunctionMix = 5;
constexpr uint8_t kBlendPlus = 11;
constexpr uint32_t kDebugColorOffscreen = 0x20000;

// Compares bits, so 0.0 and -0.0 count as different; the cost is just the slower route through a
// surface.
bool same_transform(LVTransform3D const &a, LVTransform3D const &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_rect(DXRect const &a, DXRect const &b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

bool opaque(LV::Render::Texture const *t) {
  return (t->flags() & LV::Render::Texture::kFlagOpaque) != 0;
}

// One side of the fade: its texture and where it lands.
struct Side {
  // Set to null when the side is not visible, and replaced when the tile cache supplies another
  // texture.
  LV::Render::Texture *texture;
  ContentsGeometry geometry;
};

// What a draw needs of the filters and the colour.
struct Fade {
  Context &c;
  TextureFilter min, mag;
  float bias;
  uint32_t color;          // the state colour before weighting
  Gradient *gradient;      // the Gstate's colour gradient (a stack copy), or null
  Gradient original;       // its colours before weighting

  // Binding works on a copy of the texture rectangle, and the side takes over the result only on
  // success. The fills that follow read the rectangle from the geometry, so they must come after
  // this call.
  Image *bind(unsigned unit, Side &s) const {
    float rect[4];
    std::memcpy(rect, s.geometry.tex, sizeof rect);
    Image *bound = c.bind_image(unit, s.texture, s.geometry.flags, min, mag, bias, &s.geometry, rect);
    if (bound) std::memcpy(s.geometry.tex, rect, sizeof rect);
    return bound;
  }
  // The gradient's colours weighted by (k + 1)/256, and the state colour
  // too, or with uniform set to k in every byte.
  void weigh(unsigned k, bool uniform) const {
    ContextState &st = c.pending_state();
    // The multiplication repeats k in all four bytes, 128 giving 0x80808080, and needs k to be at
    // most 255.
    st.color = uniform ? k * 0x01010101u : scale_color(color, k);
    if (gradient) {
      // Scaling starts from the saved originals, so weighting one side and then the other does not
      // compound.
      gradient->color0 = scale_color(original.color0, k);
      gradient->color1 = scale_color(original.color1, k);
    }
  }
};

// Both textures mixed by the fraction in one pass over B's quad; false
// when the back end cannot, with nothing left bound.
bool mix_in_one_pass(Fade const &fade, Side &a, Side &b, float f) {
  Context &c = fade.c;
  ContextState &st = c.pending_state();
  // Chosen before the textures are bound and the back end is asked, and reset to 0 on both ways
  // out.
  st.function = kFunctionMix;
  Image *bound_b = fade.bind(0, b);
  Image *bound_a = bound_b ? fade.bind(1, a) : nullptr;
  if (!bound_a || !c.function_supported(kFunctionMix)) {
    if (bound_a) c.unbind_image(bound_a, 1);
    if (bound_b) c.unbind_image(bound_b, 0);
    st.function = 0;
    return false;
  }
  st.function_arg = f;
  if (c.need_blending(opaque(a.texture) && opaque(b.texture))) set_blending(c, true);
  // B's rectangle and transform serve for A too, because the caller has checked that the two
  // coincide.
  DXRect const &r = b.geometry.rect;
  double const rect[4] = {r.origin.x, r.origin.y, r.origin.x + r.size.width, r.origin.y + r.size.height};
  Context::ClippedArray loop(c, b.geometry.translation_only, true);
  LV::Bounds clip;
  while (loop.next_rect(clip)) {
    if (b.geometry.translation_only)
      emit_quad_simple(c, rect, clip, b.geometry.transform, b.geometry.tex, a.geometry.tex);
    else
      emit_quad(c, rect, clip, b.geometry.transform, b.geometry.tex, a.geometry.tex);
  }
  set_blending(c, false);
  st.function_arg = 0;
  c.unbind_image(bound_a, 1);
  c.unbind_image(bound_b, 0);
  st.function = 0;
  return true;
}

// B weighted by k and A by 255 - k added into a surface of the union of
// their device rectangles, then the surface composited.
void fade_through_surface(Fade const &fade, Side &a, Side &b, unsigned k, DXRect const &both) {
  Context &c = fade.c;
  Gstate const &g = *c.gstate();
  LV::Bounds box(both), clip_box;
  if (!g.clip) return;
  g.clip->get_bounds(clip_box);
  // Cutting the box to the clip bounds keeps the surface no larger than what can show.
  if (!box.intersect(clip_box) || box.is_empty()) return;
  Surface *s = c.create_surface(&box);
  if (!s) return;
  LV::Shape clip(box);
  Gstate child;
  init_gstate(child, &g);
  child.color_gradient = g.color_gradient;
  child.clip = &clip;
  child.blend_function = kBlendPlus;
  child.previous = c.set_gstate(&child);
  c.push_surface(s, true);
  ContextState &st = c.pending_state();
  if (Image *bound = fade.bind(0, b)) {
    // Uniform weights add up to exactly 255: k = 64 gives bytes of 64 for B and 191 for A.
    // scale_color would give 65/256 and 192/256, slightly more than one. The tint is left for the
    // composite.
    fade.weigh(k, true);
    b.geometry.fill(c);
    c.unbind_image(bound, 0);
  }
  if (Image *bound = fade.bind(0, a)) {
    fade.weigh(255 - k, true);
    // Blending is on for the second side, so that the child's blend function adds it to the first.
    set_blending(c, true);
    a.geometry.fill(c);
    set_blending(c, false);
    c.unbind_image(bound, 0);
  }
  c.pop_surface();
  c.set_gstate(child.previous);
  bool const tinted = fade.gradient || fade.color != 0xffffffffu;
  // The weights are already in the surface's pixels, so the composite uses the unweighted colour.
  st.color = fade.color;
  if (c.need_blending(false)) set_blending(c, true);
  emit_combine(c, tinted ? 2 : 1, s, nullptr, nullptr, g.clip, 0);
  set_blending(c, false);
  c.release_surface(s);
}

}  // namespace

void render_interpolator(Context &c, Layer const *layer, LV::Render::Interpolator *in) {
  Gstate const *gp = c.gstate();
  LV::Render::Layer const *R = layer ? layer->layer : nullptr;
  if (!gp || !R || !in) return;
  LV::Render::Texture *ta = in->from() ? in->from()->texture_cast() : nullptr;
  LV::Render::Texture *tb = in->to() ? in->to()->texture_cast() : nullptr;
  if (!ta && !tb) return;
  float const f = in->factor();
  bool const flipped = layer->node && (layer->node->flags & LV::Render::LayerNode::kFlipped);
  Side a{ta, ContentsGeometry(*R, layer->edge_mask(), flipped, *gp, ta, &c)};
  Side b{tb, ContentsGeometry(*R, layer->edge_mask(), flipped, *gp, tb, &c)};
  DXRect both{};
  bool any = false;
  for (Side *s : {&a, &b}) {
    if (!s->texture) continue;
    if (!s->geometry.visible) {
      // From here on an invisible side is treated exactly like a missing one.
      s->texture = nullptr;
      continue;
    }
    s->geometry.flags |= kGeometryNotOpaque;
    // Starts from the first visible rectangle; a union with the zero rectangle would stretch the
    // result to the origin.
    both = any ? DXRectUnion(both, s->geometry.device_rect) : s->geometry.device_rect;
    any = true;
  }
  if (!any || !rect_intersects_clip_p(*gp, both)) return;
  if (R->minification_filter() == LV::Render::kImageFilterLanczos) {
    for (Side *s : {&a, &b})
      if (s->texture) s->texture = c.tile_cache_load(s->geometry, s->texture);
  }

  // A colour gradient is weighted on a copy of its own for this draw.
  Gstate local;
  // local and gradient live on this stack frame, so the caller's Gstate must be set again before
  // returning.
  copy_gstate(local, *gp);
  local.previous = gp->previous;
  Gradient gradient{};
  Gradient const *shared = gstate_gradient(*gp);
  if (shared) {
    gradient = *shared;
    local.color_gradient = &gradient;
    local.color = 0xffffffffu;
  }
  c.set_gstate(&local);
  Fade fade{c,
            texture_filter(R->minification_filter()),
            texture_filter(R->magnification_filter()),
            R->lod_bias(),
            layer_part_color(0xffffffffu, true, local),
            shared ? &gradient : nullptr,
            gradient};

  // k weighs B, 255 - k weighs A.
  double const kb = std::floor(double(f) * 255 + 0.5);
  unsigned const k = !(kb > 0) ? 0u : kb >= 255 ? 255u : unsigned(kb);
  ContextState &st = c.pending_state();
  uint32_t const saved_color = st.color;
  if (!a.texture || !b.texture) {
    Side &s = a.texture ? a : b;
    // With k = 64, a lone A gets 191 and a lone B gets 64.
    unsigned const w = a.texture ? 255 - k : k;
    if (Image *bound = fade.bind(0, s)) {
      fade.weigh(w, false);
      if (c.need_blending(false)) set_blending(c, true);
      s.geometry.fill(c);
      set_blending(c, false);
      c.unbind_image(bound, 0);
    }
  } else {
    // The single pass emits bare quads with one texture rectangle per side, so anti-aliased edges,
    // slices, tints and gradients all need the surface.
    bool const edges = ((a.geometry.flags | b.geometry.flags) & 0x3f) && layer->edge_mask();
    bool const one_pass = !edges && !shared && fade.color == 0xffffffffu && !a.geometry.sliced &&
                          !b.geometry.sliced && same_rect(a.geometry.device_rect, b.geometry.device_rect) &&
                          same_transform(a.geometry.transform, b.geometry.transform);
    // A refused mix leaves nothing bound, so the surface route can start afresh.
    if (!one_pass || !mix_in_one_pass(fade, a, b, f)) {
      fade_through_surface(fade, a, b, k, both);
      if (c.debug_flags_ & kDebugColorOffscreen) b.geometry.fill_color(c, 0x80800080);
    }
  }
  st.color = saved_color;
  c.set_gstate(gp);
}

}  // namespace LV::OGL
