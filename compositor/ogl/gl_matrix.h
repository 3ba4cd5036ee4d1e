#ifndef HELVIN_COMPOSITOR_OGL_GL_MATRIX_H
#define HELVIN_COMPOSITOR_OGL_GL_MATRIX_H

// 4 x 4 single-precision matrices in the GL's column-major order.

namespace LV::OGL {

// out = a x b (out must not alias a or b).
inline void gl_matrix_multiply(float const *a, float const *b, float *out) {
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) {
      float v = 0;
      for (int k = 0; k < 4; k++) v += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = v;
    }
}

}  // namespace LV::OGL

#endif
