// Cache, quad and shadow nodes: a retained subtree, a flattened subtree
// placed by a transform, and the regions of a shadow.

#include <cmath>

#include "compositor/context/context.h"
#include "compositor/nodes/node_geometry.h"
#include "compositor/nodes/node_kinds.h"
#include "compositor/prepare/filter_items.h"
#include "compositor/primitives/combine.h"
#include "compositor/primitives/rect_fills.h"
#include "compositor/primitives/rect_transforms.h"
#include "render/layers/layer.h"
#include "render/layers/shadow_reach.h"

namespace LV::OGL {

// A field that pushes one of these types past the fixed node size stops the build here.
static_assert(sizeof(CacheNode) <= kImagingNodeSize);
static_assert(sizeof(QuadNode) <= kImagingNodeSize);
static_assert(sizeof(FilterNode) <= kImagingNodeSize);
static_assert(sizeof(ShadowNode) <= kImagingNodeSize);

CacheNode::CacheNode(Context &c, Layer *l, ImagingNode *input, uint32_t id)
    : ImagingNode(c, l, input), cache_id(id) {
  // The cache node takes on its input's graphics state. The input must not be null, here or in
  // retain_surface().
  copy_gstate(gstate, input->gstate);
}

Surface *CacheNode::retain_surface() {
  CacheItem *item = context.cache_fetch(cache_id);
  // Without an entry for this id the node is transparent and hands on its input's surface.
  if (!item) return inputs[0]->retain_surface();
  // The cached surface is reused only if it covers the whole request: one spanning 0 to 100 does
  // not serve a request for 50 to 150 and is rendered anew. The null test has to come before the
  // bounds are read.
  if (invalid || !item->surface || !item->surface->bounds.contains(roi_bounds()) ||
      !context.cache_validate(item)) {
    context.cache_write(item, inputs[0]->retain_surface());
    invalid = 0;
  }
  // This use belongs to the caller and comes on top of the one the cache entry keeps.
  if (item->surface) item->surface->use_count++;
  return item->surface;
}

FilterNode::~FilterNode() { finalize_filter(item); }

void FilterNode::compute_dod(LV::Bounds &out) {
  out = inputs[0] ? inputs[0]->dod() : LV::Bounds::null_;
  // Starts from the input's extent, which the filter then adjusts in place. Without an item or
  // layer the extent passes through unchanged.
  if (item && layer) apply_filter_dod(*item, *layer, gstate, out);
}

void FilterNode::propagate_roi(LV::Bounds &roi) {
  if (!inputs[0]) return;
  // Turns the area wanted of the output into the area the filter has to read, so it must run
  // before the input is asked.
  if (item && layer) measure_filter(context, *item, *layer, gstate, &roi);
  inputs[0]->add_roi(roi);
}

void FilterNode::apply(Surface **s) {
  if (!item || !layer || !s[0]) return;
  LV::Bounds const roi = roi_bounds();
  // The filter is emitted under this node's graphics state, and the previous one is put back
  // afterwards. The early returns come before the switch, so they have nothing to restore.
  Gstate const *saved = context.set_gstate(&gstate);
  emit_filter(context, *item, *layer, s[0], gstate, &roi);
  context.set_gstate(saved);
}

void QuadNode::compute_dod(LV::Bounds &out) {
  LV::Bounds const &in = inputs[0]->dod();
  // Empty and infinite extents bypass the transform, which is meant for finite rectangles;
  // propagate_roi() does the same.
  if (in.is_empty() || bounds_infinite(in)) {
    out = in.is_empty() ? LV::Bounds::null_ : in;
    return;
  }
  DXRect r;
  in.get_rect(r);
  out = bounds_to_device(r, gstate);
}

void QuadNode::propagate_roi(LV::Bounds &roi) {
  if (roi.is_empty() || bounds_infinite(roi)) {
    inputs[0]->add_roi(roi);
    return;
  }
  // The way back from compute_dod(): the request is in device space, while the flattened subtree
  // is drawn in the layer's.
  inputs[0]->add_roi(LV::Bounds(bounds_to_layer(roi, gstate)));
}

void QuadNode::apply(Surface **s) {
  if (!s[0]) return;
  ContextState &st = context.pending_state();
  set_node_texture_function(context, gstate);
  TextureFilter const min = min_filter == 0x2600 ? kFilterNearest : kFilterLinear;
  TextureFilter const mag = mag_filter == 0x2600 ? kFilterNearest : kFilterLinear;
  context.bind_surface(s[0], 0, min, mag);
  DXRect r;
  s[0]->bounds.get_rect(r);
  // Texture coordinates count from the surface's own corner, while the rectangle keeps its
  // position. A surface 200 wide at x = 30 is drawn from 30 to 230 with coordinates 0 to 200.
  float const tex[4] = {0, 0, float(s[0]->bounds.width), float(s[0]->bounds.height)};
  RectState rs;
  rs.rect = &r;
  rs.transform = &gstate_transform(gstate);
  rs.translation_only = gstate.translation_only;
  if (context.need_blending(false)) st.blend |= ContextState::kBlendEnabled;
  emit_one_part_rect(context, rs, tex);
  context.unbind_surface(s[0], 0);
  // The surface is unbound and the function reset before the tint, which is a plain colour fill.
  st.function = 0;
  if (debug_tint) {
    rs.flags = 0;
    fill_color_rect(context, rs, debug_tint);
  }
  st.blend &= uint8_t(~ContextState::kBlendEnabled);
}

void ShadowNode::map_bounds(LV::Bounds &b, bool forward) const {
  LV::Render::Layer const *R = layer->layer;
  if (!R || b.is_empty()) return;
  if (bounds_infinite(b)) return;
  double const grow = LV::Render::kShadowReach * R->shadow_radius();
  // A radius that is not a finite number reaches everywhere.
  if (!std::isfinite(grow)) {
    b = LV::Bounds::infinity_;
    return;
  }
  // Radius and offset are in layer units, so the rectangle goes to layer space, is changed there
  // and comes back.
  DXRect r = bounds_to_layer(b, gstate);
  DXSize const off = R->shadow_offset();
  // Forward finds where the content's shadow falls, backward the content whose shadow can fall in
  // b, so the offset changes sign. With a reach of 10 and an offset of 5, 0 to 100 becomes -5 to
  // 115 forward and -15 to 105 backward.
  double const k = forward ? 1 : -1;
  r.origin.x += -grow + k * off.width;
  r.origin.y += -grow + k * off.height;
  r.size.width += 2 * grow;
  r.size.height += 2 * grow;
  // The union keeps the original area, because the content is drawn as well as its shadow.
  b = bounds_union(b, bounds_to_device(r, gstate));
}

void ShadowNode::compute_dod(LV::Bounds &out) {
  out = inputs[0]->dod();
  map_bounds(out, true);
}

void ShadowNode::add_roi(LV::Bounds const &b) {
  LV::Bounds m = b;
  map_bounds(m, false);
  // A shadow that reaches everywhere draws nothing: the node needs no more
  // than is asked of it.
  ImagingNode::add_roi(bounds_infinite(m) && !bounds_infinite(b) ? b : m);
}

void ShadowNode::propagate_roi(LV::Bounds &roi) {
  // The input has to supply content from outside the request too, where its shadow reaches in.
  map_bounds(roi, false);
  inputs[0]->add_roi(roi);
}

// The content over its shadow. A back end that cannot blur surfaces draws
// the content alone.
void ShadowNode::apply(Surface **s) {
  LV::Render::Layer const *R = layer->layer;
  if (!s[0] || !R) return;
  // Radius and offset come from the same layer as in map_bounds(), so the area asked for matches
  // the shadow drawn.
  emit_shadow(context, R->shadow_radius(), R->shadow_offset(), R->shadow_color(), R->shadow_opacity(), s[0],
              gstate.transform);
}

}  // namespace LV::OGL
