#ifndef HELVIN_COMPOSITOR_PRIMITIVES_COMBINE_H
#define HELVIN_COMPOSITOR_PRIMITIVES_COMBINE_H

// Bringing offscreen surfaces back onto the destination: up to three
// surfaces combined pixel for pixel over a clip shape.
//
// Texture functions, with s0..s2 the samples of the surfaces bound to
// slots 0..2 and colour the pending colour, and the region each draws:
//   0 colour                              the clip
//   1 s0, 2 colour x s0, 7 colour x alpha of s0, 4 colour x s0 x (1 - alpha
//     of s1)                              clip n bounds 0
//   3 colour x s0 x alpha of s1           clip n bounds 0 n bounds 1
//   5 s1 x (1 - arg) + s0 x arg           clip n (bounds 0 u bounds 1)
//   6 s1 and s0 mixed by the alpha of s2  clip n (bounds 0 u bounds 1) n
//                                         bounds 2

#include "compositor/context/resources.h"
#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"

namespace LV {
class Shape;
}

namespace LV::OGL {

class Context;

void emit_combine(Context &c, unsigned function, Surface *s0, Surface *s1, Surface *s2,
                  LV::Shape const *clip, float arg);
// Function 6 in two passes through a surface, for back ends with fewer
// than three texture units.
void emulate_dissolve(Context &c, Surface *s0, Surface *s1, Surface *mask,
                      LV::Shape const *clip);

// The shadow of the surface's content (blurred by radius, moved by offset,
// both in layer space under m; colour 0xRRGGBBAA premultiplied, scaled by
// the opacity), then the content itself over it.
void emit_shadow(Context &c, double radius, DXSize const &offset, unsigned color, float opacity, Surface *s,
                 LVTransform3D const *m);

}  // namespace LV::OGL

#endif
