#ifndef HELVIN_IMAGE_CPU_SAMPLER_LINEAR_AXIS_H
#define HELVIN_IMAGE_CPU_SAMPLER_LINEAR_AXIS_H

// The lower neighbour of a linear sample and its weight on one axis, for
// four lanes, from one float coordinate: the samplers of the interpreter
// and of generated code take both from here, so that the texel a sample
// reads and the fraction that weights it cannot part ways.

#include <emmintrin.h>

namespace fe_sampler {

struct LinearAxis {
  __m128i lower;     // floor(v - 0.5): the lower neighbour; the upper is lower + 1
  __m128 fraction;   // (v - 0.5) - lower, in [0, 1): the upper neighbour's weight
};

// Texel centres lie at i + 0.5. v - 0.5 itself is not formed (from 2^23 up
// it is no float); the part r = v - floor(v) picks floor(v) with r - 0.5 or
// floor(v) - 1 with r + 0.5. The lower neighbour is exact for every float v
// and the fraction for every v of 1 and more (below, r + 0.5 or r itself
// may round by one unit in the last place, in the caller's rounding mode);
// a large v keeps its fraction where v - 0.5 would lose it. v is first held
// to ±2^30, far outside any texture, and NaN reads as -2^30.
inline LinearAxis linear_axis(__m128 v) {
  v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-1073741824.0f)), _mm_set1_ps(1073741824.0f));
  __m128i whole = _mm_cvttps_epi32(v);
  __m128 down = _mm_cvtepi32_ps(whole);  // exact: v truncated, a float already
  const __m128 above = _mm_cmpgt_ps(down, v);
  whole = _mm_add_epi32(whole, _mm_castps_si128(above));  // minus one where truncation went up
  down = _mm_sub_ps(down, _mm_and_ps(above, _mm_set1_ps(1.0f)));
  const __m128 r = _mm_sub_ps(v, down);
  const __m128 upper_half = _mm_cmpge_ps(r, _mm_set1_ps(0.5f));
  const __m128 half = _mm_set1_ps(0.5f);
  LinearAxis a;
  a.lower = _mm_add_epi32(whole, _mm_castps_si128(_mm_andnot_ps(upper_half, _mm_castsi128_ps(_mm_set1_epi32(-1)))));
  a.fraction = _mm_or_ps(_mm_and_ps(upper_half, _mm_sub_ps(r, half)), _mm_andnot_ps(upper_half, _mm_add_ps(r, half)));
  return a;
}

}  // namespace fe_sampler

#endif
