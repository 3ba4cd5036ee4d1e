// Simplifying an update's dirty shape before it is drawn: a shape that
// covers most of its bounding box is drawn as the box.

#include "compositor/context/context.h"
#include "compositor/pass/update_shape.h"
#include "helvin/LVRenderOGL.h"
#include "server/update/update.h"
#include "toolkit/shape.h"

namespace LV::OGL {

void prepare_update_shape(Context &c, LV::Render::Update *update) {
  LV::Shape const *s = update->shape;
  if (!s || s->is_empty() || s->is_rect()) return;
  LV::Bounds box;
  s->get_bounds(box);
  if (!(c.feature_flags() & 0x10) && int64_t(box.width) * box.height >= 2 * s->area()) return;
  LV::Shape *b = LV::Shape::new_shape(box);
  if (!b) return;
  update->set_shape(b);
  b->unref();
}

}  // namespace LV::OGL

extern "C" void LVRenderOGLPrepareUpdateShape(LVRenderOGLRef r, LVRenderUpdateRef update) {
  if (r && update)
    LV::OGL::prepare_update_shape(*reinterpret_cast<LV::OGL::Context *>(r),
                                  reinterpret_cast<LV::Render::Update *>(update));
}
