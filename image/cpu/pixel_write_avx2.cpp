// The AVX2 loop of the 8-bit four-channel pixel writers: two colours a
// 256-bit register, eight pixels a store. Intrinsics and helpers of its own
// only (see span_bilinear_avx2.cpp).

#include "image/cpu/pixel_io_avx2.h"

#include <immintrin.h>

#include <bit>

#include "image/cpu/avx2_functions.h"

HV_AVX2_FUNCTIONS_BEGIN

namespace {

// Clamped (NaN to the upper bound: minps gives its second operand), scaled
// and offset by 0.5, then truncated.
inline __m256i quantize(__m256 c) {
  c = _mm256_max_ps(_mm256_min_ps(c, _mm256_set1_ps(1.0f)), _mm256_setzero_ps());
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

template <int S>
inline __m256i two_pixels(const float *c) {
  __m256 v = _mm256_loadu_ps(c);
  if constexpr (S != _MM_SHUFFLE(3, 2, 1, 0)) v = _mm256_shuffle_ps(v, v, S);
  return quantize(v);
}

template <int S>
void write(uint8_t *p, const float *c, uint32_t count) {
  // The packs work within each 128-bit half: pixels 0, 2, 4, 6 land in the
  // low half and 1, 3, 5, 7 in the high one; the permutation restores the
  // order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (uint32_t i = 0; i + 8 <= count; i += 8) {
    const float *q = c + 4 * i;
    const __m256i a = _mm256_packs_epi32(two_pixels<S>(q), two_pixels<S>(q + 8));
    const __m256i b = _mm256_packs_epi32(two_pixels<S>(q + 16), two_pixels<S>(q + 24));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + 4 * i), bytes);
  }
}

// Two pixels read as colours in the reader's way (R of shuffle, the
// reader's order).
template <int R>
inline __m256 two_read(const uint8_t *p) {
  const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
  const __m256 inv255 = _mm256_set1_ps(std::bit_cast<float>(0x3B808081u));
  __m256 v = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(two)), inv255);
  if constexpr (R != _MM_SHUFFLE(3, 2, 1, 0)) v = _mm256_shuffle_ps(v, v, R);
  return v;
}

// Two colours composited over two pixels read in the reader's way,
// quantised with the writer's shuffle W.
template <int R, int W>
inline __m256i two_over(const uint8_t *p, __m256 s) {
  const __m256 d = two_read<R>(p);
  const __m256 keep = _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 3, 3)));
  __m256 v = _mm256_add_ps(s, _mm256_mul_ps(d, keep));
  if constexpr (W != _MM_SHUFFLE(3, 2, 1, 0)) v = _mm256_shuffle_ps(v, v, W);
  return quantize(v);
}

// The colours of pixels i and i + 1 of a run: floats, or texels read in
// the reader's way.
template <int R, bool Texels>
inline __m256 colours_at(const void *source, uint32_t i) {
  if constexpr (Texels)
    return two_read<R>(static_cast<const uint8_t *>(source) + 4 * i);
  else
    return _mm256_loadu_ps(static_cast<const float *>(source) + 4 * i);
}

// Composites the run's colours over count pixels (a multiple of 8) from p on.
template <int R, int W, bool Texels>
void over(uint8_t *p, const void *source, uint32_t count) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (uint32_t i = 0; i + 8 <= count; i += 8) {
    uint8_t *at = p + 4 * i;
    const __m256i a = _mm256_packs_epi32(two_over<R, W>(at, colours_at<R, Texels>(source, i)),
                                         two_over<R, W>(at + 8, colours_at<R, Texels>(source, i + 2)));
    const __m256i b = _mm256_packs_epi32(two_over<R, W>(at + 16, colours_at<R, Texels>(source, i + 4)),
                                         two_over<R, W>(at + 24, colours_at<R, Texels>(source, i + 6)));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(at), bytes);
  }
}

// Both entry points: colours (floats) or texels over the pixels.
template <bool Texels>
void over_of(fe_pixel_order_8x4 order, uint8_t *pixels, const void *source, uint32_t count) {
  switch (order) {
    case fe_pixel_order_8x4::RGBA:
      return over<_MM_SHUFFLE(3, 2, 1, 0), _MM_SHUFFLE(3, 2, 1, 0), Texels>(pixels, source, count);
    case fe_pixel_order_8x4::BGRA:
      return over<_MM_SHUFFLE(3, 0, 1, 2), _MM_SHUFFLE(3, 0, 1, 2), Texels>(pixels, source, count);
    case fe_pixel_order_8x4::ARGB:
      return over<_MM_SHUFFLE(0, 3, 2, 1), _MM_SHUFFLE(2, 1, 0, 3), Texels>(pixels, source, count);
  }
}

}  // namespace

void fe_pixel_over_8x4_avx2(fe_pixel_order_8x4 order, uint8_t *pixels, const float *colours, uint32_t count) {
  over_of<false>(order, pixels, colours, count);
}

void fe_pixel_over_texels_8x4_avx2(fe_pixel_order_8x4 order, uint8_t *pixels, const uint8_t *texels, uint32_t count) {
  over_of<true>(order, pixels, texels, count);
}

void fe_pixel_write_8x4_avx2(fe_pixel_order_8x4 order, uint8_t *pixels, const float *colours, uint32_t count) {
  switch (order) {
    case fe_pixel_order_8x4::RGBA: return write<_MM_SHUFFLE(3, 2, 1, 0)>(pixels, colours, count);
    case fe_pixel_order_8x4::BGRA: return write<_MM_SHUFFLE(3, 0, 1, 2)>(pixels, colours, count);
    case fe_pixel_order_8x4::ARGB: return write<_MM_SHUFFLE(2, 1, 0, 3)>(pixels, colours, count);
  }
}

HV_AVX2_FUNCTIONS_END
