// Nodes that combine surfaces: texture-function combines, blends over a
// backdrop, compositing filters, the backdrop itself and transitions.

#include "compositor/context/context.h"
#include "compositor/jx/jx_bridge.h"
#include "compositor/nodes/node_kinds.h"
#include "compositor/prepare/filter_items.h"
#include "compositor/primitives/combine.h"
#include "compositor/primitives/rect_transforms.h"
#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/geometry.h"
#include "render/animation/transition.h"
#include "render/layers/layer.h"
#include "render/layers/layer_node.h"
#include "toolkit/shape.h"

namespace LV::OGL {

// A node type that outgrows kImagingNodeSize after gaining a field fails to build here.
static_assert(sizeof(CombineNode) <= kImagingNodeSize);
static_assert(sizeof(BlendNode) <= kImagingNodeSize);
static_assert(sizeof(CompositeNode) <= kImagingNodeSize);
static_assert(sizeof(BackdropNode) <= kImagingNodeSize);
static_assert(sizeof(TransitionNode) <= kImagingNodeSize);

namespace {

uint32_t scale_rgb(uint32_t color, uint8_t brightness) {
  // Adding 1 makes 255 the exact identity, as the factor is then 256 / 256. At brightness 127 a
  // channel of 200 becomes 200 * 128 >> 8 = 100. Alpha is carried over unscaled.
  uint32_t const f = uint32_t(brightness) + 1;
  uint32_t out = color & 0xff000000u;
  for (int shift = 0; shift < 24; shift += 8) out |= ((((color >> shift) & 0xff) * f) >> 8) << shift;
  return out;
}

// A missing input covers nothing, which lets the unions and intersections below do without null
// tests.
LV::Bounds input_dod(ImagingNode *n) { return n ? n->dod() : LV::Bounds::null_; }

// Changes the pending state, which outlives the node. The apply methods that switch blending on
// therefore switch it off again before they return.
void set_blending(Context &c, bool on) {
  ContextState &st = c.pending_state();
  if (on)
    st.blend |= ContextState::kBlendEnabled;
  else
    st.blend &= uint8_t(~ContextState::kBlendEnabled);
}

}  // namespace

void set_node_texture_function(Context &c, Gstate const &g) {
  ContextState &st = c.pending_state();
  // A depth cue dims the colour of the node that carries it.
  uint32_t const color = g.brightness < 255 ? scale_rgb(g.color, g.brightness) : g.color;
  // A gradient selects function 2 even with a white colour. In the plain case the pending colour
  // is left untouched.
  if (g.color_gradient || color != 0xffffffff) {
    st.function = 2;
    st.color = color;
  } else {
    st.function = 1;
  }
}

void draw_debug_tint(Context &c, ImagingNode const &n) {
  if (!n.debug_tint) return;
  set_blending(c, true);
  // The tint is stored with its bytes in the opposite order: 0x11223344 becomes 0x44332211. This
  // overwrites the pending colour and leaves blending on, so callers draw the tint after their
  // content and turn blending off afterwards.
  c.pending_state().color = __builtin_bswap32(n.debug_tint);
  emit_combine(c, 0, nullptr, nullptr, nullptr, n.gstate.clip, 0);
}

void CombineNode::compute_dod(LV::Bounds &out) {
  LV::Bounds const a = input_dod(inputs[0]), b = input_dod(inputs[1]);
  // The function decides where there can be pixels: where both inputs overlap for 3, wherever
  // either one lies for 4 and 5.
  switch (function) {
    case 3:
      out = bounds_intersection(a, b);
      break;
    case 4:
    case 5:
      out = bounds_union(a, b);
      break;
    case 6:
      // Input 0 counts only where input 2 lies, and input 1 is added whole. If they span 0 to 100,
      // 50 to 200 and 180 to 220 for inputs 0, 2 and 1, the result spans 50 to 220.
      out = bounds_union(bounds_intersection(a, input_dod(inputs[2])), b);
      break;
    default:
      out = a.is_empty() ? LV::Bounds::null_ : a;
      break;
  }
}

void CombineNode::propagate_roi(LV::Bounds &roi) {
  // Every input present is asked for the full request, even where compute_dod() intersects them.
  for (ImagingNode *in : inputs)
    if (in) in->add_roi(roi);
}

void CombineNode::apply(Surface **s) {
  ContextState &st = context.pending_state();
  // Unlike set_node_texture_function(), this sets the colour in every case, because the function
  // number comes from the node and is passed on directly.
  st.color = gstate.brightness < 255 ? scale_rgb(gstate.color, gstate.brightness) : gstate.color;
  // The result is treated as not opaque, so every blend function except copy turns blending on.
  if (context.need_blending(false)) set_blending(context, true);
  emit_combine(context, function, s[0], s[1], s[2], gstate.clip, parameter);
  draw_debug_tint(context, *this);
  set_blending(context, false);
}

void BlendNode::compute_dod(LV::Bounds &out) {
  out = bounds_union(input_dod(inputs[0]), input_dod(inputs[1]));
}

void BlendNode::propagate_roi(LV::Bounds &roi) {
  if (inputs[0]) inputs[0]->add_roi(roi);
  if (inputs[1]) inputs[1]->add_roi(roi);
}

void BlendNode::apply(Surface **s) {
  set_node_texture_function(context, gstate);
  unsigned const f = context.pending_state().function;
  // The first input goes down with blending still off and so replaces what was there; the second
  // is then blended over it. This relies on earlier nodes having left blending off.
  emit_combine(context, f, s[0], nullptr, nullptr, gstate.clip, 0);
  if (context.need_blending(false)) set_blending(context, true);
  emit_combine(context, f, s[1], nullptr, nullptr, gstate.clip, 0);
  draw_debug_tint(context, *this);
  set_blending(context, false);
}

void CompositeNode::compute_dod(LV::Bounds &out) {
  out = bounds_union(input_dod(inputs[0]), input_dod(inputs[1]));
}

// A compositing filter without an image filter, or a direct one, needs
// the whole request from both inputs; another asks the bridge what of the
// layer image and of the backdrop its result needs.
void CompositeNode::propagate_roi(LV::Bounds &roi) {
  // Both start as the whole request, which stands if no measurement is made; otherwise each is
  // adjusted in place for its own input.
  LV::Bounds image_roi = roi, backdrop_roi = roi;
  if (filter && filter->is_image_filter() && !filter->compositing_is_direct())
    measure_compositing_filter(context, filter, gstate, &image_roi, &backdrop_roi);
  if (inputs[0]) inputs[0]->add_roi(image_roi);
  if (inputs[1]) inputs[1]->add_roi(backdrop_roi);
}

void CompositeNode::apply(Surface **s) {
  // Without an image filter there is nothing to run, and the node draws nothing.
  if (!filter || !filter->is_image_filter()) return;
  LV::Bounds const roi = roi_bounds();
  emit_compositing_filter(context, filter, s[0], s[1], gstate.transform, &roi);
}

Surface *BackdropNode::retain_surface() {
  // The caller receives a use of its own and has to give it back. Nothing is rendered here: the
  // node passes on the surface it was given, or null.
  if (surface) surface->use_count++;
  return surface;
}

namespace {

// The affine part of the node's transform (identity without one).
DXAffineTransform affine_of(Gstate const &g) {
  DXAffineTransform a = DXAffineTransformIdentity;
  if (g.transform) LVTransform3DGetAffineTransform_(&a, g.transform);
  return a;
}

// The layer's frame rectangle: its bounds moved by the node's offsets or
// through its frame transform.
DXRect transition_frame(Layer const *l) {
  LV::Render::LayerNode const *n = l ? l->node : nullptr;
  // Without a layer or node the frame is the zero rectangle, so callers need no test of their own.
  if (!n || !n->layer) return DXRect{};
  DXRect r = n->layer->bounds();
  if (n->frame_transform) {
    rect_apply_transform(r, *n->frame_transform, false);
  } else {
    r.origin.x += n->frame_offset[0];
    r.origin.y += n->frame_offset[1];
  }
  return r;
}

}  // namespace

bool TransitionNode::needs_surface(bool) const {
  // Callbacks take precedence over a filter, the same order that propagate_roi() and apply()
  // follow.
  return transition && !transition->callbacks() && transition->filter();
}

void TransitionNode::propagate_roi(LV::Bounds &roi) {
  LV::Bounds old_roi = roi, new_roi = roi;
  LV::Render::TransitionCallbacks const *callbacks = transition ? transition->callbacks() : nullptr;
  LV::Render::Filter const *filter = transition ? transition->filter() : nullptr;
  if (callbacks) {
    // A transition with callbacks but no region callback asks both inputs for the whole request,
    // as does one with neither callbacks nor a filter.
    if (callbacks->region) {
      LVTransform3D const *t = gstate.transform;
      callbacks->region(transition, transition_frame(layer), t ? *t : LVTransform3D(LVTransform3DIdentity), roi,
                        &old_roi, &new_roi);
    }
  } else if (filter) {
    // What of each appearance the filter reads: placeholders for both,
    // measured through the filter's output at this progress.
    DXAffineTransform const a = affine_of(gstate);
    // Each call below yields two images: a moved one that feeds the filter and the plain
    // placeholder kept in p, by which the measurement tells the two inputs apart.
    void const *p[2] = {};
    void const *image = create_null_jximage(&a, &p[0]);
    void const *target = create_null_jximage(&a, &p[1]);
    // Releases both moved images, whatever the outcome. The placeholders in p remain to be
    // released, by measure_jximage() along with the output or by hand if there is no output.
    void const *out = apply_jxtransition(filter, transition->progress(), image, target, transition_frame(layer), true);
    LV::Bounds regions[2];
    if (out) {
      measure_jximage(context.jxcontext(), out, &a, &roi, 2, p, regions, true);
    } else {
      delete_jximage(p[0]);
      delete_jximage(p[1]);
    }
    old_roi = regions[0];
    new_roi = regions[1];
  }
  if (inputs[0]) inputs[0]->add_roi(old_roi);
  if (inputs[1]) inputs[1]->add_roi(new_roi);
}

void TransitionNode::apply(Surface **surfaces) {
  LV::Render::TransitionCallbacks const *callbacks = transition ? transition->callbacks() : nullptr;
  if (callbacks) {
    // A transition with callbacks ends here even if it has no render callback; its filter is not
    // tried.
    if (callbacks->render) callbacks->render(transition, &context, transition_frame(layer), surfaces[0], surfaces[1]);
    return;
  }
  LV::Render::Filter const *filter = transition ? transition->filter() : nullptr;
  if (!filter) return;
  DXAffineTransform const a = affine_of(gstate);
  void const *image = context.create_jximage(surfaces[0], &a);
  void const *target = context.create_jximage(surfaces[1], &a);
  // The two input images are given up here, so leaving early without an output leaks nothing, and
  // blending has not been touched yet.
  void const *out = apply_jxtransition(filter, transition->progress(), image, target, transition_frame(layer), true);
  if (!out) return;
  if (context.need_blending(false)) set_blending(context, true);
  // The output is drawn once per clip rectangle and must survive the loop, hence false for the
  // release and one delete_jximage() afterwards. Without a clip nothing is drawn.
  if (gstate.clip) {
    LV::ShapeIterator it{gstate.clip};
    LV::Bounds r;
    while (it.iterate(r)) context.render_jximage(context.jxcontext(), out, &a, &r, false);
  }
  set_blending(context, false);
  delete_jximage(out);
}

}  // namespace LV::OGL
