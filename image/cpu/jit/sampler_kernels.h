#ifndef HELVIN_IMAGE_CPU_JIT_SAMPLER_KERNELS_H
#define HELVIN_IMAGE_CPU_JIT_SAMPLER_KERNELS_H

// The sampler routines of generated four-pixel code, one template per
// filter, wrap mode and target; a member instantiates one of them with the
// texel reader of its format (image/cpu/sampler/texel.h), so the routines
// of one kind differ only in how a texel becomes a colour.

#include <emmintrin.h>

#include <type_traits>

#include "image/cpu/jit/sampler_avx2.h"
#include "image/cpu/jit/sampler_lanes.h"
#include "image/cpu/sampler/linear_axis.h"
#include "image/cpu/sampler/texel.h"

namespace fe_jit_sampling {

struct Outputs {
  float *at[4];
};

// The byte offsets of columns: a shift for the formats of 1, 2, 4, 8 or 16
// bytes a texel (the same low 32 bits as the product), else the product.
template <class F>
inline __m128i columns_of(const fe_jit_sampler_state *s, __m128i column) {
  if constexpr (F::bytes == 1) return column;
  else if constexpr (F::bytes == 2) return _mm_slli_epi32(column, 1);
  else if constexpr (F::bytes == 4) return _mm_slli_epi32(column, 2);
  else if constexpr (F::bytes == 8) return _mm_slli_epi32(column, 3);
  else if constexpr (F::bytes == 16) return _mm_slli_epi32(column, 4);
  else return column_bytes(s, column);
}

// Nearest sampling of four pixels; with Black, a pixel outside
// [0, W) × [0, H) (tested on the unclamped coordinates) takes the black
// value in place of the clamped texel it fetched.
template <class F, bool Black>
[[gnu::always_inline]] inline void nearest_rect(const fe_jit_sampler_state *s, const Outputs &out, __m128 x,
                                                __m128 y) {
  const uint8_t *const data = s->data;
  const __m128 zero = load(s->zero);
  const Offsets o = offsets(_mm_add_epi32(columns_of<F>(s, index_of(x, zero, load(s->width_limit))),
                                          row_bytes(s, index_of(y, zero, load(s->height_limit)))));
  [[maybe_unused]] __m128 in, black;
  if constexpr (Black) {
    in = _mm_and_ps(inside(x, zero, load(s->width)), inside(y, zero, load(s->height)));
    black = load(s->black);
  }
  each_pixel([&]<int N>() {
    __m128 c = F::load(data + o.template at<N>());
    if constexpr (Black) c = select<N>(in, c, black);
    _mm_store_ps(out.at[N], c);
  });
}

// The same as a call of its own, for the bilinear routines' rare turn to
// nearest samples, which inlined would crowd their registers.
template <class F, bool Black>
[[gnu::noinline]] void nearest_rect_call(const fe_jit_sampler_state *s, const Outputs &out, __m128 x, __m128 y) {
  nearest_rect<F, Black>(s, out, x, y);
}

// Bilinear sampling of four pixels from the four corners around (x, y):
// on each axis the lower neighbour floor(v - 0.5), the next one, and the
// weight, all from the one coordinate (linear_axis.h). When every pixel
// lies within 0.001 of a texel centre on both axes, all four are sampled
// nearest instead.
// The byte order of the 8-bit four-channel formats, whose inside
// footprints the AVX2 form can blend.
template <class F>
constexpr bool four_bytes = std::is_same_v<F, fe_sampler::RGBA_8> || std::is_same_v<F, fe_sampler::BGRA_8> ||
                            std::is_same_v<F, fe_sampler::ARGB_8>;
template <class F>
constexpr fe_pixel_order_8x4 order_of() {
  if constexpr (std::is_same_v<F, fe_sampler::BGRA_8>) return fe_pixel_order_8x4::BGRA;
  else if constexpr (std::is_same_v<F, fe_sampler::ARGB_8>) return fe_pixel_order_8x4::ARGB;
  else return fe_pixel_order_8x4::RGBA;
}

// With Wide (processors with AVX2, 8-bit four-channel formats), four
// pixels whose footprints lie inside the texture (lower neighbours from 0
// to size - 2 on both axes: no clamp, no black value) are blended by the
// AVX2 form, from the same texels with the same arithmetic.
template <class F, bool Black, bool Wide = false>
inline void linear_rect(const fe_jit_sampler_state *s, const Outputs &out, __m128 x, __m128 y) {
  const fe_sampler::LinearAxis ax = fe_sampler::linear_axis(x), ay = fe_sampler::linear_axis(y);
  const __m128 fx = ax.fraction, fy = ay.fraction;
  const __m128 eps = load(s->epsilon), almost = load(s->almost_one);
  const __m128 centre_x = _mm_or_ps(_mm_cmplt_ps(fx, eps), _mm_cmpgt_ps(fx, almost));
  const __m128 centre_y = _mm_or_ps(_mm_cmplt_ps(fy, eps), _mm_cmpgt_ps(fy, almost));
  if (_mm_movemask_ps(_mm_and_ps(centre_x, centre_y)) == 0xF) return nearest_rect_call<F, Black>(s, out, x, y);

  const __m128 one = load(s->one);
  const __m128i next = _mm_set1_epi32(1);
  const __m128i x0 = ax.lower, x1 = _mm_add_epi32(ax.lower, next);
  const __m128i y0 = ay.lower, y1 = _mm_add_epi32(ay.lower, next);
  const __m128i wl = _mm_cvttps_epi32(load(s->width_limit)), hl = _mm_cvttps_epi32(load(s->height_limit));
  if constexpr (Wide && four_bytes<F>) {
    if (_mm_movemask_ps(_mm_and_ps(inside_lanes(x0, wl), inside_lanes(y0, hl))) == 0xF) {
      const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
      fe_jit_corner_weights w;
      _mm_store_ps(w.w[0], _mm_mul_ps(gx, gy));
      _mm_store_ps(w.w[1], _mm_mul_ps(fx, gy));
      _mm_store_ps(w.w[2], _mm_mul_ps(gx, fy));
      _mm_store_ps(w.w[3], _mm_mul_ps(fx, fy));
      alignas(16) int32_t o[4];
      _mm_store_si128(reinterpret_cast<__m128i *>(o), _mm_add_epi32(columns_of<F>(s, x0), row_bytes(s, y0)));
      return fe_jit_linear_inside_8x4_avx2(order_of<F>(), s->data, static_cast<int32_t>(s->rowbytes[0]), o, w,
                                           out.at[0], out.at[1], out.at[2], out.at[3]);
    }
  }
  const __m128i cx0 = columns_of<F>(s, clamp_lanes(x0, wl)), cx1 = columns_of<F>(s, clamp_lanes(x1, wl));
  const __m128i ry0 = row_bytes(s, clamp_lanes(y0, hl)), ry1 = row_bytes(s, clamp_lanes(y1, hl));
  const Offsets o00 = offsets(_mm_add_epi32(cx0, ry0)), o10 = offsets(_mm_add_epi32(cx1, ry0));
  const Offsets o01 = offsets(_mm_add_epi32(cx0, ry1)), o11 = offsets(_mm_add_epi32(cx1, ry1));
  [[maybe_unused]] __m128 m00, m10, m01, m11, black;
  if constexpr (Black) {
    const __m128i w = _mm_cvttps_epi32(load(s->width)), h = _mm_cvttps_epi32(load(s->height));
    const __m128 ix0 = inside_lanes(x0, w), ix1 = inside_lanes(x1, w);
    const __m128 iy0 = inside_lanes(y0, h), iy1 = inside_lanes(y1, h);
    m00 = _mm_and_ps(ix0, iy0), m10 = _mm_and_ps(ix1, iy0);
    m01 = _mm_and_ps(ix0, iy1), m11 = _mm_and_ps(ix1, iy1);
    black = load(s->black);
  }
  const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
  const __m128 w00 = _mm_mul_ps(gx, gy), w10 = _mm_mul_ps(fx, gy);
  const __m128 w01 = _mm_mul_ps(gx, fy), w11 = _mm_mul_ps(fx, fy);
  each_pixel([&]<int N>() {
    __m128 c00 = F::load(s->data + o00.template at<N>()), c10 = F::load(s->data + o10.template at<N>());
    __m128 c01 = F::load(s->data + o01.template at<N>()), c11 = F::load(s->data + o11.template at<N>());
    if constexpr (Black) {
      c00 = select<N>(m00, c00, black), c10 = select<N>(m10, c10, black);
      c01 = select<N>(m01, c01, black), c11 = select<N>(m11, c11, black);
    }
    __m128 c = _mm_add_ps(_mm_mul_ps(c00, lane<N>(w00)), _mm_mul_ps(c10, lane<N>(w10)));
    c = _mm_add_ps(c, _mm_mul_ps(c01, lane<N>(w01)));
    c = _mm_add_ps(c, _mm_mul_ps(c11, lane<N>(w11)));
    _mm_store_ps(out.at[N], c);
  });
}

// Trilinear sampling with clamping of four pixels at normalised
// coordinates, the neighbours and weights of each axis from the coordinate
// times the size (linear_axis.h).
template <class F>
inline void linear_3d(const fe_jit_sampler_state *s, const Outputs &out, __m128 x, __m128 y, __m128 z) {
  const __m128 one = load(s->one);
  const fe_sampler::LinearAxis ax = fe_sampler::linear_axis(_mm_mul_ps(x, load(s->width)));
  const fe_sampler::LinearAxis ay = fe_sampler::linear_axis(_mm_mul_ps(y, load(s->height)));
  const fe_sampler::LinearAxis az = fe_sampler::linear_axis(_mm_mul_ps(z, load(s->depth)));
  const __m128 fx = ax.fraction, fy = ay.fraction, fz = az.fraction;
  const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy), gz = _mm_sub_ps(one, fz);
  const __m128i next = _mm_set1_epi32(1);
  const __m128i wl = _mm_cvttps_epi32(load(s->width_limit)), hl = _mm_cvttps_epi32(load(s->height_limit));
  const __m128i dl = _mm_cvttps_epi32(load(s->depth_limit));
  const __m128i c0 = column_bytes(s, clamp_lanes(ax.lower, wl));
  const __m128i c1 = column_bytes(s, clamp_lanes(_mm_add_epi32(ax.lower, next), wl));
  const __m128i r0 = row_bytes(s, clamp_lanes(ay.lower, hl));
  const __m128i r1 = row_bytes(s, clamp_lanes(_mm_add_epi32(ay.lower, next), hl));
  const __m128i k0 = slice_bytes(s, clamp_lanes(az.lower, dl));
  const __m128i k1 = slice_bytes(s, clamp_lanes(_mm_add_epi32(az.lower, next), dl));
  const __m128i rk00 = _mm_add_epi32(r0, k0), rk10 = _mm_add_epi32(r1, k0);
  const __m128i rk01 = _mm_add_epi32(r0, k1), rk11 = _mm_add_epi32(r1, k1);
  const Offsets o000 = offsets(_mm_add_epi32(c0, rk00)), o100 = offsets(_mm_add_epi32(c1, rk00));
  const Offsets o010 = offsets(_mm_add_epi32(c0, rk10)), o110 = offsets(_mm_add_epi32(c1, rk10));
  const Offsets o001 = offsets(_mm_add_epi32(c0, rk01)), o101 = offsets(_mm_add_epi32(c1, rk01));
  const Offsets o011 = offsets(_mm_add_epi32(c0, rk11)), o111 = offsets(_mm_add_epi32(c1, rk11));
  const __m128 w00 = _mm_mul_ps(gy, gz), w10 = _mm_mul_ps(fy, gz);
  const __m128 w01 = _mm_mul_ps(gy, fz), w11 = _mm_mul_ps(fy, fz);
  each_pixel([&]<int N>() {
    const __m128 ax_ = lane<N>(gx), bx = lane<N>(fx);
    const __m128 yz10 = lane<N>(w10), yz01 = lane<N>(w01), yz11 = lane<N>(w11);
    auto texel = [&](const Offsets &o) { return F::load(s->data + o.template at<N>()); };
    __m128 c = _mm_add_ps(_mm_mul_ps(texel(o000), ax_), _mm_mul_ps(texel(o100), bx));
    c = _mm_mul_ps(c, lane<N>(w00));
    c = _mm_add_ps(c, _mm_mul_ps(_mm_mul_ps(texel(o010), ax_), yz10));
    c = _mm_add_ps(c, _mm_mul_ps(_mm_mul_ps(texel(o110), bx), yz10));
    c = _mm_add_ps(c, _mm_mul_ps(_mm_mul_ps(texel(o001), ax_), yz01));
    c = _mm_add_ps(c, _mm_mul_ps(_mm_mul_ps(texel(o101), bx), yz01));
    c = _mm_add_ps(c, _mm_mul_ps(_mm_mul_ps(texel(o011), ax_), yz11));
    c = _mm_add_ps(c, _mm_mul_ps(_mm_mul_ps(texel(o111), bx), yz11));
    _mm_store_ps(out.at[N], c);
  });
}

}  // namespace fe_jit_sampling

#endif
