// The AVX2 part of the bilinear rectangle routines of 8-bit four-channel
// textures: a row's two texels in one 256-bit register, the two corners'
// products of a row in one multiplication. Intrinsics and helpers of its own
// only: an inline function shared with the generic code, compiled here for
// AVX2, could be the copy the linker keeps for every caller.

#include "image/cpu/jit/sampler_avx2.h"

#include <immintrin.h>

#include <bit>
#include "image/cpu/avx2_functions.h"

HV_AVX2_FUNCTIONS_BEGIN

namespace {

// The single-precision 1/255 of the texel readers.
constexpr uint32_t kInv255Bits = 0x3B808081u;

// Two neighbouring texels as the texel readers make them: the bytes
// converted, times 1/255, then put in the colour order.
template <int S>
inline __m256 pair(const uint8_t *p, __m256 scale) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
  __m256 v = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), scale);
  if constexpr (S != _MM_SHUFFLE(3, 2, 1, 0)) v = _mm256_shuffle_ps(v, v, S);
  return v;
}

// Lane n of a in the low half, lane n of b in the high half.
inline __m256 two_weights(const float *a, const float *b, int n) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_broadcast_ss(a + n)), _mm_broadcast_ss(b + n), 1);
}

template <int S>
void blend(const uint8_t *data, int64_t rowbytes, const int32_t offsets[4], const fe_jit_corner_weights &weights,
           float *const out[4]) {
  const __m256 scale = _mm256_set1_ps(std::bit_cast<float>(kInv255Bits));
  for (int n = 0; n < 4; n++) {
    const uint8_t *p = data + offsets[n];
    // c00 w00 | c10 w10, then c01 w01 | c11 w11.
    const __m256 top = _mm256_mul_ps(pair<S>(p, scale), two_weights(weights.w[0], weights.w[1], n));
    const __m256 bottom = _mm256_mul_ps(pair<S>(p + rowbytes, scale), two_weights(weights.w[2], weights.w[3], n));
    __m128 c = _mm_add_ps(_mm256_castps256_ps128(top), _mm256_extractf128_ps(top, 1));
    c = _mm_add_ps(c, _mm256_castps256_ps128(bottom));
    c = _mm_add_ps(c, _mm256_extractf128_ps(bottom, 1));
    _mm_store_ps(out[n], c);
  }
}

}  // namespace

void fe_jit_linear_inside_8x4_avx2(fe_pixel_order_8x4 order, const uint8_t *data, int64_t rowbytes,
                                   const int32_t offsets[4], const fe_jit_corner_weights &weights, float *out0,
                                   float *out1, float *out2, float *out3) {
  float *const out[4] = {out0, out1, out2, out3};
  switch (order) {
    case fe_pixel_order_8x4::RGBA: return blend<_MM_SHUFFLE(3, 2, 1, 0)>(data, rowbytes, offsets, weights, out);
    case fe_pixel_order_8x4::BGRA: return blend<_MM_SHUFFLE(3, 0, 1, 2)>(data, rowbytes, offsets, weights, out);
    case fe_pixel_order_8x4::ARGB: return blend<_MM_SHUFFLE(0, 3, 2, 1)>(data, rowbytes, offsets, weights, out);
  }
}

HV_AVX2_FUNCTIONS_END
