/*
 * Applies masks, splats, swizzles and fixed-point conversion to arrays of four-float values,
 * through loads and stores that need no 16-byte alignment. With SSE2 three of the operations work
 * in vector registers; otherwise plain loops under the same names take their place, while the
 * swizzle is one scalar loop in either build. Nothing is kept between calls, and a count of 0
 * leaves the arrays of values alone.
 */
#include "image/cpu/vector_ops.h"

#include <cstring>

#include "image/cpu/fp_control.h"

void fe_fragment_mask_n__scalar(float *destination, const float *source, uint32_t count,
                                uint32_t mask) {
  for (uint32_t i = 0; i < count; i++) {
    for (int c = 0; c < 4; c++) {
      if (mask & (1u << c)) destination[4 * i + c] = source[4 * i + c];
    }
  }
}

namespace {

// The source value for one selector byte, given the value and its negation.
float pick(const float *v, uint32_t byte) {
  // The sign bit comes off first: byte 0x0D becomes 5, picks 1.0 and ends as -1.0. Negating a
  // picked 0.0 gives -0.0.
  uint32_t which = byte & ~8u;
  float r = which < 4 ? v[which] : (which == 5 ? 1.0f : 0.0f);
  return (byte & 8u) ? -r : r;
}

}  // namespace

#if defined(__SSE2__)

void fe_fragment_mask_n__sse(float *destination, const float *source, uint32_t count,
                             uint32_t mask) {
  const __m128i bits = _mm_set_epi32(mask & 8 ? -1 : 0, mask & 4 ? -1 : 0, mask & 2 ? -1 : 0,
                                     mask & 1 ? -1 : 0);
  // All-ones lanes select the source and zero lanes the destination, so the loop needs no branch;
  // unlike the scalar form it rewrites unmasked components with their own values.
  const __m128 take = _mm_castsi128_ps(bits);
  for (uint32_t i = 0; i < count; i++) {
    __m128 d = _mm_loadu_ps(destination + 4 * i), s = _mm_loadu_ps(source + 4 * i);
    _mm_storeu_ps(destination + 4 * i, _mm_or_ps(_mm_and_ps(take, s), _mm_andnot_ps(take, d)));
  }
}

void fe_fragment_splat_n__sse(float *destination, const float *source, uint32_t count,
                              uint32_t lane) {
  for (uint32_t i = 0; i < count; i++) {
    __m128 v = _mm_loadu_ps(source + 4 * i);
    // The shuffle control must be a compile-time constant, hence one case per lane; 0x55 is 01
    // four times in binary, lane 1 everywhere.
    switch (lane & 3) {
      case 0: v = _mm_shuffle_ps(v, v, 0x00); break;
      case 1: v = _mm_shuffle_ps(v, v, 0x55); break;
      case 2: v = _mm_shuffle_ps(v, v, 0xAA); break;
      default: v = _mm_shuffle_ps(v, v, 0xFF); break;
    }
    _mm_storeu_ps(destination + 4 * i, v);
  }
}

void fe_fragment_convert_coordinates__sse(int32_t *out, const float *coordinates,
                                          const float scale[3], uint32_t count,
                                          const int32_t bias[3], int32_t accumulator[3]) {
  // The rounding mode acts on the multiplications; the conversion itself truncates toward zero in
  // any mode.
  fe_pixel::ScopedControl control(fe_pixel::kControlFloor);
  const __m128 s = _mm_mul_ps(_mm_set_ps(0.0f, scale[2], scale[1], scale[0]), _mm_set1_ps(65536.0f));
  const __m128i b = _mm_set_epi32(0, bias[2], bias[1], bias[0]);
  const __m128i xyz = _mm_set_epi32(0, -1, -1, -1);
  __m128i acc = _mm_setzero_si128();
  for (uint32_t i = 0; i < count; i++) {
    // NaN and out-of-range products convert to INT32_MIN. The mask is needed because an infinite
    // or NaN w times 0.0 is NaN, which would leave that value in the fourth word.
    __m128i fixed = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(coordinates + 4 * i), s)), xyz);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * i), fixed);
    acc = _mm_or_si128(acc, _mm_add_epi32(fixed, b));
  }
  int32_t lanes[4];
  _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes), acc);
  std::memcpy(accumulator, lanes, 3 * sizeof(int32_t));
}

#else

void fe_fragment_mask_n__sse(float *destination, const float *source, uint32_t count,
                             uint32_t mask) {
  fe_fragment_mask_n__scalar(destination, source, count, mask);
}

void fe_fragment_splat_n__sse(float *destination, const float *source, uint32_t count,
                              uint32_t lane) {
  for (uint32_t i = 0; i < count; i++) {
    float v = source[4 * i + (lane & 3)];
    for (int c = 0; c < 4; c++) destination[4 * i + c] = v;
  }
}

void fe_fragment_convert_coordinates__sse(int32_t *out, const float *coordinates,
                                          const float scale[3], uint32_t count,
                                          const int32_t bias[3], int32_t accumulator[3]) {
  uint32_t acc[3] = {0, 0, 0};
  for (uint32_t i = 0; i < count; i++) {
    for (int k = 0; k < 3; k++) {
      float v = coordinates[4 * i + k] * 65536.0f * scale[k];
      // The range test comes before the cast, which is undefined outside int32; NaN fails both
      // comparisons and also gives INT32_MIN.
      out[4 * i + k] = v >= -2147483648.0f && v < 2147483648.0f ? static_cast<int32_t>(v) : INT32_MIN;
      // Unsigned addition wraps, as the vector addition does.
      acc[k] |= static_cast<uint32_t>(out[4 * i + k]) + static_cast<uint32_t>(bias[k]);
    }
    out[4 * i + 3] = 0;
  }
  for (int k = 0; k < 3; k++) accumulator[k] = static_cast<int32_t>(acc[k]);
}

#endif

void fe_fragment_swizzle_n__sse(float *destination, const float *source, uint32_t count,
                                uint32_t selectors) {
  for (uint32_t i = 0; i < count; i++) {
    // The copy lets destination and source be the same array: selectors 0x03000102 swap x and z,
    // and z must still see the old x.
    float v[4];
    std::memcpy(v, source + 4 * i, sizeof v);
    for (int c = 0; c < 4; c++) destination[4 * i + c] = pick(v, (selectors >> (8 * c)) & 0xFF);
  }
}
