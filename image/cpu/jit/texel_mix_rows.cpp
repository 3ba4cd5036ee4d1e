// The generic byte loop of fused texel mixes (texel_mix_rows.h): SSE2, one
// pixel a register, four pixels a store.
#include "image/cpu/jit/texel_mix_rows.h"

#include <emmintrin.h>

#include <cmath>

#include "image/cpu/pixel_channels.h"

namespace fe_jit {

namespace {

// Four texels as floats, each byte times the readers' 1/255.
inline void four_texels(const uint8_t *p, float *f) {
  const __m128 scale = _mm_set1_ps(fe_pixel::kInv255);
  const __m128i zero = _mm_setzero_si128();
  const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
  _mm_store_ps(f, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), scale));
  _mm_store_ps(f + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)), scale));
  _mm_store_ps(f + 8, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), scale));
  _mm_store_ps(f + 12, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)), scale));
}

__attribute__((noinline)) void read4(const uint8_t *a, const uint8_t *b, uint32_t count, float *fa, float *fb) {
  for (uint32_t i = 0; i < count; i += 4) {
    four_texels(a + 4 * i, fa + 4 * i);
    four_texels(b + 4 * i, fb + 4 * i);
  }
}

__attribute__((noinline)) void sum4(float *first, const float *second, uint32_t count, float w_first, float w_second) {
  const __m128 w0 = _mm_set1_ps(w_first), w1 = _mm_set1_ps(w_second);
  for (uint32_t i = 0; i < 4 * count; i += 4) {
    const __m128 p = _mm_mul_ps(_mm_load_ps(first + i), w0);
    _mm_store_ps(first + i, _mm_add_ps(_mm_mul_ps(_mm_load_ps(second + i), w1), p));
  }
}

// Clamped where asked (NaN to the upper bound), scaled, offset by 0.5 and
// truncated, as the writers quantise.
template <bool Clamp>
inline __m128i quantize(__m128 c) {
  if constexpr (Clamp) c = _mm_max_ps(_mm_min_ps(c, _mm_set1_ps(1.0f)), _mm_setzero_ps());
  return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

template <bool Clamp>
void write4_as(const float *c, uint32_t count, uint8_t *out) {
  for (uint32_t i = 0; i < count; i += 4) {
    const float *f = c + 4 * i;
    const __m128i a = _mm_packs_epi32(quantize<Clamp>(_mm_load_ps(f)), quantize<Clamp>(_mm_load_ps(f + 4)));
    const __m128i b = _mm_packs_epi32(quantize<Clamp>(_mm_load_ps(f + 8)), quantize<Clamp>(_mm_load_ps(f + 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * i), _mm_packus_epi16(a, b));
  }
}

__attribute__((noinline)) void write4(const float *c, uint32_t count, bool clamp, uint8_t *out) {
  (clamp ? write4_as<true> : write4_as<false>)(c, count, out);
}

}  // namespace

MixWeights mix_weights(float first, float second) {
  // The double sum lies within 2^-52 of the exact one, and S passes 1 only
  // where the exact sum of the weights reaches 1 + 2^-23.
  const bool inside = std::isfinite(first) && std::isfinite(second) && first >= 0 && second >= 0 &&
                      static_cast<double>(first) + static_cast<double>(second) <= 1.0;
  return MixWeights{first, second, !inside};
}

void texel_mix_run(const uint8_t *a, const uint8_t *b, uint32_t n, const MixWeights &w, uint8_t *out) {
  texel_mix_blocks<4, read4, sum4, write4>(a, b, n, w, out);
}

}  // namespace fe_jit
