// The general sampler routine and the RGBA_F pixel writer.

#include <emmintrin.h>

#include <cstring>

#include "image/cpu/jit/jit_thread_mode.h"
#include "image/cpu/jit/samplers.h"
#include "image/cpu/texture_ref.h"

void sample_any(FE_JIT_SAMPLER_ARGS) {
  // Four coordinate vectors (x, y, z, 1), one per pixel: the transpose of
  // the three lane vectors and a vector of ones.
  const __m128 w = _mm_set1_ps(1.0f);
  const __m128 xy_lo = _mm_unpacklo_ps(x, y), xy_hi = _mm_unpackhi_ps(x, y);
  const __m128 zw_lo = _mm_unpacklo_ps(z, w), zw_hi = _mm_unpackhi_ps(z, w);
  alignas(16) float coordinates[16], colours[16];
  _mm_store_ps(coordinates + 0, _mm_movelh_ps(xy_lo, zw_lo));
  _mm_store_ps(coordinates + 4, _mm_movehl_ps(zw_lo, xy_lo));
  _mm_store_ps(coordinates + 8, _mm_movelh_ps(xy_hi, zw_hi));
  _mm_store_ps(coordinates + 12, _mm_movehl_ps(zw_hi, xy_hi));
  // The interpreter's fetch runs under the control word of the render call
  // (generated code rounds down; the interpreter does not).
  const uint32_t code = _mm_getcsr();
  _mm_setcsr(fe_jit::caller_control());
  fe_fragment_dependent_texture_ref__sse(state->texture, 4, colours, coordinates);
  _mm_setcsr(code);
  float *out[4] = {out0, out1, out2, out3};
  for (int n = 0; n < 4; n++) _mm_store_ps(out[n], _mm_load_ps(colours + 4 * n));
}

void write_pixels_RGBA_F(uint32_t version, void *destination, const float *colours, uint32_t count) {
  (void)version;
  if (count) std::memcpy(destination, colours, static_cast<size_t>(count) * 4 * sizeof(float));
}
