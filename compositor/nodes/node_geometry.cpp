// Regions between device space and a node's layer space.

#include "compositor/nodes/node_geometry.h"

#include "compositor/primitives/rect_transforms.h"

namespace LV::OGL {

LV::Bounds bounds_to_device(DXRect r, Gstate const &g) {
  rect_apply_transform(r, gstate_transform(g), g.translation_only);
  return LV::Bounds(r);
}

DXRect bounds_to_layer(LV::Bounds const &b, Gstate const &g) {
  DXRect r;
  b.get_rect(r);
  if (b.is_empty() || b.width == INT32_MAX || b.height == INT32_MAX) return r;
  rect_unapply_inverse_transform(r, gstate_transform(g), g.translation_only);
  return r;
}

}  // namespace LV::OGL
