// The vector pixel readers: single pixels until the source is aligned for
// the vector loop, the vector loop, then single pixels for the rest.

#include "image/cpu/pixel_channels.h"
#include "image/cpu/pixel_io.h"

#if defined(__SSE2__)
#include <immintrin.h>

#include "image/cpu/cpu_features.h"
#include "image/cpu/fp_control.h"
#include "image/cpu/pixel_io_avx2.h"

using namespace fe_pixel;

namespace {

// How far ahead of the vector loop the readers of 8-bit rows prefetch, in bytes.
constexpr uint32_t kReadAhead = 1024;

// The lane that holds colour component k, for bytes in the given order.
constexpr int lane_of(const int order[4], int k) {
  for (int i = 0; i < 4; i++) {
    if (order[i] == k) return i;
  }
  // A component missing from the order keeps its own lane, so the result is still a valid selector
  // index for k from 0 to 3.
  return k;
}
// Builds the inverse of the byte order as a shuffle selector: lane k of the result takes the lane
// where component k was stored. For the order {3, 0, 1, 2}, components 0 to 3 sit in lanes 1, 2, 3
// and 0, which gives _MM_SHUFFLE(0, 3, 2, 1), the selector the AVX2 reader uses for ARGB. It is
// constexpr because the result serves as a template argument.
constexpr int unshuffle_of(const int order[4]) {
  return _MM_SHUFFLE(lane_of(order, 3), lane_of(order, 2), lane_of(order, 1), lane_of(order, 0));
}

// Turns one pixel's four 32-bit integers into a scaled colour, with its components put in order by
// S. S is a template argument because the shuffle needs an immediate; the identity order drops the
// shuffle altogether. The store is unaligned, since only the source is brought to a boundary.
template <int S>
inline void store_colour(float *c, __m128i ints, __m128 scale) {
  __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(ints), scale);
  if constexpr (S != _MM_SHUFFLE(3, 2, 1, 0)) v = _mm_shuffle_ps(v, v, S);
  _mm_storeu_ps(c, v);
}

// S, order and named must all describe the same byte layout: order serves the single pixels, named
// the AVX2 loop and S the SSE2 loop, and one run may pass through all three. With 21 pixels and a
// head of 3, 18 remain, so AVX2 takes 16 and the last 2 are read singly.
template <int S>
void read_run_8x4(float *colours, const void *pixels, uint32_t count, const int order[4], fe_pixel_order_8x4 named) {
  // Lives until the function returns, so the single pixels and both vector loops run under the
  // same control setting.
  ScopedControl control(kControlPixels);
  auto *p = static_cast<const uint8_t *>(pixels);
  const __m128 scale = _mm_set1_ps(kInv255);
  const __m128i zero = _mm_setzero_si128();
  uint32_t i = 0;
  // The aligned load in the SSE2 loop faults on an address that is not a multiple of 16, hence the
  // single pixels first.
  for (uint32_t head = head_count(p, 16, 4, count); i < head; i++) {
    fe_pixel::read_8x4(colours + 4 * i, p + 4 * i, order);
  }
  // Eight at a time on processors with AVX2, the same colours.
  if (const uint32_t eights = (count - i) & ~7u; eights && fe_cpu_has_avx2()) {
    // Eights is a non-zero multiple of 8, so the two-pixel steps of the callee end exactly on it,
    // and the source moves on by a multiple of 32 bytes, which keeps its 16-byte alignment for the
    // loop below.
    fe_pixel_read_8x4_avx2(named, colours + 4 * i, p + 4 * i, eights);
    i += eights;
  }
  for (; i + 4 <= count; i += 4) {
    // A source row is read once, in order: the texels some way ahead are
    // requested early. A hint, never a fault, even past the run's end.
    _mm_prefetch(reinterpret_cast<const char *>(p + 4 * i + kReadAhead), _MM_HINT_T0);
    __m128i px = _mm_load_si128(reinterpret_cast<const __m128i *>(p + 4 * i));
    // Interleaving with zero widens without sign: bytes become 16-bit words here, pixels 0 and 1
    // in lo and 2 and 3 in hi, and the next unpack makes 32-bit integers, one pixel to a register.
    __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
    float *c = colours + 4 * i;
    store_colour<S>(c, _mm_unpacklo_epi16(lo, zero), scale);
    store_colour<S>(c + 4, _mm_unpackhi_epi16(lo, zero), scale);
    store_colour<S>(c + 8, _mm_unpacklo_epi16(hi, zero), scale);
    store_colour<S>(c + 12, _mm_unpackhi_epi16(hi, zero), scale);
  }
  for (; i < count; i++) fe_pixel::read_8x4(colours + 4 * i, p + 4 * i, order);
}

// Spreads four intensities over four colours, 16 floats in all: each selector repeats one lane,
// 0x00 lane 0 up to 0xFF lane 3, so alpha gets the intensity too.
inline void store_splats(float *c, __m128 v) {
  _mm_storeu_ps(c, _mm_shuffle_ps(v, v, 0x00));
  _mm_storeu_ps(c + 4, _mm_shuffle_ps(v, v, 0x55));
  _mm_storeu_ps(c + 8, _mm_shuffle_ps(v, v, 0xAA));
  _mm_storeu_ps(c + 12, _mm_shuffle_ps(v, v, 0xFF));
}

}  // namespace

void fe_fragment_read_pixels_BGRA_8__sse(uint32_t, float *colours, const void *pixels,
                                         uint32_t count) {
  read_run_8x4<unshuffle_of(kOrderBGRA)>(colours, pixels, count, kOrderBGRA, fe_pixel_order_8x4::BGRA);
}

void fe_fragment_read_pixels_ARGB_8__sse(uint32_t, float *colours, const void *pixels,
                                         uint32_t count) {
  read_run_8x4<unshuffle_of(kOrderARGB)>(colours, pixels, count, kOrderARGB, fe_pixel_order_8x4::ARGB);
}

void fe_fragment_read_pixels_RGBA_8__sse(uint32_t, float *colours, const void *pixels,
                                         uint32_t count) {
  read_run_8x4<unshuffle_of(kOrderRGBA)>(colours, pixels, count, kOrderRGBA, fe_pixel_order_8x4::RGBA);
}

void fe_fragment_read_pixels_RGBA_16__sse(uint32_t, float *colours, const void *pixels,
                                          uint32_t count) {
  ScopedControl control(kControlPixels);
  auto *p = static_cast<const uint8_t *>(pixels);
  const __m128 scale = _mm_set1_ps(kInv65535);
  const __m128i zero = _mm_setzero_si128();
  uint32_t i = 0;
  for (uint32_t head = head_count(p, 16, 8, count); i < head; i++) {
    read_rgba_16(colours + 4 * i, p + 8 * i);
  }
  // Four pixels are 32 bytes, taken as two aligned loads of two pixels each.
  for (; i + 4 <= count; i += 4) {
    float *c = colours + 4 * i;
    for (int k = 0; k < 2; k++) {
      __m128i px = _mm_load_si128(reinterpret_cast<const __m128i *>(p + 8 * i + 16 * k));
      // Unpacking with zero keeps the samples unsigned: 65535 stays 65535, where a sign extension
      // would make it -1.
      store_colour<_MM_SHUFFLE(3, 2, 1, 0)>(c + 8 * k, _mm_unpacklo_epi16(px, zero), scale);
      store_colour<_MM_SHUFFLE(3, 2, 1, 0)>(c + 8 * k + 4, _mm_unpackhi_epi16(px, zero), scale);
    }
  }
  for (; i < count; i++) read_rgba_16(colours + 4 * i, p + 8 * i);
}

// The intensity readers keep the caller's control word.
void fe_fragment_read_pixels_INTENSITY_8__sse(uint32_t, float *colours, const void *pixels,
                                              uint32_t count) {
  auto *p = static_cast<const uint8_t *>(pixels);
  const __m128 scale = _mm_set1_ps(kInv255);
  const __m128i zero = _mm_setzero_si128();
  uint32_t i = 0;
  // The loop after this one loads through memcpy, so its correctness does not rest on the
  // alignment reached here.
  for (uint32_t head = head_count(p, 8, 1, count); i < head; i++) {
    splat(colours + 4 * i, from_8(p[i]));
  }
  for (; i + 4 <= count; i += 4) {
    int32_t word;
    std::memcpy(&word, p + i, 4);
    // Exactly four bytes are loaded, so nothing past the run is read, and two unpacks widen them
    // to 32-bit integers in source order. A byte of 51 ends up as 51 / 255, about 0.2, in all four
    // components.
    __m128i ints = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    store_splats(colours + 4 * i, _mm_mul_ps(_mm_cvtepi32_ps(ints), scale));
  }
  for (; i < count; i++) splat(colours + 4 * i, from_8(p[i]));
}

// There is no head loop because the loads are unaligned, and no scale: the vector loop only copies
// lanes, so values outside 0 to 1 pass through unchanged.
void fe_fragment_read_pixels_INTENSITY_F__sse(uint32_t, float *colours, const void *pixels,
                                              uint32_t count) {
  auto *p = static_cast<const uint8_t *>(pixels);
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    store_splats(colours + 4 * i, _mm_loadu_ps(reinterpret_cast<const float *>(p + 4 * i)));
  }
  for (; i < count; i++) splat(colours + 4 * i, load_f(p + 4 * i));
}

#else

// Without SSE2 the __sse names must still exist, so they forward to the scalar readers.
#define FE_SCALAR_UNDER_SSE_NAME(F)                                                        \
  void fe_fragment_read_pixels_##F##__sse(uint32_t version, float *colours,                \
                                          const void *pixels, uint32_t count) {            \
    fe_fragment_read_pixels_##F##__scalar(version, colours, pixels, count);                \
  }
// This list has to match the functions defined in the SSE2 branch above; a format left out would
// have no __sse definition in such a build.
FE_SCALAR_UNDER_SSE_NAME(BGRA_8)
FE_SCALAR_UNDER_SSE_NAME(ARGB_8)
FE_SCALAR_UNDER_SSE_NAME(RGBA_8)
FE_SCALAR_UNDER_SSE_NAME(RGBA_16)
FE_SCALAR_UNDER_SSE_NAME(INTENSITY_8)
FE_SCALAR_UNDER_SSE_NAME(INTENSITY_F)

#endif
