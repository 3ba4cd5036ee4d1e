// The mask node: the layer's mask layer and its bounds clip drawn as the
// coverage the layer image is combined with.

#include "compositor/context/context.h"
#include "compositor/nodes/node_geometry.h"
#include "compositor/nodes/node_kinds.h"
#include "compositor/pass/prepare_layers.h"
#include "compositor/primitives/rect_fills.h"
#include "compositor/primitives/rect_transforms.h"
#include "render/layers/layer.h"
#include "render/layers/layer_node.h"

namespace LV::OGL {

// Draws the coverage of a layer's mask, its bounds clip, or both. The mask layer is prepared once,
// on first need by compute_dod or apply. apply hands it to render_layers, and the destructor
// deallocates it if it was not drawn.
static_assert(sizeof(MaskNode) <= kImagingNodeSize);

MaskNode::~MaskNode() {
  for (Layer *l = mask_layers, *next; l; l = next) {
    next = l->next;
    dealloc_layer(context, l);
  }
}

void MaskNode::prepare_mask_layer() {
  if (mask_prepared) return;
  mask_prepared = true;
  if (layer->node && layer->node->mask)
    mask_layers = prepare_layer(context, layer->node->mask, *layer, gstate, kLayerMask);
}

void MaskNode::compute_dod(LV::Bounds &out) {
  // Starts unbounded and narrows. A mask domain of {0,0,50,50} with clip bounds of {20,20,100,100}
  // leaves {20,20,30,30}; a mask with nothing prepared leaves null bounds.
  out = LV::Bounds::infinity_;
  if (layer->flags & kLayerHasMask) {
    prepare_mask_layer();
    out = mask_layers && mask_layers->head ? mask_layers->head->dod() : LV::Bounds::null_;
  }
  if ((layer->flags & kLayerClipToBounds) && layer->layer)
    out = bounds_intersection(out, bounds_to_device(layer->layer->bounds(), gstate));
}

void MaskNode::apply(Surface **) {
  ContextState &st = context.pending_state();
  if (layer->flags & kLayerHasMask) {
    prepare_mask_layer();
    Layer *list = mask_layers;
    mask_layers = nullptr;
    if (list) render_layers(context, list, gstate);
    if (!(layer->flags & kLayerClipToBounds)) return;
    // The clip fill now lands on the mask's pixels, so it has to blend with them instead of
    // replacing them.
    st.blend |= ContextState::kBlendEnabled;
  }
  if ((layer->flags & kLayerClipToBounds) && layer->layer) {
    LV::Render::Layer const *R = layer->layer;
    DXRect const r = R->bounds();
    st.color = 0xffffffff;
    RectState rs;
    // rs keeps the address of r, so r must outlive the fill.
    rs.rect = &r;
    rs.transform = &gstate_transform(gstate);
    rs.translation_only = gstate.translation_only;
    rs.flags = rect_transform_filter_bits(r, *rs.transform, rs.translation_only);
    rs.edge_mask = layer->edge_mask();
    fill_round_rect(context, rs, (layer->flags & kLayerRoundedCorners) ? R->corner_radius() : 0);
  }
  st.blend &= uint8_t(~ContextState::kBlendEnabled);
}

}  // namespace LV::OGL
