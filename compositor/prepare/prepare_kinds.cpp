// Dispatch of the layer kinds' prepare-time hooks, and the shape layer's.

#include "compositor/prepare/prepare_kinds.h"

#include "compositor/pass/prepared_layer.h"
#include "compositor/primitives/gradients.h"
#include "compositor/primitives/particles.h"
#include "compositor/primitives/paths.h"
#include "render/layers/layer.h"
#include "render/layers/shape_layer.h"

namespace LV::OGL {

namespace {

// Sends a layer being prepared to the hook of its render layer's kind. prepare_layer_kind hands a
// Preparer to the kind's record, whose visit_subclass call comes back to the overload for that
// kind, and the overload passes the context and the prepared layer it holds on to the hook.
class Preparer final : public LV::Render::LayerSubclassVisitor {
 public:
  Preparer(Context &c, Layer *layer) : c_(c), layer_(layer) {}
  void visit_subclass(LV::Render::EmitterLayer *e) override { prepare_emitter(c_, layer_, e); }
  void visit_subclass(LV::Render::GradientLayer *g) override { prepare_gradient(c_, layer_, g); }
  void visit_subclass(LV::Render::ShapeLayer *s) override { prepare_shape(c_, layer_, s); }

 private:
  Context &c_;
  Layer *layer_;
};

}  // namespace

void prepare_layer_kind(Context &c, Layer *layer) {
  LV::Render::LayerSubclass *kind = layer->layer ? layer->layer->subclass_record() : nullptr;
  if (!kind) return;
  Preparer p(c, layer);
  kind->visit_subclass(p);
}

void prepare_shape(Context &, Layer *layer, LV::Render::ShapeLayer *shape) {
  bool const fill = shape_fill_drawn(*shape), stroke = shape_stroke_drawn(*shape);
  if (fill) {
    layer->flags |= kLayerSubclassContent;
    // Fill and stroke share one content bit, so that bit alone could not show that there are two
    // parts to composite together.
    if (stroke) layer->flags |= kLayerSeveralParts;
  } else if (stroke) {
    layer->flags |= kLayerSubclassContent;
  }
}

}  // namespace LV::OGL
