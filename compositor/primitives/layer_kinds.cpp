// What a layer's kind draws of its own, told apart by the kind's visitor.

#include "compositor/context/context.h"
#include "compositor/pass/prepared_layer.h"
#include "compositor/primitives/layer_drawing.h"
#include "compositor/primitives/particles.h"
#include "compositor/primitives/paths.h"
#include "render/layers/layer.h"
#include "render/layers/layer_subclass.h"

namespace LV::OGL {

namespace {

class KindDrawer final : public LV::Render::LayerSubclassVisitor {
 public:
  KindDrawer(Context &c, Layer const *layer) : c_(c), layer_(layer) {}
  void visit_subclass(LV::Render::EmitterLayer *e) override { render_emitter(c_, layer_, e); }
  // The gradient is drawn with the background.
  void visit_subclass(LV::Render::GradientLayer *) override {}
  void visit_subclass(LV::Render::ShapeLayer *s) override { render_shape(c_, layer_, s); }

 private:
  Context &c_;
  Layer const *layer_;
};

}  // namespace

void render_layer_kind(Context &c, Layer const *layer) {
  LV::Render::LayerSubclass *kind = layer->layer ? layer->layer->subclass_record() : nullptr;
  if (!kind || !c.gstate()) return;
  KindDrawer d(c, layer);
  kind->visit_subclass(d);
}

}  // namespace LV::OGL
