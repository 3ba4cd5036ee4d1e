#ifndef HELVIN_COMPOSITOR_PASS_PREPARE_LAYERS_H
#define HELVIN_COMPOSITOR_PASS_PREPARE_LAYERS_H

// Turning the layer nodes of a frame update into prepared layers with
// their imaging-node graphs.

#include <cstdint>

#include "compositor/pass/prepared_layer.h"
#include "toolkit/link.h"

namespace LV::OGL {

// The prepared layers of a node list (front-most first), in the list's
// order; null when none is drawn.
Layer *prepare_layers(Context &c, Layer const &parent, x_link const &nodes, Gstate const &g);
// One layer and its graph, or null. flags: kLayerMask for a mask layer.
Layer *prepare_layer(Context &c, LV::Render::LayerNode *node, Layer const &parent,
                     Gstate const &g, uint32_t flags);
// A record with its LayerNode head; null when memory runs out.
Layer *alloc_layer(Context &c, LV::Render::LayerNode *node, Layer const &parent,
                   Gstate const &g);
// Drops the record's references on its head and backdrop and returns it
// to the context's free list.
void dealloc_layer(Context &c, Layer *l);

}  // namespace LV::OGL

#endif
