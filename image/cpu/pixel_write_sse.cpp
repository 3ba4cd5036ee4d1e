// The vector pixel writers: single pixels until the destination is aligned
// for the vector loop, the vector loop, then single pixels for the rest.

#include "image/cpu/pixel_channels.h"
#include "image/cpu/pixel_io.h"

#if defined(__SSE2__)
#include <immintrin.h>

#include "image/cpu/cpu_features.h"
#include "image/cpu/fp_control.h"
#include "image/cpu/pixel_io_avx2.h"

using namespace fe_pixel;

namespace {


// Clamped (NaN to the upper bound), scaled and offset by 0.5, then truncated.
inline __m128i quantize(__m128 c, __m128 scale) {
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), half = _mm_set1_ps(0.5f);
  c = _mm_max_ps(_mm_min_ps(c, one), zero);
  return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, scale), half));
}

// One colour's four components quantised, in the order of S, a shuffle
// selector that puts colour component order[i] into lane i.
template <int S>
inline __m128i one_pixel_8(const float *c, __m128 scale) {
  __m128 v = _mm_loadu_ps(c);
  if constexpr (S != _MM_SHUFFLE(3, 2, 1, 0)) v = _mm_shuffle_ps(v, v, S);
  return quantize(v, scale);
}

// Four colours as 16 bytes, each pixel's bytes in the order of S. Written
// out in full, so that the four quantised colours stay in registers on
// their way to the packs.
template <int S>
inline __m128i four_pixels_8(const float *c) {
  const __m128 scale = _mm_set1_ps(255.0f);
  const __m128i q0 = one_pixel_8<S>(c, scale), q1 = one_pixel_8<S>(c + 4, scale);
  const __m128i q2 = one_pixel_8<S>(c + 8, scale), q3 = one_pixel_8<S>(c + 12, scale);
  return _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3));
}

template <int S>
void write_run_8x4(void *pixels, const float *colours, uint32_t count, const int order[4], fe_pixel_order_8x4 named) {
  ScopedControl control(kControlPixels);
  auto *p = static_cast<uint8_t *>(pixels);
  uint32_t i = 0;
  for (uint32_t head = head_count(p, 16, 4, count); i < head; i++) {
    fe_pixel::write_8x4(p + 4 * i, colours + 4 * i, order);
  }
  // Eight at a time on processors with AVX2, the same bytes.
  if (const uint32_t eights = (count - i) & ~7u; eights && fe_cpu_has_avx2()) {
    fe_pixel_write_8x4_avx2(named, p + 4 * i, colours + 4 * i, eights);
    i += eights;
  }
  for (; i + 4 <= count; i += 4) {
    _mm_store_si128(reinterpret_cast<__m128i *>(p + 4 * i), four_pixels_8<S>(colours + 4 * i));
  }
  for (; i < count; i++) fe_pixel::write_8x4(p + 4 * i, colours + 4 * i, order);
}

constexpr int shuffle_of(const int order[4]) {
  return _MM_SHUFFLE(order[3], order[2], order[1], order[0]);
}

}  // namespace

void fe_fragment_write_pixels_BGRA_8__sse(uint32_t, void *pixels, const float *colours,
                                          uint32_t count) {
  write_run_8x4<shuffle_of(kOrderBGRA)>(pixels, colours, count, kOrderBGRA, fe_pixel_order_8x4::BGRA);
}

void fe_fragment_write_pixels_ARGB_8__sse(uint32_t, void *pixels, const float *colours,
                                          uint32_t count) {
  write_run_8x4<shuffle_of(kOrderARGB)>(pixels, colours, count, kOrderARGB, fe_pixel_order_8x4::ARGB);
}

void fe_fragment_write_pixels_RGBA_8__sse(uint32_t, void *pixels, const float *colours,
                                          uint32_t count) {
  write_run_8x4<shuffle_of(kOrderRGBA)>(pixels, colours, count, kOrderRGBA, fe_pixel_order_8x4::RGBA);
}

void fe_fragment_write_pixels_RGB_8__sse(uint32_t, void *pixels, const float *colours,
                                         uint32_t count) {
  ScopedControl control(kControlPixels);
  auto *p = static_cast<uint8_t *>(pixels);
  uint32_t i = 0;
  for (uint32_t head = head_count(p, 32, 3, count); i < head; i++) {
    write_rgb_8(p + 3 * i, colours + 4 * i);
  }
  // Sixteen pixels (48 bytes) at a time, made as RGBA and packed to RGB.
  alignas(16) uint8_t rgba[64];
  for (; i + 16 <= count; i += 16) {
    for (int k = 0; k < 4; k++) {
      _mm_store_si128(reinterpret_cast<__m128i *>(rgba + 16 * k),
                      four_pixels_8<_MM_SHUFFLE(3, 2, 1, 0)>(colours + 4 * (i + 4 * k)));
    }
    alignas(16) uint8_t rgb[48];
    for (int k = 0; k < 16; k++) {
      rgb[3 * k] = rgba[4 * k];
      rgb[3 * k + 1] = rgba[4 * k + 1];
      rgb[3 * k + 2] = rgba[4 * k + 2];
    }
    for (int k = 0; k < 3; k++) {
      _mm_store_si128(reinterpret_cast<__m128i *>(p + 3 * i + 16 * k),
                      _mm_load_si128(reinterpret_cast<const __m128i *>(rgb + 16 * k)));
    }
  }
  for (; i < count; i++) write_rgb_8(p + 3 * i, colours + 4 * i);
}

void fe_fragment_write_pixels_RGBA_16__sse(uint32_t, void *pixels, const float *colours,
                                           uint32_t count) {
  ScopedControl control(kControlPixels);
  auto *p = static_cast<uint8_t *>(pixels);
  const __m128 scale = _mm_set1_ps(65535.0f);
  const __m128i bias = _mm_set1_epi32(32768);
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  uint32_t i = 0;
  for (uint32_t head = head_count(p, 32, 8, count); i < head; i++) {
    write_rgba_16(p + 8 * i, colours + 4 * i);
  }
  for (; i + 4 <= count; i += 4) {
    __m128i q[4];
    for (int k = 0; k < 4; k++) {
      q[k] = _mm_sub_epi32(quantize(_mm_loadu_ps(colours + 4 * (i + k)), scale), bias);
    }
    // The signed saturating pack of values biased into its range, unbiased
    // again by flipping the top bit of each word.
    __m128i lo = _mm_xor_si128(_mm_packs_epi32(q[0], q[1]), flip);
    __m128i hi = _mm_xor_si128(_mm_packs_epi32(q[2], q[3]), flip);
    _mm_store_si128(reinterpret_cast<__m128i *>(p + 8 * i), lo);
    _mm_store_si128(reinterpret_cast<__m128i *>(p + 8 * i + 16), hi);
  }
  for (; i < count; i++) write_rgba_16(p + 8 * i, colours + 4 * i);
}

#else

#define FE_SCALAR_UNDER_SSE_NAME(F)                                                        \
  void fe_fragment_write_pixels_##F##__sse(uint32_t version, void *pixels,                 \
                                           const float *colours, uint32_t count) {         \
    fe_fragment_write_pixels_##F##__scalar(version, pixels, colours, count);               \
  }
FE_SCALAR_UNDER_SSE_NAME(BGRA_8)
FE_SCALAR_UNDER_SSE_NAME(ARGB_8)
FE_SCALAR_UNDER_SSE_NAME(RGBA_8)
FE_SCALAR_UNDER_SSE_NAME(RGB_8)
FE_SCALAR_UNDER_SSE_NAME(RGBA_16)

#endif
