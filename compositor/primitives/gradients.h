#ifndef HELVIN_COMPOSITOR_PRIMITIVES_GRADIENTS_H
#define HELVIN_COMPOSITOR_PRIMITIVES_GRADIENTS_H

// Colour varying across a primitive: the linear colour ramp a Gstate may
// carry (vertices are coloured from it as they are emitted) and the
// gradient layers, drawn as a rounded rectangle sampling their 512-texel
// ramp image.

#include <cstdint>

#include "compositor/context/gstate.h"
#include "compositor/primitives/n_part.h"
#include "helvin/LVTransform3D.h"

namespace LV::Render {
class GradientLayer;
}

namespace LV::OGL {

class Context;
struct Layer;

// A linear colour ramp; copied whole when a draw needs other colours.
struct Gradient {
  LVTransform3D matrix;  // device coordinates back into the layer's space
  uint32_t color0;       // at parameter 0; premultiplied bytes red, green, blue, alpha
  uint32_t color1;       // at parameter 256
  double x0, y0;         // where the ramp has color0 (layer space)
  double dx, dy;         // from there to where it has color1
  double scale;          // 256 / (dx² + dy²)
};

// The Gstate's colour gradient, or null.
inline Gradient const *gstate_gradient(Gstate const &g) {
  return static_cast<Gradient const *>(g.color_gradient);
}

// The packed colour of device point (x, y), dimmed by brightness (255
// leaves it). Parameters outside 0..256 take the nearer end colour; a
// parameter that is not a number (coinciding ramp points) the end colour.
uint32_t gradient_color(Gradient const *g, double x, double y, unsigned brightness);

// Colours the last four vertices of the array (a quad emitted for the
// rectangle x0, y0, x1, y1 under m, corners in the order (x0, y0),
// (x1, y0), (x1, y1), (x0, y1)) from the Gstate's colour gradient.
void array_gradient(Context &c, double x0, double y0, double x1, double y1,
                    LVTransform3D const &m);

// A RectState that also knows the gradient layer and the texture
// rectangle {s0, t0, s1, t1} of its bound ramp.
struct GradientRectState : RectState {
  LV::Render::GradientLayer const *gradient = nullptr;
  float const *ramp = nullptr;
  // Axial gradients: unit coordinates in slot 0 become ramp coordinates,
  // the projection onto the gradient axis (0 at the start point, 1 at the
  // end point). Coinciding points give the end colour everywhere.
  static void map_(RectState const &rs, Vertex *v, unsigned count);
};

void prepare_gradient(Context &c, Layer *layer, LV::Render::GradientLayer *gradient);
void render_gradient(Context &c, Layer const *layer, LV::Render::GradientLayer *gradient);

}  // namespace LV::OGL

#endif
