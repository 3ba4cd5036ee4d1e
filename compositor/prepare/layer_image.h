#ifndef HELVIN_COMPOSITOR_PREPARE_LAYER_IMAGE_H
#define HELVIN_COMPOSITOR_PREPARE_LAYER_IMAGE_H

// Layer image preparation: classifying a prepared layer (what it draws,
// whether it is visible and translucent, how its transform joins its
// parent's) and building its imaging-node graph above its LayerNode:
// cache and filter nodes, a shadow, a quad that flattens it out of a 3D
// transform, an offscreen group and a mask. Opacity, tint and the depth
// cues of the parent's lighting and fog end up in one Gstate.

#include "compositor/pass/prepared_layer.h"

namespace LV::Render {
class Filter;
}

namespace LV::OGL {

// Classifies l and builds its node chain; returns the Gstate that carries
// its opacity and tint (the layer node's, or that of the node grouping it).
Gstate *prepare_layer_image(Context &c, Layer *l, Gstate const &parent);
// The mask node (or the quad node flattening it), or null when the layer
// needs no mask.
ImagingNode *prepare_mask(Context &c, Layer *l, Gstate const &parent);

// The layer's blend function and compositing flags from an enabled
// compositing filter.
void prepare_compositing_filter(Layer &l, LV::Render::Filter const *filter);
// The prepared items of the render layer's filters (background: its
// background filters), in filter order; null when none draws. Lighting
// and fog become depth-cue records of the layer.
Filter *prepare_filters(Context &c, Layer &l, bool background);

// (c x (f + 1)) >> 8 on each byte.
uint32_t scale_color(uint32_t color, uint32_t factor);
// An opacity or fraction as an 8-bit factor, rounding half up.
uint32_t fraction_to_byte(double x);

}  // namespace LV::OGL

#endif
