#ifndef HELVIN_COMPOSITOR_PASS_UPDATE_SHAPE_H
#define HELVIN_COMPOSITOR_PASS_UPDATE_SHAPE_H

namespace LV::Render {
class Update;
}

namespace LV::OGL {

class Context;

// Replaces a dirty shape that is neither empty nor one rectangle by its
// bounding box when the box has less than twice the shape's area (always
// with rectangular clipping, feature flag 0x10).
void prepare_update_shape(Context &c, LV::Render::Update *update);

}  // namespace LV::OGL

#endif
