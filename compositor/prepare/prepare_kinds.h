#ifndef HELVIN_COMPOSITOR_PREPARE_PREPARE_KINDS_H
#define HELVIN_COMPOSITOR_PREPARE_PREPARE_KINDS_H

// The prepare-time hooks of the layer kinds that draw something of their
// own (gradient, shape and emitter layers): each adds the layer's flags for what
// it draws.

namespace LV::Render {
class ShapeLayer;
}

namespace LV::OGL {

class Context;
struct Layer;

// Calls the hook of the render layer's kind, if it has one.
void prepare_layer_kind(Context &c, Layer *layer);

// Subclass content when the fill or the stroke is drawn; several parts
// when both are.
void prepare_shape(Context &c, Layer *layer, LV::Render::ShapeLayer *shape);

}  // namespace LV::OGL

#endif
