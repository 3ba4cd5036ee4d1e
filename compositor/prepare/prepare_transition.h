#ifndef HELVIN_COMPOSITOR_PREPARE_PREPARE_TRANSITION_H
#define HELVIN_COMPOSITOR_PREPARE_PREPARE_TRANSITION_H

// The prepared layer of a layer in a transition between its old state
// (the node's transition node) and its new one (the node itself): a plain
// cross-fade by the transition's progress, or a transition node that the
// transition's callbacks or image filter draw.

#include "compositor/pass/prepared_layer.h"

namespace LV::OGL {

// The new state's prepared layer (flags as prepare_layer's), holding the
// old state's as its other record, whose graph joins the new one's head;
// null when none can be made. The content Gstate is that of the head.
Layer *prepare_transition(Context &c, LV::Render::LayerNode *node, Layer const &parent, Gstate const &g,
                          uint32_t flags);

}  // namespace LV::OGL

#endif
