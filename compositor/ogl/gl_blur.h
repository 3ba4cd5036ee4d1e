#ifndef HELVIN_COMPOSITOR_OGL_GL_BLUR_H
#define HELVIN_COMPOSITOR_OGL_GL_BLUR_H

// Tap parameters of the OpenGL back end's blur passes (gl_blur.cpp): the
// offsets (x, y pairs, the other coordinate 0) and weights handed to the
// blur shaders.

namespace LV::OGL {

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
