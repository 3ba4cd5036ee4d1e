/*
 * Writes one vector per pixel, either a colour repeated count times or a texture coordinate set
 * interpolated between the span's edges on its current row.
 */
#include "image/cpu/attrib.h"

#include <immintrin.h>

namespace {

void fill(float *out, const float *v, uint32_t count) {
  __m128 c = _mm_loadu_ps(v);
  for (uint32_t i = 0; i < count; i++) _mm_storeu_ps(out + 4 * i, c);
}

}  // namespace

void fe_fragment_attrib_n__sse(const fe_fragment_state *state, uint32_t count, const fe_span *span,
                               int32_t x, float *out, uint32_t attribute) {
  if (attribute == 17 || attribute == 37) return fill(out, state->primary, count);
  if (attribute == 18 || attribute == 38) return fill(out, state->secondary, count);
  if (attribute < 21 || attribute > 36) return;
  uint32_t set = attribute - 21;
  if (static_cast<int32_t>(set) >= span->count || set >= FE_VERTEX_ATTRIBUTES) {
    const float zero[4] = {0, 0, 0, 0};
    return fill(out, zero, count);
  }
  __m128 l = _mm_loadu_ps(span->left[set]), r = _mm_loadu_ps(span->right[set]);
  __m128 step = _mm_div_ps(_mm_sub_ps(r, l), _mm_set1_ps(span->right_x - span->left_x));
  // The distance from the left edge to the first pixel's centre: with left_x 2.0 and x 4 it is
  // 2.5, so the first vector is left plus 2.5 steps.
  __m128 offset = _mm_set1_ps(static_cast<float>(x) + 0.5f - span->left_x);
  __m128 v = _mm_add_ps(l, _mm_mul_ps(offset, step));
  for (uint32_t i = 0; i < count; i++) {
    _mm_storeu_ps(out + 4 * i, v);
    v = _mm_add_ps(v, step);
  }
}
