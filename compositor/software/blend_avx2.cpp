// Source-over for processors with AVX2: the lanes of the generic form,
// eight pixels a step instead of four. Unpacking, the alpha shuffles and
// packing stay within each 128-bit half, so every pixel gets the generic
// form's arithmetic in the same order and the same result.

#include "compositor/software/source_over.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace LV::OGL {

#if defined(__x86_64__) || defined(__i386__)

bool sw_has_avx2() {
  static bool const has = __builtin_cpu_supports("avx2");
  return has;
}

__attribute__((target("avx2"))) void sw_source_over_avx2(uint32_t const *s, uint32_t *d, unsigned n) {
  unsigned i = 0;
  __m256i const zero = _mm256_setzero_si256(), k256 = _mm256_set1_epi16(256);
  for (; i + 8 <= n; i += 8) {
    __m256i const src = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(s + i));
    __m256i const dst = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(d + i));
    __m256i const sl = _mm256_unpacklo_epi8(src, zero), sh = _mm256_unpackhi_epi8(src, zero);
    __m256i al = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sl, 0xFF), 0xFF);
    __m256i ah = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sh, 0xFF), 0xFF);
    al = _mm256_sub_epi16(k256, al);
    ah = _mm256_sub_epi16(k256, ah);
    __m256i const dl = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), al), 8);
    __m256i const dh = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), ah), 8);
    __m256i const sum = _mm256_add_epi32(src, _mm256_packus_epi16(dl, dh));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + i), sum);
  }
  if (i < n) sw_source_over_generic(s + i, d + i, n - i);
}

#else

bool sw_has_avx2() { return false; }

void sw_source_over_avx2(uint32_t const *s, uint32_t *d, unsigned n) { sw_source_over_generic(s, d, n); }

#endif

}  // namespace LV::OGL
