#ifndef HELVIN_IMAGE_CPU_JIT_SAMPLER_LANES_H
#define HELVIN_IMAGE_CPU_JIT_SAMPLER_LANES_H

// Lane arithmetic shared by the sampler routines of generated four-pixel
// code: floors, clamps, inside tests and texel addresses for four pixels at
// once, plus the per-pixel steps that pick one lane out of a vector.
//
// The routines are called under the generated code's floating-point control
// (rounding toward minus infinity, flush-to-zero, denormals-are-zero), and
// their products and sums round in that mode. Texel indices are taken by
// truncation after a clamp to 0 or (linear_axis.h) exactly, so the texel a
// coordinate selects does not depend on the mode.

#include <emmintrin.h>

#include <cstdint>

#include "image/cpu/jit/sampler_state.h"

namespace fe_jit_sampling {

inline __m128 load(const float *v) { return _mm_load_ps(v); }

// floor(clamp(v, 0, limit)) as integers: after the clamp the value is not
// negative, so truncation is its floor. A NaN lane takes 0 (maxps gives its
// second operand when one is NaN).
inline __m128i index_of(__m128 v, __m128 zero, __m128 limit) {
  return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, zero), limit));
}

// clamp(i, 0, limit) of integer lanes, for limits of 0 and more.
inline __m128i clamp_lanes(__m128i i, __m128i limit) {
  i = _mm_andnot_si128(_mm_srai_epi32(i, 31), i);
  const __m128i over = _mm_sub_epi32(i, limit);
  return _mm_add_epi32(limit, _mm_and_si128(over, _mm_srai_epi32(over, 31)));
}

// 0 <= i < size of integer lanes, as an all-ones lane mask.
inline __m128 inside_lanes(__m128i i, __m128i size) {
  return _mm_castsi128_ps(_mm_andnot_si128(_mm_srai_epi32(i, 31), _mm_cmplt_epi32(i, size)));
}

// 0 <= v < size, as an all-ones lane mask. -0.0 is inside, NaN outside.
inline __m128 inside(__m128 v, __m128 zero, __m128 size) {
  return _mm_and_ps(_mm_cmpge_ps(v, zero), _mm_cmplt_ps(v, size));
}

// The low 32 bits of a × b in each lane, from the unsigned 32 × 32-bit
// products of the even lanes and of the odd lanes. b holds its factor in
// lanes 0 and 2 (a stride held twice as 64-bit lanes) or in every lane.
inline __m128i mul_lo(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), b);
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

inline __m128i stride(const uint64_t *two_lanes) {
  return _mm_load_si128(reinterpret_cast<const __m128i *>(two_lanes));
}

// Byte offsets of four texels as signed 32-bit values. Column products are
// full 32-bit products, so rows wider than 65536 bytes are addressed
// correctly.
struct Offsets {
  int64_t lo, hi;  // lanes 0 and 1, lanes 2 and 3
  template <int N>
  int32_t at() const {
    const int64_t pair = N < 2 ? lo : hi;
    return static_cast<int32_t>(static_cast<uint64_t>(pair) >> (N % 2 ? 32 : 0));
  }
};

inline Offsets offsets(__m128i v) {
  return {_mm_cvtsi128_si64(v), _mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v))};
}

inline __m128i column_bytes(const fe_jit_sampler_state *s, __m128i column) {
  return mul_lo(column, _mm_load_si128(reinterpret_cast<const __m128i *>(s->bytes_per_texel)));
}
inline __m128i row_bytes(const fe_jit_sampler_state *s, __m128i row) { return mul_lo(row, stride(s->rowbytes)); }
inline __m128i slice_bytes(const fe_jit_sampler_state *s, __m128i slice) {
  return mul_lo(slice, stride(s->imagebytes));
}

// Lane n of v in all four lanes.
template <int N>
inline __m128 lane(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(N, N, N, N));
}

// The colour where the lane mask of pixel N is set, else the black value.
template <int N>
inline __m128 select(__m128 mask, __m128 colour, __m128 black) {
  const __m128 m = lane<N>(mask);
  return _mm_or_ps(_mm_and_ps(m, colour), _mm_andnot_ps(m, black));
}

// Calls f with the pixel numbers 0 to 3 as constants.
template <class F>
inline void each_pixel(F &&f) {
  f.template operator()<0>();
  f.template operator()<1>();
  f.template operator()<2>();
  f.template operator()<3>();
}

}  // namespace fe_jit_sampling

#endif
