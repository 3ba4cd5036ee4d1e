#ifndef HELVIN_COMPOSITOR_PRIMITIVES_INTERPOLATOR_H
#define HELVIN_COMPOSITOR_PRIMITIVES_INTERPOLATOR_H

// Interpolated contents (two contents and a fraction, while an animation
// moves from one image to the other) drawn as a cross-fade: one pass that
// mixes two textures when both land on the same quad, else both added
// into a surface by their weights and the surface composited.

namespace LV::Render {
class Interpolator;
}

namespace LV::OGL {

class Context;
struct Layer;

void render_interpolator(Context &c, Layer const *layer, LV::Render::Interpolator *interpolator);

}  // namespace LV::OGL

#endif
