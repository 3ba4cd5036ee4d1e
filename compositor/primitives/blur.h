#ifndef HELVIN_COMPOSITOR_PRIMITIVES_BLUR_H
#define HELVIN_COMPOSITOR_PRIMITIVES_BLUR_H

// The Gaussian blur cascade of a surface on any back end (blur.cpp), and
// the tap parameters of its passes: the offsets (x, y pairs, the other
// coordinate 0) and weights handed to the blur functions 8 to 11.

#include "helvin/DXGeometry.h"

namespace LV::OGL {

class Context;
struct Surface;

// Draws the surface blurred by a Gaussian of standard deviation radius
// (per axis) into the current destination, moved by the offset, with the
// caller's function, colour and blending, within the caller's clip. Its
// surfaces are padded by the shadow's reach (2.8 radii). A radius that is
// not a finite number draws nothing.
void blur_surface_cascade(Context &c, Surface *source, DXSize const *radius, DXSize const *offset);

// A downsampling pass of the given variance: three pair offsets and the
// weights (centre, then the three pairs).
void downsampleBlurParameters(double variance, bool horizontal, float off1[2], float off2[2], float off3[2],
                              float weights[4]);
// A narrow pass of at most 15 taps: four pair offsets and their weights;
// a pair whose weight is below 0.00001 gets weight and offset 0.
void narrowBlurParameters(float variance, bool horizontal, float off0[2], float off1[2], float off2[2],
                          float off3[2], float weights[4]);

}  // namespace LV::OGL

#endif
