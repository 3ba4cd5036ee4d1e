// The node that draws a layer itself: background, contents, sublayers and
// border, straight into the current destination.

#include "compositor/context/context.h"
#include "compositor/nodes/node_geometry.h"
#include "compositor/nodes/node_kinds.h"
#include "compositor/pass/prepare_layers.h"
#include "compositor/primitives/layer_drawing.h"
#include "render/layers/layer.h"
#include "render/layers/layer_node.h"

namespace LV::OGL {

// Draws a layer back to front and reports the device area it can touch. Sublayers are prepared
// once, by compute_dod or apply, whichever comes first, and wait in the sublayers list. apply
// passes that list to render_layers, and the destructor deallocates a list that was never drawn.
static_assert(sizeof(LayerNode) <= kImagingNodeSize);

LayerNode::~LayerNode() {
  for (Layer *l = sublayers, *next; l; l = next) {
    // Read before dealloc_layer, after which l must not be touched.
    next = l->next;
    dealloc_layer(context, l);
  }
}

void LayerNode::prepare_sublayers() {
  if (sublayers_prepared) return;
  sublayers_prepared = true;
  if (layer->node) sublayers = prepare_layers(context, *layer, layer->node->sublayers, gstate);
}

// Starts from null bounds and adds the device box of each part whose flag is set, so a layer with
// no such flag has an empty domain.
void LayerNode::compute_dod(LV::Bounds &out) {
  uint32_t const f = layer->flags;
  out = LV::Bounds::null_;
  if (f & kLayerInvisible) return;
  LV::Render::Layer const *R = layer->layer;
  if (R && (f & (kLayerBackground | kLayerBorder | kLayerGradient)))
    out = bounds_union(out, bounds_to_device(R->bounds(), gstate));
  if (R && (f & kLayerSubclassContent)) {
    DXRect r;
    if (LV::Render::LayerSubclass *kind = R->subclass_record(); kind && kind->get_bounds(&r))
      out = bounds_union(out, bounds_to_device(r, gstate));
  }
  if (R && (f & kLayerContents)) {
    LV::Bounds d;
    compute_contents_dod(d, layer, gstate, R->contents());
    out = bounds_union(out, d);
  }
  if (f & kLayerSublayers) {
    prepare_sublayers();
    for (Layer *l = sublayers; l; l = l->next)
      if (l->head) out = bounds_union(out, l->head->dod());
  }
}

// Answers an invisible layer before a surface is created for it.
Surface *LayerNode::retain_surface() {
  if (layer->flags & kLayerInvisible) return context.retain_null_surface();
  return ImagingNode::retain_surface();
}

void LayerNode::apply(Surface **) {
  uint32_t const f = layer->flags;
  if (f & kLayerInvisible) return;
  if (f & (kLayerBackground | kLayerContents | kLayerGradient))
    render_contents_background(context, layer);
  if (f & kLayerSubclassContent) render_layer_kind(context, layer);
  if (f & kLayerSublayers) {
    prepare_sublayers();
    Layer *list = sublayers;
    // Detached before drawing so the destructor does not deallocate the same layers again.
    // sublayers_prepared stays set, so the list is not built a second time.
    sublayers = nullptr;
    if (list) render_layers(context, list, gstate);
  }
  // Comes last so that the border lies over the sublayers.
  if (f & kLayerBorder) render_border(context, layer);
}

}  // namespace LV::OGL
