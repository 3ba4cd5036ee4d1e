// The AVX2 part of the bilinear rectangle routines of 8-bit four-channel
// textures: a row's two texels in one 256-bit register, the two corners'
// products of a row in one multiplication; and their eight-pixel forms,
// whose neighbours, weights and offsets take eight lanes a step, with the
// eight-pixel forms of the nearest routines of the same formats. Intrinsics
// and helpers of its own only: an inline function shared with the generic
// code, compiled here for AVX2, could be the copy the linker keeps for
// every caller.

#include "image/cpu/jit/sampler_avx2.h"

#include <immintrin.h>

#include <bit>
#include <cstring>
#include "image/cpu/avx2_functions.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/jit/samplers.h"

HV_AVX2_FUNCTIONS_BEGIN

namespace {

// The colour orders of the formats' texel pairs.
constexpr int kRGBA = _MM_SHUFFLE(3, 2, 1, 0), kBGRA = _MM_SHUFFLE(3, 0, 1, 2), kARGB = _MM_SHUFFLE(0, 3, 2, 1);

// The single-precision 1/255 of the texel readers.
constexpr uint32_t kInv255Bits = 0x3B808081u;

// Two neighbouring texels as the texel readers make them: the bytes
// converted, times 1/255, then put in the colour order.
template <int S>
inline __m256 pair(const uint8_t *p, __m256 scale) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
  __m256 v = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), scale);
  if constexpr (S != _MM_SHUFFLE(3, 2, 1, 0)) v = _mm256_shuffle_ps(v, v, S);
  return v;
}

// Lane n of a in the low half, lane n of b in the high half.
inline __m256 two_weights(const float *a, const float *b, int n) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_broadcast_ss(a + n)), _mm_broadcast_ss(b + n), 1);
}

// One pixel from the texel at p, its right neighbour and the two below
// them: c00 w00 | c10 w10, then c01 w01 | c11 w11, summed in that order.
template <int S>
inline void blend_one(const uint8_t *p, int64_t rowbytes, __m256 scale, __m256 top_weights, __m256 bottom_weights,
                      float *out) {
  const __m256 top = _mm256_mul_ps(pair<S>(p, scale), top_weights);
  const __m256 bottom = _mm256_mul_ps(pair<S>(p + rowbytes, scale), bottom_weights);
  __m128 c = _mm_add_ps(_mm256_castps256_ps128(top), _mm256_extractf128_ps(top, 1));
  c = _mm_add_ps(c, _mm256_castps256_ps128(bottom));
  c = _mm_add_ps(c, _mm256_extractf128_ps(bottom, 1));
  _mm_storeu_ps(out, c);
}

template <int S>
void blend(const uint8_t *data, int64_t rowbytes, const int32_t offsets[4], const fe_jit_corner_weights &weights,
           float *const out[4]) {
  const __m256 scale = _mm256_set1_ps(std::bit_cast<float>(kInv255Bits));
  for (int n = 0; n < 4; n++)
    blend_one<S>(data + offsets[n], rowbytes, scale, two_weights(weights.w[0], weights.w[1], n),
                 two_weights(weights.w[2], weights.w[3], n), out[n]);
}

// The lower neighbour and the upper one's weight on one axis for eight
// lanes: linear_axis (image/cpu/sampler/linear_axis.h) operation for
// operation, so each lane gets the bits its four-lane form gives.
struct Axis8 {
  __m256i lower;
  __m256 fraction;
};

inline Axis8 linear_axis8(__m256 v) {
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-1073741824.0f)), _mm256_set1_ps(1073741824.0f));
  __m256i whole = _mm256_cvttps_epi32(v);
  __m256 down = _mm256_cvtepi32_ps(whole);
  const __m256 above = _mm256_cmp_ps(down, v, _CMP_GT_OS);
  whole = _mm256_add_epi32(whole, _mm256_castps_si256(above));
  down = _mm256_sub_ps(down, _mm256_and_ps(above, _mm256_set1_ps(1.0f)));
  const __m256 r = _mm256_sub_ps(v, down);
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 upper_half = _mm256_cmp_ps(r, half, _CMP_GE_OS);
  Axis8 a;
  a.lower = _mm256_add_epi32(whole, _mm256_castps_si256(_mm256_andnot_ps(upper_half, _mm256_castsi256_ps(
                                                                                          _mm256_set1_epi32(-1)))));
  a.fraction = _mm256_or_ps(_mm256_and_ps(upper_half, _mm256_sub_ps(r, half)),
                            _mm256_andnot_ps(upper_half, _mm256_add_ps(r, half)));
  return a;
}

// 0 <= i < size of integer lanes, as an all-ones lane mask.
inline __m256 inside8(__m256i i, __m256i size) {
  return _mm256_castsi256_ps(_mm256_andnot_si256(_mm256_srai_epi32(i, 31), _mm256_cmpgt_epi32(size, i)));
}

// Colour component J of eight texels (four bytes each, in memory order)
// as the texel readers make it: its byte converted, times 1/255, byte
// (S >> 2 J) & 3 for the pair order S.
template <int S, int J>
inline __m256 component(__m256i texels, __m256 scale) {
  constexpr int b = (S >> (2 * J)) & 3;
  __m256i v = b ? _mm256_srli_epi32(texels, 8 * b) : texels;
  if constexpr (b != 3) v = _mm256_and_si256(v, _mm256_set1_epi32(0xFF));
  return _mm256_mul_ps(_mm256_cvtepi32_ps(v), scale);
}

template <int S, int J>
inline __m256 mix(const __m256i c[4], const __m256 w[4], __m256 scale) {
  __m256 v = _mm256_add_ps(_mm256_mul_ps(component<S, J>(c[0], scale), w[0]),
                           _mm256_mul_ps(component<S, J>(c[1], scale), w[1]));
  v = _mm256_add_ps(v, _mm256_mul_ps(component<S, J>(c[2], scale), w[2]));
  return _mm256_add_ps(v, _mm256_mul_ps(component<S, J>(c[3], scale), w[3]));
}

// The texels at row + offsets[n] and their right neighbours, n from 0 to 7,
// as the lanes of two vectors.
[[gnu::always_inline]] inline void corners(const uint8_t *row, const int32_t offsets[8], __m256i *left,
                                           __m256i *right) {
  auto two = [&](int n) {
    int64_t first, second;
    std::memcpy(&first, row + offsets[n], 8);
    std::memcpy(&second, row + offsets[n + 1], 8);
    return _mm_castsi128_ps(_mm_insert_epi64(_mm_cvtsi64_si128(first), second, 1));
  };
  const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(two(0)), two(4), 1);
  const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(two(2)), two(6), 1);
  *left = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
  *right = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Eight pixels' components r, g, b, a (lane 4 g + n: pixel n of group g)
// as output n's two colours, group 0's then group 1's.
[[gnu::always_inline]] inline void store_pixels(__m256 r, __m256 g, __m256 b, __m256 a, float *const out[4]) {
  const __m256 rg0 = _mm256_unpacklo_ps(r, g), rg1 = _mm256_unpackhi_ps(r, g);
  const __m256 ba0 = _mm256_unpacklo_ps(b, a), ba1 = _mm256_unpackhi_ps(b, a);
  _mm256_storeu_ps(out[0], _mm256_shuffle_ps(rg0, ba0, _MM_SHUFFLE(1, 0, 1, 0)));
  _mm256_storeu_ps(out[1], _mm256_shuffle_ps(rg0, ba0, _MM_SHUFFLE(3, 2, 3, 2)));
  _mm256_storeu_ps(out[2], _mm256_shuffle_ps(rg1, ba1, _MM_SHUFFLE(1, 0, 1, 0)));
  _mm256_storeu_ps(out[3], _mm256_shuffle_ps(rg1, ba1, _MM_SHUFFLE(3, 2, 3, 2)));
}

// Both groups of eight pixels whose footprints lie inside the texture: the
// corners read eight at a time and blended a component at a time, each
// component of each pixel by the products and sums of blend_one in the
// same order; then each pixel's four components are put together.
template <int S>
[[gnu::always_inline]] inline void blend8(const uint8_t *data, int64_t rowbytes, const int32_t offsets[8],
                                          const __m256 w[4], __m256 scale, float *const out[4]) {
  __m256i c[4];
  corners(data, offsets, &c[0], &c[1]);
  corners(data + rowbytes, offsets, &c[2], &c[3]);
  const __m256 r = mix<S, 0>(c, w, scale), g = mix<S, 1>(c, w, scale);
  const __m256 b = mix<S, 2>(c, w, scale), a = mix<S, 3>(c, w, scale);
  store_pixels(r, g, b, a, out);
}

// Eight pixels whose footprints all lie on texel centres, sampled nearest
// as the four-pixel routine's nearest path samples them: each coordinate
// clamped into the texture and truncated, with Black a pixel outside
// [0, W) x [0, H) taking the black value.
template <int S, bool Black>
[[gnu::always_inline]] inline void nearest8(const fe_jit_sampler_state *s, __m256 x, __m256 y, __m256 scale,
                                            float *const out[4]) {
  const __m256 zero = _mm256_set1_ps(s->zero[0]);
  const __m256i ix = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(x, zero), _mm256_set1_ps(s->width_limit[0])));
  const __m256i iy = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(y, zero), _mm256_set1_ps(s->height_limit[0])));
  const __m256i rows = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(s->rowbytes[0])));
  alignas(32) int32_t o[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(o), _mm256_add_epi32(_mm256_slli_epi32(ix, 2),
                                                                      _mm256_mullo_epi32(iy, rows)));
  auto four = [&](int n) {
    int32_t t[4];
    for (int k = 0; k < 4; k++) std::memcpy(&t[k], s->data + o[n + k], 4);
    return _mm_set_epi32(t[3], t[2], t[1], t[0]);
  };
  const __m256i texels = _mm256_inserti128_si256(_mm256_castsi128_si256(four(0)), four(4), 1);
  __m256 c[4] = {component<S, 0>(texels, scale), component<S, 1>(texels, scale), component<S, 2>(texels, scale),
                 component<S, 3>(texels, scale)};
  if constexpr (Black) {
    const __m256 in = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_GE_OS), _mm256_cmp_ps(x, _mm256_set1_ps(s->width[0]), _CMP_LT_OS)),
        _mm256_and_ps(_mm256_cmp_ps(y, zero, _CMP_GE_OS), _mm256_cmp_ps(y, _mm256_set1_ps(s->height[0]), _CMP_LT_OS)));
    for (int j = 0; j < 4; j++)
      c[j] = _mm256_or_ps(_mm256_and_ps(in, c[j]), _mm256_andnot_ps(in, _mm256_set1_ps(s->black[j])));
  }
  store_pixels(c[0], c[1], c[2], c[3], out);
}

// Eight pixels: a group whose four footprints all lie inside the texture
// and are not all on texel centres is blended here, as the four-pixel
// routine's AVX2 part blends it (both groups by blend8), two groups on
// texel centres are sampled nearest as it samples them, and any other group
// goes to the four-pixel routine Four itself.
template <int S, bool Black, fe_jit_sampler_fn Four>
void linear8(const fe_jit_sampler_state *s, float *out0, float *out1, float *out2, float *out3) {
  float *const out[4] = {out0, out1, out2, out3};
  const __m256 x = _mm256_loadu_ps(out0), y = _mm256_loadu_ps(out1);
  const Axis8 ax = linear_axis8(x), ay = linear_axis8(y);
  const __m256 fx = ax.fraction, fy = ay.fraction;
  const __m256 eps = _mm256_set1_ps(s->epsilon[0]), almost = _mm256_set1_ps(s->almost_one[0]);
  const __m256 centre_x = _mm256_or_ps(_mm256_cmp_ps(fx, eps, _CMP_LT_OS), _mm256_cmp_ps(fx, almost, _CMP_GT_OS));
  const __m256 centre_y = _mm256_or_ps(_mm256_cmp_ps(fy, eps, _CMP_LT_OS), _mm256_cmp_ps(fy, almost, _CMP_GT_OS));
  const __m256i wl = _mm256_cvttps_epi32(_mm256_set1_ps(s->width_limit[0]));
  const __m256i hl = _mm256_cvttps_epi32(_mm256_set1_ps(s->height_limit[0]));
  const auto centres = static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(centre_x, centre_y)));
  const auto inside =
      static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(inside8(ax.lower, wl), inside8(ay.lower, hl))));
  // Both groups on texel centres: both sampled nearest.
  if (centres == 0xFF) return nearest8<S, Black>(s, x, y, _mm256_set1_ps(std::bit_cast<float>(kInv255Bits)), out);
  bool blended[2];
  for (int g = 0; g < 2; g++) blended[g] = ((centres >> 4 * g) & 0xF) != 0xF && ((inside >> 4 * g) & 0xF) == 0xF;
  if (blended[0] || blended[1]) {
    const __m256 one = _mm256_set1_ps(s->one[0]);
    const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
    const __m256 weights[4] = {_mm256_mul_ps(gx, gy), _mm256_mul_ps(fx, gy), _mm256_mul_ps(gx, fy),
                               _mm256_mul_ps(fx, fy)};
    // Column bytes by the shift of four-byte texels, row bytes as the low
    // 32 bits of the product, as the four-pixel routine forms them.
    const __m256i rows = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(s->rowbytes[0])));
    const __m256i offsets = _mm256_add_epi32(_mm256_slli_epi32(ax.lower, 2), _mm256_mullo_epi32(ay.lower, rows));
    const __m256 scale = _mm256_set1_ps(std::bit_cast<float>(kInv255Bits));
    const auto rowbytes = static_cast<int64_t>(static_cast<int32_t>(s->rowbytes[0]));
    const uint8_t *const data = s->data;
    alignas(32) int32_t o[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(o), offsets);
    if (blended[0] && blended[1]) return blend8<S>(data, rowbytes, o, weights, scale, out);
    alignas(32) float w[4][8];
    for (int k = 0; k < 4; k++) _mm256_store_ps(w[k], weights[k]);
    for (int g = 0; g < 2; g++) {
      if (!blended[g]) continue;
      for (int n = 0; n < 4; n++) {
        const int i = 4 * g + n;
        blend_one<S>(data + o[i], rowbytes, scale, two_weights(w[0], w[1], i), two_weights(w[2], w[3], i),
                     out[n] + 4 * g);
      }
    }
  }
  for (int g = 0; g < 2; g++) {
    if (blended[g]) continue;
    const __m128 xg = g ? _mm256_extractf128_ps(x, 1) : _mm256_castps256_ps128(x);
    const __m128 yg = g ? _mm256_extractf128_ps(y, 1) : _mm256_castps256_ps128(y);
    Four(s, out0 + 4 * g, out1 + 4 * g, out2 + 4 * g, out3 + 4 * g, xg, yg, _mm_setzero_ps());
  }
}

// The groups of a chunk (chunk_sampler.h) in two passes: the first finds
// each group's neighbours and weights, as linear8 finds them, and keeps
// those of the groups that linear8 blends whole; the second reads and
// blends those groups by blend8, samples the groups that lie on texel
// centres by nearest8 as linear8 does, and hands every other group to
// linear8 itself. The texel reads of a group then wait for nothing but the
// offsets kept for it, so that the reads of neighbouring groups overlap.
template <int S, bool Black, fe_jit_sampler_fn Four>
void linear_chunk(const fe_jit_sampler_state *s, float *out, int32_t groups) {
  constexpr int32_t kGroups = FE_JIT_CHUNK / 8;
  // A chunk holds at most kGroups groups; more are taken kGroups at a time.
  for (; groups > kGroups; groups -= kGroups, out += 32 * kGroups) linear_chunk<S, Black, Four>(s, out, kGroups);
  alignas(32) int32_t offsets[kGroups][8];
  alignas(32) float weights[kGroups][4][8];
  // What the second pass does with each group.
  enum class Kind : uint8_t { kBlend, kNearest, kOther };
  Kind kind[kGroups];
  const __m256 eps = _mm256_set1_ps(s->epsilon[0]), almost = _mm256_set1_ps(s->almost_one[0]);
  const __m256 one = _mm256_set1_ps(s->one[0]);
  const __m256i wl = _mm256_cvttps_epi32(_mm256_set1_ps(s->width_limit[0]));
  const __m256i hl = _mm256_cvttps_epi32(_mm256_set1_ps(s->height_limit[0]));
  const __m256i rows = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(s->rowbytes[0])));
  for (int32_t g = 0; g < groups; g++) {
    const float *v = out + 32 * g;
    const Axis8 ax = linear_axis8(_mm256_loadu_ps(v)), ay = linear_axis8(_mm256_loadu_ps(v + 8));
    const __m256 fx = ax.fraction, fy = ay.fraction;
    const __m256 centre_x = _mm256_or_ps(_mm256_cmp_ps(fx, eps, _CMP_LT_OS), _mm256_cmp_ps(fx, almost, _CMP_GT_OS));
    const __m256 centre_y = _mm256_or_ps(_mm256_cmp_ps(fy, eps, _CMP_LT_OS), _mm256_cmp_ps(fy, almost, _CMP_GT_OS));
    const auto centres = static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(centre_x, centre_y)));
    const auto inside =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(inside8(ax.lower, wl), inside8(ay.lower, hl))));
    // Both groups of four on texel centres, or both blended, as linear8
    // decides it.
    kind[g] = centres == 0xFF                                                          ? Kind::kNearest
              : (centres & 0xF) != 0xF && (centres >> 4) != 0xF && inside == 0xFF ? Kind::kBlend
                                                                                    : Kind::kOther;
    if (kind[g] != Kind::kBlend) continue;
    const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
    _mm256_store_ps(weights[g][0], _mm256_mul_ps(gx, gy));
    _mm256_store_ps(weights[g][1], _mm256_mul_ps(fx, gy));
    _mm256_store_ps(weights[g][2], _mm256_mul_ps(gx, fy));
    _mm256_store_ps(weights[g][3], _mm256_mul_ps(fx, fy));
    _mm256_store_si256(reinterpret_cast<__m256i *>(offsets[g]),
                       _mm256_add_epi32(_mm256_slli_epi32(ax.lower, 2), _mm256_mullo_epi32(ay.lower, rows)));
  }
  const __m256 scale = _mm256_set1_ps(std::bit_cast<float>(kInv255Bits));
  const auto rowbytes = static_cast<int64_t>(static_cast<int32_t>(s->rowbytes[0]));
  for (int32_t g = 0; g < groups; g++) {
    float *v = out + 32 * g;
    float *const o[4] = {v, v + 8, v + 16, v + 24};
    if (kind[g] == Kind::kNearest) {
      nearest8<S, Black>(s, _mm256_loadu_ps(v), _mm256_loadu_ps(v + 8), scale, o);
      continue;
    }
    if (kind[g] == Kind::kOther) {
      linear8<S, Black, Four>(s, o[0], o[1], o[2], o[3]);
      continue;
    }
    const __m256 w[4] = {_mm256_load_ps(weights[g][0]), _mm256_load_ps(weights[g][1]), _mm256_load_ps(weights[g][2]),
                         _mm256_load_ps(weights[g][3])};
    blend8<S>(s->data, rowbytes, offsets[g], w, scale, o);
  }
}

// Eight pixels of a nearest-filtered texture: what the four-pixel nearest
// routine gives each group, both groups in one step.
template <int S, bool Black>
void nearest_only8(const fe_jit_sampler_state *s, float *out0, float *out1, float *out2, float *out3) {
  float *const out[4] = {out0, out1, out2, out3};
  const __m256 x = _mm256_loadu_ps(out0), y = _mm256_loadu_ps(out1);
  nearest8<S, Black>(s, x, y, _mm256_set1_ps(std::bit_cast<float>(kInv255Bits)), out);
}

}  // namespace

void fe_jit_linear_inside_8x4_avx2(fe_pixel_order_8x4 order, const uint8_t *data, int64_t rowbytes,
                                   const int32_t offsets[4], const fe_jit_corner_weights &weights, float *out0,
                                   float *out1, float *out2, float *out3) {
  float *const out[4] = {out0, out1, out2, out3};
  switch (order) {
    case fe_pixel_order_8x4::RGBA: return blend<kRGBA>(data, rowbytes, offsets, weights, out);
    case fe_pixel_order_8x4::BGRA: return blend<kBGRA>(data, rowbytes, offsets, weights, out);
    case fe_pixel_order_8x4::ARGB: return blend<kARGB>(data, rowbytes, offsets, weights, out);
  }
}

#define FE_JIT_DEFINE_EIGHT(F, S)                                                                       \
  void sample8_rect_linear_clamp_##F##_avx2(FE_JIT_SAMPLER8_ARGS) {                                     \
    linear8<S, false, sample_rect_linear_clamp_##F##_avx2>(state, out0, out1, out2, out3);                     \
  }                                                                                                     \
  void sample8_rect_linear_black_##F##_avx2(FE_JIT_SAMPLER8_ARGS) {                                     \
    linear8<S, true, sample_rect_linear_black_##F##_avx2>(state, out0, out1, out2, out3);                     \
  }                                                                                                     \
  void sample8_rect_nearest_clamp_##F##_avx2(FE_JIT_SAMPLER8_ARGS) {                                    \
    nearest_only8<S, false>(state, out0, out1, out2, out3);                                             \
  }                                                                                                     \
  void sample8_rect_nearest_black_##F##_avx2(FE_JIT_SAMPLER8_ARGS) {                                    \
    nearest_only8<S, true>(state, out0, out1, out2, out3);                                              \
  }
FE_JIT_DEFINE_EIGHT(RGBA_8, kRGBA)
FE_JIT_DEFINE_EIGHT(BGRA_8, kBGRA)
FE_JIT_DEFINE_EIGHT(ARGB_8, kARGB)
#undef FE_JIT_DEFINE_EIGHT

fe_jit_linear_chunk_fn fe_jit_linear_chunk_form_avx2(fe_jit_sampler8_fn routine) {
#define FE_JIT_CHUNK_FORMS(F, S)                                              \
  if (routine == sample8_rect_linear_clamp_##F##_avx2)                        \
    return linear_chunk<S, false, sample_rect_linear_clamp_##F##_avx2>;       \
  if (routine == sample8_rect_linear_black_##F##_avx2)                        \
    return linear_chunk<S, true, sample_rect_linear_black_##F##_avx2>;
  FE_JIT_CHUNK_FORMS(RGBA_8, kRGBA)
  FE_JIT_CHUNK_FORMS(BGRA_8, kBGRA)
  FE_JIT_CHUNK_FORMS(ARGB_8, kARGB)
#undef FE_JIT_CHUNK_FORMS
  return nullptr;
}

HV_AVX2_FUNCTIONS_END
