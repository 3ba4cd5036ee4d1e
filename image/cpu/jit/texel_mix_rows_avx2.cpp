// The AVX2 byte loop of fused texel mixes (texel_mix_rows.h): two pixels a
// register, eight pixels a store.
#include <immintrin.h>

#include <bit>

#include "image/cpu/avx2_functions.h"
#include "image/cpu/jit/texel_mix_rows.h"

HV_AVX2_FUNCTIONS_BEGIN

namespace fe_jit {

namespace {

// The single-precision 1/255 of the readers.
constexpr uint32_t kInv255Bits = 0x3B808081u;

// How far ahead of a block's reads its texels are requested: the next
// block's lines are then in flight while this one is mixed and written.
constexpr uint32_t kReadAhead = 4 * kMixBlock;

inline __m256 two_texels(const uint8_t *p, __m256 scale) {
  const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
  return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(two)), scale);
}

// Both images' texels, eight pixels of each a step (their 64-byte lines
// requested a block ahead every other step).
__attribute__((noinline)) void read8(const uint8_t *a, const uint8_t *b, uint32_t count, float *fa, float *fb) {
  const __m256 scale = _mm256_set1_ps(std::bit_cast<float>(kInv255Bits));
  for (uint32_t i = 0; i < count; i += 8) {
    // A hint, never a fault, even past the run's end.
    if ((i & 8) == 0) {
      _mm_prefetch(reinterpret_cast<const char *>(a + 4 * i + kReadAhead), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char *>(b + 4 * i + kReadAhead), _MM_HINT_T0);
    }
    const uint8_t *pa = a + 4 * i, *pb = b + 4 * i;
    float *oa = fa + 4 * i, *ob = fb + 4 * i;
    _mm256_store_ps(oa, two_texels(pa, scale));
    _mm256_store_ps(ob, two_texels(pb, scale));
    _mm256_store_ps(oa + 8, two_texels(pa + 8, scale));
    _mm256_store_ps(ob + 8, two_texels(pb + 8, scale));
    _mm256_store_ps(oa + 16, two_texels(pa + 16, scale));
    _mm256_store_ps(ob + 16, two_texels(pb + 16, scale));
    _mm256_store_ps(oa + 24, two_texels(pa + 24, scale));
    _mm256_store_ps(ob + 24, two_texels(pb + 24, scale));
  }
}

__attribute__((noinline)) void sum8(float *first, const float *second, uint32_t count, float w_first, float w_second) {
  const __m256 w0 = _mm256_set1_ps(w_first), w1 = _mm256_set1_ps(w_second);
  const auto one = [&](uint32_t at) {
    const __m256 p = _mm256_mul_ps(_mm256_load_ps(first + at), w0);
    _mm256_store_ps(first + at, _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(second + at), w1), p));
  };
  for (uint32_t i = 0; i < 4 * count; i += 32) {
    one(i);
    one(i + 8);
    one(i + 16);
    one(i + 24);
  }
}

// Clamped where asked (NaN to the upper bound), scaled, offset by 0.5 and
// truncated, as the writers quantise.
template <bool Clamp>
inline __m256i quantize(__m256 c) {
  if constexpr (Clamp) c = _mm256_max_ps(_mm256_min_ps(c, _mm256_set1_ps(1.0f)), _mm256_setzero_ps());
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

template <bool Clamp>
void write8_as(const float *c, uint32_t count, uint8_t *out) {
  // The packs work within each 128-bit half: pixels 0, 2, 4, 6 land in the
  // low half and 1, 3, 5, 7 in the high one; the permutation restores the
  // order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (uint32_t i = 0; i < count; i += 8) {
    const float *f = c + 4 * i;
    const __m256i a = _mm256_packs_epi32(quantize<Clamp>(_mm256_load_ps(f)), quantize<Clamp>(_mm256_load_ps(f + 8)));
    const __m256i b =
        _mm256_packs_epi32(quantize<Clamp>(_mm256_load_ps(f + 16)), quantize<Clamp>(_mm256_load_ps(f + 24)));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * i), bytes);
  }
}

__attribute__((noinline)) void write8(const float *c, uint32_t count, bool clamp, uint8_t *out) {
  (clamp ? write8_as<true> : write8_as<false>)(c, count, out);
}

}  // namespace

void texel_mix_run_avx2(const uint8_t *a, const uint8_t *b, uint32_t n, const MixWeights &w, uint8_t *out) {
  texel_mix_blocks<8, read8, sum8, write8>(a, b, n, w, out);
}

}  // namespace fe_jit

HV_AVX2_FUNCTIONS_END
