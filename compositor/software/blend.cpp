// The blend functions of the software rasteriser: a result (source) blended
// into the target's pixels (destination), two pixels per iteration.

#include "compositor/software/pixel_ops.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "compositor/software/scanline.h"
#include "compositor/software/source_over.h"

namespace LV::OGL {

namespace {

using namespace pixel;

// Runs from 1 to 256, so alpha 0 scales by 256 / 256 and leaves a pixel unchanged, while alpha 255
// scales by 1 / 256, which takes even 255 to 0.
inline uint32_t inv(uint32_t p) { return 256 - alpha(p); }
inline uint32_t fac(uint32_t p) { return alpha(p) + 1; }

template <class Op>
void blend_loop(uint32_t const *s, uint32_t *d, unsigned n, Op op) {
  unsigned i = 0;
  for (; i + 1 < n; i += 2) {
    // Both pairs are loaded before either store, so op sees the values from before this iteration.
    uint32_t const s0 = s[i], s1 = s[i + 1], d0 = d[i], d1 = d[i + 1];
    d[i] = op(s0, d0);
    d[i + 1] = op(s1, d1);
  }
  if (i < n) d[i] = op(s[i], d[i]);
}

}  // namespace

// Source-over, S + scale (D, 256 - alpha (S)), four pixels at a time where
// the processor has 16-bit lanes: every channel product fits 16 bits, so
// the lanes give the same values as the two-channel words.
void sw_source_over_generic(uint32_t const *s, uint32_t *d, unsigned n) {
  unsigned i = 0;
#if defined(__SSE2__)
  __m128i const zero = _mm_setzero_si128(), k256 = _mm_set1_epi16(256);
  for (; i + 4 <= n; i += 4) {
    __m128i const src = _mm_loadu_si128(reinterpret_cast<__m128i const *>(s + i));
    __m128i const dst = _mm_loadu_si128(reinterpret_cast<__m128i const *>(d + i));
    // sl holds pixels 0 and 1, sh pixels 2 and 3, with alpha in the top lane of each; selector
    // 0xFF copies that lane over the other three.
    __m128i const sl = _mm_unpacklo_epi8(src, zero), sh = _mm_unpackhi_epi8(src, zero);
    // 256 - alpha in every lane of each pixel.
    __m128i al = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sl, 0xFF), 0xFF);
    __m128i ah = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sh, 0xFF), 0xFF);
    al = _mm_sub_epi16(k256, al);
    ah = _mm_sub_epi16(k256, ah);
    __m128i const dl = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), al), 8);
    // After the shift no lane exceeds 255 (255 * 256 >> 8), so the saturating pack below changes
    // no value.
    __m128i const dh = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), ah), 8);
    // Adds whole words like the scalar tail, so a channel sum over 255 would carry into the next
    // channel. Source channels no larger than their alpha prevent this: with alpha 128, 128 + (255
    // * 128 >> 8) is 255.
    __m128i const sum = _mm_add_epi32(src, _mm_packus_epi16(dl, dh));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), sum);
  }
#endif
  for (; i < n; i++) d[i] = s[i] + scale(d[i], inv(s[i]));
}

void sw_blend(unsigned function, uint32_t const *s, uint32_t *d, unsigned n) {
  switch (function) {
    case 0:
      blend_loop(s, d, n, [](uint32_t, uint32_t) { return 0u; });
      break;
    case 1:
      blend_loop(s, d, n, [](uint32_t a, uint32_t) { return a; });
      break;
    case 2:
      // The AVX2 form is compiled for that instruction set whatever the build targets, so it may
      // run only after this check.
      if (sw_has_avx2())
        sw_source_over_avx2(s, d, n);
      else
        sw_source_over_generic(s, d, n);
      break;
    case 3:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return scale(a, fac(b)); });
      break;
    case 4:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return scale(a, inv(b)); });
      break;
    case 5:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return scale(b, inv(a)) + scale(a, fac(b)); });
      break;
    case 6:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return scale(a, inv(b)) + b; });
      break;
    case 7:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return scale(b, fac(a)); });
      break;
    case 8:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return scale(b, inv(a)); });
      break;
    case 9:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return scale(a, inv(b)) + scale(b, fac(a)); });
      break;
    case 10:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return scale(a, inv(b)) + scale(b, inv(a)); });
      break;
    case 11:
      // Two full-strength pixels can pass 255 here, as 200 + 100 does, so this sum saturates per
      // channel.
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return add_saturate(a, b); });
      break;
    case 12:
      // A source channel of 255 keeps the destination's value, and 0 clears it.
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return modulate(a, b); });
      break;
    default:
      // Other function numbers leave the destination untouched.
      break;
  }
}

}  // namespace LV::OGL
