// The AVX2 loop of the 8-bit four-channel pixel readers: two pixels a
// 256-bit register. Intrinsics and helpers of its own only (see
// span_bilinear_avx2.cpp).

#include <immintrin.h>

#include <bit>

#include "image/cpu/pixel_io_avx2.h"
#include "image/cpu/avx2_functions.h"

HV_AVX2_FUNCTIONS_BEGIN

namespace {

// The single-precision 1/255 of the readers.
constexpr uint32_t kInv255Bits = 0x3B808081u;

template <int S>
void read(float *c, const uint8_t *p, uint32_t count) {
  const __m256 scale = _mm256_set1_ps(std::bit_cast<float>(kInv255Bits));
  for (uint32_t i = 0; i < count; i += 2) {
    const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + 4 * i));
    __m256 v = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(two)), scale);
    if constexpr (S != _MM_SHUFFLE(3, 2, 1, 0)) v = _mm256_shuffle_ps(v, v, S);
    _mm256_storeu_ps(c + 4 * i, v);
  }
}

}  // namespace

void fe_pixel_read_8x4_avx2(fe_pixel_order_8x4 order, float *colours, const uint8_t *pixels, uint32_t count) {
  switch (order) {
    case fe_pixel_order_8x4::RGBA: return read<_MM_SHUFFLE(3, 2, 1, 0)>(colours, pixels, count);
    case fe_pixel_order_8x4::BGRA: return read<_MM_SHUFFLE(3, 0, 1, 2)>(colours, pixels, count);
    case fe_pixel_order_8x4::ARGB: return read<_MM_SHUFFLE(0, 3, 2, 1)>(colours, pixels, count);
  }
}

HV_AVX2_FUNCTIONS_END
