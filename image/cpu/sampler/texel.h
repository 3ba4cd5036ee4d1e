/*
 * Turns the raw bytes of a texel into four float lanes in red, green, blue, alpha order. Texels
 * captures the layout of a bitmap and yields the address of a texel; a format type then supplies
 * its size in bytes and a load function for that address. The sampling loops take the format type
 * as a template argument, so the conversion is inlined per format.
 */
#ifndef HELVIN_IMAGE_CPU_SAMPLER_TEXEL_H
#define HELVIN_IMAGE_CPU_SAMPLER_TEXEL_H

// Reading one texel of each sampled format as a colour of four floats (red,
// green, blue, alpha). Integer channels are converted to float and multiplied
// by the single-precision 1/255 or 1/65535 in one vector multiplication; the
// multiplication rounds in the caller's mode.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "image/cpu/pixel_channels.h"
#include "image/engine/bitmap.h"

namespace fe_sampler {

// Where the texels of a bitmap lie: texel (i, j, k) is at
// data + k * imagebytes + j * rowbytes + i * bytes.
struct Texels {
  const uint8_t *data;
  int64_t rowbytes;
  int64_t imagebytes;
  int32_t width, height, depth;

  // Reads through b at once, so b must not be null. Signed sizes let the loops compare them with
  // negative indices.
  explicit Texels(const fe_bitmap_struct *b)
      : data(static_cast<const uint8_t *>(b->data)),
        rowbytes(b->rowbytes),
        imagebytes(b->imagebytes),
        width(static_cast<int32_t>(b->width)),
        height(static_cast<int32_t>(b->height)),
        depth(static_cast<int32_t>(b->depth)) {}

  // Checks no bounds: callers clamp, wrap or mask the indices first. The offset is formed in 64
  // bits, since row 40000 at 65536 bytes per row already lies 2621440000 bytes in.
  const uint8_t *at(int32_t i, int32_t j, int32_t k, int bytes) const {
    return data + static_cast<int64_t>(k) * imagebytes + static_cast<int64_t>(j) * rowbytes +
           static_cast<int64_t>(i) * bytes;
  }
};

inline __m128 scale_8() { return _mm_set1_ps(fe_pixel::kInv255); }
inline __m128 scale_16() { return _mm_set1_ps(fe_pixel::kInv65535); }

// Four bytes as four integer lanes, in memory order.
inline __m128 bytes_4(const uint8_t *p) {
  // The copy lets p have any alignment.
  uint32_t w;
  std::memcpy(&w, p, 4);
  const __m128i z = _mm_setzero_si128();
  // Interleaving with zero widens 8 bits to 16 and then to 32 without sign, so byte 200 becomes
  // 200 and not -56.
  __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(w)), z), z);
  return _mm_cvtepi32_ps(v);
}

// Reads exactly eight bytes at any alignment; words up to 65535 convert to float exactly.
inline __m128 words_4(const uint8_t *p) {
  __m128i v;
  v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
}

// The one channel fills all four lanes, alpha included.
struct INTENSITY_8 {
  static constexpr int bytes = 1;
  static __m128 load(const uint8_t *p) {
    return _mm_mul_ps(_mm_set1_ps(static_cast<float>(p[0])), scale_8());
  }
};
struct INTENSITY_16 {
  static constexpr int bytes = 2;
  static __m128 load(const uint8_t *p) {
    return _mm_mul_ps(_mm_set1_ps(static_cast<float>(fe_pixel::load_16(p))), scale_16());
  }
};
struct INTENSITY_F {
  static constexpr int bytes = 4;
  static __m128 load(const uint8_t *p) { return _mm_set1_ps(fe_pixel::load_f(p)); }
};
struct RGB_8 {
  static constexpr int bytes = 3;
  static __m128 load(const uint8_t *p) {
    // Reads three single bytes, since a four-byte load would run past the last texel of a bitmap.
    __m128 v = _mm_mul_ps(_mm_set_ps(0.0f, p[2], p[1], p[0]), scale_8());
    // Alpha is still all zero bits here, so the OR makes it exactly 1.0, untouched by the scale's
    // rounding.
    return _mm_or_ps(v, _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
  }
};
struct RGB_16 {
  static constexpr int bytes = 6;
  static __m128 load(const uint8_t *p) {
    __m128 v = _mm_mul_ps(_mm_set_ps(0.0f, fe_pixel::load_16(p + 4), fe_pixel::load_16(p + 2),
                                     fe_pixel::load_16(p)),
                          scale_16());
    return _mm_or_ps(v, _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
  }
};
struct RGB_F {
  static constexpr int bytes = 12;
  static __m128 load(const uint8_t *p) {
    return _mm_set_ps(1.0f, fe_pixel::load_f(p + 8), fe_pixel::load_f(p + 4), fe_pixel::load_f(p));
  }
};
struct BGRA_8 {
  static constexpr int bytes = 4;
  static __m128 load(const uint8_t *p) {
    __m128 v = _mm_mul_ps(bytes_4(p), scale_8());
    // Memory order is b, g, r, a; lanes 2, 1, 0, 3 give r, g, b, a.
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
  }
};
struct ARGB_8 {
  static constexpr int bytes = 4;
  static __m128 load(const uint8_t *p) {
    __m128 v = _mm_mul_ps(bytes_4(p), scale_8());
    // Memory order is a, r, g, b; lanes 1, 2, 3, 0 give r, g, b, a.
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 3, 2, 1));
  }
};
struct RGBA_8 {
  static constexpr int bytes = 4;
  static __m128 load(const uint8_t *p) { return _mm_mul_ps(bytes_4(p), scale_8()); }
};
struct RGBA_16 {
  static constexpr int bytes = 8;
  static __m128 load(const uint8_t *p) { return _mm_mul_ps(words_4(p), scale_16()); }
};
struct RGBA_F {
  static constexpr int bytes = 16;
  static __m128 load(const uint8_t *p) { return _mm_loadu_ps(reinterpret_cast<const float *>(p)); }
};

}  // namespace fe_sampler

#endif
