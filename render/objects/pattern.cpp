// Patterns.

#include "render/objects/pattern.h"

#include <new>

namespace LV::Render {

Ref<Pattern> Pattern::new_pattern(DXAffineTransform const &transform, DXRect const &cell,
                                  double step_x, double step_y, uint32_t tiling, Texture *image) {
  Ref<Pattern> p = Ref<Pattern>::adopt(new (std::nothrow) Pattern);
  if (!p) return nullptr;
  p->transform_ = transform;
  p->cell_ = cell;
  p->step_x_ = step_x;
  p->step_y_ = step_y;
  p->tiling_ = tiling;
  p->image_ = image;
  return p;
}

}  // namespace LV::Render
