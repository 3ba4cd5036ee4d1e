#ifndef HELVIN_IMAGE_CPU_SAMPLER_SAMPLE_KERNELS_H
#define HELVIN_IMAGE_CPU_SAMPLER_SAMPLE_KERNELS_H

// The per-pixel loops of the samplers, one instance per format, filter,
// dimension and wrap mode, so that no loop decides anything per pixel.
//
// Coordinates arrive twice: as 16.16 fixed-point texel coordinates (one
// 16-byte entry of x, y, z per pixel; the fourth word is not read), which
// give the texel indices of nearest filtering, and, for linear filtering, as
// floats in the space of the texture reference, which times the scale give
// both the neighbours and the weights (linear_axis.h), so that the two
// agree at any coordinate.

#include <immintrin.h>

#include <cstdint>

#include "image/cpu/fp_control.h"
#include "image/cpu/fragment_state.h"
#include "image/cpu/sampler/linear_axis.h"
#include "image/cpu/sampler/texel.h"

namespace fe_sampler {

// Texel index of a 16.16 coordinate: its floor.
inline int32_t index_of(int32_t v) { return v >> 16; }
// The signed 16-bit high half, which equals the floor from -32768 to 32767.
inline int32_t index_of_high_half(int32_t v) {
  return static_cast<int16_t>(static_cast<uint32_t>(v) >> 16);
}

inline int32_t clamp_index(int32_t i, int32_t n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }
inline int32_t wrap_index(int32_t i, int32_t n) {
  if (i >= 0 && i < n) return i;
  int32_t r = i % n;
  return r < 0 ? r + n : r;
}

inline void fill(float *out, const float *colour, int32_t count) {
  __m128 c = _mm_loadu_ps(colour);
  for (int32_t n = 0; n < count; n++) _mm_storeu_ps(out + 4 * n, c);
}

// A bitmap that has no texel to read: every sample takes the border colour.
inline bool empty(const Texels &t, bool three_d) {
  return !t.data || t.width <= 0 || t.height <= 0 || (three_d && t.depth <= 0);
}

template <class F, int Wrap, bool ThreeD>
void sample_nearest(const fe_bitmap_struct *bitmap, const int32_t *fixed, const float *border,
                    float *out, int32_t count) {
  const Texels t(bitmap);
  if (empty(t, ThreeD)) return fill(out, border, count);
  [[maybe_unused]] const __m128 black = _mm_loadu_ps(border);
  for (int32_t n = 0; n < count; n++) {
    const int32_t *c = fixed + 4 * n;
    int32_t i = index_of(c[0]);
    int32_t j = Wrap == FE_WRAP_BLACK ? index_of(c[1]) : index_of_high_half(c[1]);
    int32_t k = 0;
    if constexpr (ThreeD) {
      k = clamp_index(index_of_high_half(c[2]), t.depth);
      i = clamp_index(i, t.width);
      j = clamp_index(j, t.height);
    } else if constexpr (Wrap == FE_WRAP_CLAMP) {
      i = clamp_index(i, t.width);
      j = clamp_index(j, t.height);
    } else if constexpr (Wrap == FE_WRAP_BLACK) {
      // No branch per sample: an outside sample reads texel (0, 0), which
      // the mask then replaces by the border colour.
      const bool inside = i >= 0 && i < t.width && j >= 0 && j < t.height;
      const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(inside ? -1 : 0));
      const __m128 texel = F::load(t.at(inside ? i : 0, inside ? j : 0, 0, F::bytes));
      _mm_storeu_ps(out + 4 * n, _mm_or_ps(_mm_and_ps(mask, texel), _mm_andnot_ps(mask, black)));
      continue;
    } else {
      i = wrap_index(i, t.width);
      j = wrap_index(j, t.height);
    }
    _mm_storeu_ps(out + 4 * n, F::load(t.at(i, j, k, F::bytes)));
  }
}

// a + (b - a) * w, one subtraction, multiplication and addition.
inline __m128 lerp(__m128 a, __m128 b, __m128 w) {
  return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), w));
}

template <int Lane>
inline __m128 broadcast(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
}

// The two neighbours of a linear sample on one axis of size n, from the
// lower one.
template <int Wrap>
inline void neighbours(int32_t a, int32_t n, int32_t *i0, int32_t *i1) {
  int32_t b = static_cast<int32_t>(static_cast<uint32_t>(a) + 1u);
  if constexpr (Wrap == FE_WRAP_PERIODIC) {
    *i0 = wrap_index(a, n);
    *i1 = wrap_index(b, n);
  } else {
    *i0 = a;
    *i1 = b;
  }
}

template <class F, int Wrap, bool ThreeD>
void sample_linear(const fe_bitmap_struct *bitmap, const int32_t *fixed, const float *coordinates,
                   const float *scale, const float *border, float *out, int32_t count) {
  const Texels t(bitmap);
  if (empty(t, ThreeD)) return fill(out, border, count);
  fe_pixel::ScopedControl control(fe_pixel::kControlFloor);
  const __m128 sc = _mm_loadu_ps(scale);
  const __m128 black = _mm_loadu_ps(border);
  (void)fixed;
  // The neighbours and weights of a batch first, so that the texel reads of
  // one sample need not wait for the arithmetic of its coordinate.
  constexpr int32_t kBatch = 32;
  alignas(16) int32_t lower[kBatch][4];
  alignas(16) float weight[kBatch][4];
  for (int32_t n = 0; n < count; n++) {
    if (n % kBatch == 0) {
      for (int32_t b = 0; b < kBatch && n + b < count; b++) {
        const LinearAxis axis = linear_axis(_mm_mul_ps(_mm_loadu_ps(coordinates + 4 * (n + b)), sc));
        _mm_store_si128(reinterpret_cast<__m128i *>(lower[b]), axis.lower);
        _mm_store_ps(weight[b], axis.fraction);
      }
    }
    const int32_t *c = lower[n % kBatch];
    const __m128 f = _mm_load_ps(weight[n % kBatch]);
    const __m128 fx = broadcast<0>(f), fy = broadcast<1>(f);
    int32_t i0, i1, j0, j1;
    neighbours<Wrap>(c[0], t.width, &i0, &i1);
    neighbours<Wrap>(c[1], t.height, &j0, &j1);
    if constexpr (ThreeD) {
      int32_t k0, k1;
      neighbours<FE_WRAP_CLAMP>(c[2], t.depth, &k0, &k1);
      i0 = clamp_index(i0, t.width), i1 = clamp_index(i1, t.width);
      j0 = clamp_index(j0, t.height), j1 = clamp_index(j1, t.height);
      k0 = clamp_index(k0, t.depth), k1 = clamp_index(k1, t.depth);
      __m128 s[2];
      const int32_t ks[2] = {k0, k1};
      for (int z = 0; z < 2; z++) {
        __m128 p00 = F::load(t.at(i0, j0, ks[z], F::bytes)), p10 = F::load(t.at(i1, j0, ks[z], F::bytes));
        __m128 p01 = F::load(t.at(i0, j1, ks[z], F::bytes)), p11 = F::load(t.at(i1, j1, ks[z], F::bytes));
        s[z] = lerp(lerp(p00, p01, fy), lerp(p10, p11, fy), fx);
      }
      _mm_storeu_ps(out + 4 * n, lerp(s[0], s[1], broadcast<2>(f)));
      continue;
    }
    __m128 p00, p10, p01, p11;
    if constexpr (Wrap == FE_WRAP_BLACK) {
      if (i0 >= t.width || i1 < 0 || j0 >= t.height || j1 < 0) {
        _mm_storeu_ps(out + 4 * n, black);
        continue;
      }
      bool left = i0 < 0, right = i1 >= t.width, top = j0 < 0, bottom = j1 >= t.height;
      int32_t a0 = clamp_index(i0, t.width), a1 = clamp_index(i1, t.width);
      int32_t b0 = clamp_index(j0, t.height), b1 = clamp_index(j1, t.height);
      p00 = left || top ? black : F::load(t.at(a0, b0, 0, F::bytes));
      p10 = right || top ? black : F::load(t.at(a1, b0, 0, F::bytes));
      p01 = left || bottom ? black : F::load(t.at(a0, b1, 0, F::bytes));
      p11 = right || bottom ? black : F::load(t.at(a1, b1, 0, F::bytes));
    } else {
      if constexpr (Wrap == FE_WRAP_CLAMP) {
        i0 = clamp_index(i0, t.width), i1 = clamp_index(i1, t.width);
        j0 = clamp_index(j0, t.height), j1 = clamp_index(j1, t.height);
      }
      p00 = F::load(t.at(i0, j0, 0, F::bytes));
      p10 = F::load(t.at(i1, j0, 0, F::bytes));
      p01 = F::load(t.at(i0, j1, 0, F::bytes));
      p11 = F::load(t.at(i1, j1, 0, F::bytes));
    }
    _mm_storeu_ps(out + 4 * n, lerp(lerp(p00, p01, fy), lerp(p10, p11, fy), fx));
  }
}

}  // namespace fe_sampler

#endif
