// The bilinear row and span samplers for processors with AVX2. Each lane
// holds one pixel's 32-bit word and runs the generic sampler's steps on
// it: the coordinate less half a texel, clamped; the two columns (and, on
// spans, rows) and the weight taken from it. The mixes run on 16-bit
// channel lanes and give the generic sampler's words exactly.
//
// Why 16-bit lanes give the same words: the generic mix works on two
// channels in one 32-bit lane, b + ((a - b) * f >> 8) with f in 0 … 256,
// and a negative low channel borrows from the high one. Write the low
// channels' difference d0 and the high ones' d2; the lane product is
// P = d0 f + 65536 d2 f (mod 2^32, which only reaches bits 24 and up after
// the shift, and the mask drops those). P >> 8 is 256 d2 f + floor(d0 f /
// 256), and L = b0 + floor(d0 f / 256) lies in 0 … 255 (between b0 and a0).
// The low channel is L. The high one is b2 + floor((256 d2 f + L) / 65536),
// and since 256 d2 f is a multiple of 256 and L < 256 this is
// b2 + floor(d2 f / 256). So every channel is b + floor((a - b) f / 256) of
// its own, the borrow never reaching another channel's bits. On 16-bit
// lanes 2 (a - b) (within ±510) times 128 f (at most 32640 for f up to 255,
// the weights' range here) keeps its top half, floor((a - b) f / 256), and
// b plus it stays within 0 … 255.

#include "compositor/software/bilinear_row.h"

#include <algorithm>
#include <limits>

#include "compositor/software/source_over.h"
#include "compositor/software/sw_texture.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace LV::OGL {

#if defined(__x86_64__) || defined(__i386__)

namespace {

// The channels of eight pixels as 16-bit lanes: lo holds pixels 0, 1, 4
// and 5, hi pixels 2, 3, 6 and 7, the order in which unpacking bytes leaves
// them and packing restores them.
struct Wide {
  __m256i lo, hi;
};

__attribute__((target("avx2"))) inline Wide widen(__m256i p) {
  __m256i const zero = _mm256_setzero_si256();
  return {_mm256_unpacklo_epi8(p, zero), _mm256_unpackhi_epi8(p, zero)};
}

__attribute__((target("avx2"))) inline __m256i narrow(Wide w) { return _mm256_packus_epi16(w.lo, w.hi); }

// The weight of each pixel, bits 8 … 15 of the clamped 16.16 coordinate
// in its 32-bit lane, as 128 times the weight in each of its channels.
__attribute__((target("avx2"))) inline Wide weights(__m256i c) {
  // Bit 7 of a shuffle index writes 0: each 16-bit lane gets the weight
  // byte as its high byte, the weight times 256, halved below.
  __m256i const to_lo = _mm256_setr_epi8(-1, 1, -1, 1, -1, 1, -1, 1, -1, 5, -1, 5, -1, 5, -1, 5, -1, 1, -1, 1, -1, 1,
                                         -1, 1, -1, 5, -1, 5, -1, 5, -1, 5);
  __m256i const to_hi = _mm256_setr_epi8(-1, 9, -1, 9, -1, 9, -1, 9, -1, 13, -1, 13, -1, 13, -1, 13, -1, 9, -1, 9, -1,
                                         9, -1, 9, -1, 13, -1, 13, -1, 13, -1, 13);
  return {_mm256_srli_epi16(_mm256_shuffle_epi8(c, to_lo), 1), _mm256_srli_epi16(_mm256_shuffle_epi8(c, to_hi), 1)};
}

// b + floor((a - b) * f / 256) per channel, w being 128 f.
__attribute__((target("avx2"))) inline __m256i lerp(__m256i a, __m256i b, __m256i w) {
  __m256i const d = _mm256_sub_epi16(a, b);
  return _mm256_add_epi16(b, _mm256_mulhi_epi16(_mm256_add_epi16(d, d), w));
}

__attribute__((target("avx2"))) inline Wide lerp(Wide a, Wide b, Wide w) {
  return {lerp(a.lo, b.lo, w.lo), lerp(a.hi, b.hi, w.hi)};
}

// The bilinear pixels of texels t00, t01 (row 0, columns x0 and x1) and
// t10, t11 (row 1) with vertical weights wy and horizontal ones wx.
__attribute__((target("avx2"))) inline __m256i filter(__m256i t00, __m256i t01, __m256i t10, __m256i t11, Wide wy,
                                                      Wide wx) {
  Wide const a = lerp(widen(t10), widen(t00), wy);
  Wide const b = lerp(widen(t11), widen(t01), wy);
  return narrow(lerp(b, a, wx));
}

// The texels of the columns at (each within 0 … 15) of the sixteen words
// low, high.
__attribute__((target("avx2"))) inline __m256i pick(__m256i low, __m256i high, __m256i at) {
  __m256i const in_high = _mm256_cmpgt_epi32(at, _mm256_set1_epi32(7));
  return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, at), _mm256_permutevar8x32_epi32(high, at), in_high);
}

// Stores the eight pixels of the step at out + i, or those of them before
// pixel n on the last step.
__attribute__((target("avx2"))) inline void put(uint32_t *out, unsigned i, unsigned n, __m256i pixels) {
  if (n - i >= 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), pixels);
  } else {
    __m256i const order = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i const kept = _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(n - i)), order);
    _mm256_maskstore_epi32(reinterpret_cast<int *>(out + i), kept, pixels);
  }
}

// The sixteen texels of row 0 from column base, mixed with those of row
// 1 by the weights wy; without kBetweenRows (a weight of 0, where each mix
// gives row 0's texel) row 0's texels alone.
template <bool kBetweenRows>
__attribute__((target("avx2"))) inline void row_texels(int const *r0, int const *r1, int32_t base, Wide wy,
                                                       __m256i &low, __m256i &high) {
  low = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(r0 + base));
  high = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(r0 + base + 8));
  if constexpr (kBetweenRows) {
    low = narrow(lerp(widen(_mm256_loadu_si256(reinterpret_cast<__m256i const *>(r1 + base))), widen(low), wy));
    high = narrow(lerp(widen(_mm256_loadu_si256(reinterpret_cast<__m256i const *>(r1 + base + 8))), widen(high), wy));
  }
}

template <bool kBetweenRows>
__attribute__((target("avx2"))) unsigned sample_rows(uint8_t const *row0, uint8_t const *row1, uint32_t fy,
                                                      int32_t c0, int32_t ds, int32_t max_s, unsigned n,
                                                      uint32_t *out) {
  __m256i const zero = _mm256_setzero_si256(), limit = _mm256_set1_epi32(max_s);
  __m256i const texel = _mm256_set1_epi32(65536);
  __m256i const step = _mm256_set1_epi32(ds * 8);
  Wide const wy = {_mm256_set1_epi16(int16_t(fy * 128)), _mm256_set1_epi16(int16_t(fy * 128))};
  __m256i c = _mm256_add_epi32(_mm256_set1_epi32(c0),
                               _mm256_mullo_epi32(_mm256_set1_epi32(ds), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  int const *const r0 = reinterpret_cast<int const *>(row0);
  int const *const r1 = reinterpret_cast<int const *>(row1);
  // Below two texels a step, eight pixels' columns lie within sixteen
  // texels: the last pixel's second column is less than 7 * 2 + 1 texels
  // right of the first pixel's first column, so at most 15 columns apart,
  // and clamping only draws them closer. Two loads of eight texels per
  // row then serve them: the sixteen columns are mixed between the rows
  // once and each pixel's two columns picked from the result by lane
  // permutations. Otherwise the texels are gathered.
  int32_t const width = int32_t((int64_t(max_s) + 1) >> 16);
  unsigned i = 0;
  if (width >= 16 && ds < 131072 && ds > -131072) {
    __m256i const last_base = _mm256_set1_epi32(width - 16);
    for (; i < n; i += 8, c = _mm256_add_epi32(c, step)) {
      __m256i const cs = _mm256_min_epi32(_mm256_max_epi32(c, zero), limit);
      __m256i const next = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(c, texel), zero), limit);
      __m256i const x0 = _mm256_srli_epi32(cs, 16), x1 = _mm256_srli_epi32(next, 16);
      // The leftmost column: the first pixel's going right, the last's
      // going left; the sixteen texels start there, or end at the row's
      // end.
      int32_t const lo = ds >= 0 ? _mm256_cvtsi256_si32(x0) : _mm256_extract_epi32(x0, 7);
      int32_t const base = std::min(lo, width - 16);
      __m256i const at = _mm256_min_epi32(_mm256_set1_epi32(lo), last_base);
      __m256i v_low, v_high;
      row_texels<kBetweenRows>(r0, r1, base, wy, v_low, v_high);
      __m256i const a = pick(v_low, v_high, _mm256_sub_epi32(x0, at));
      __m256i const b = pick(v_low, v_high, _mm256_sub_epi32(x1, at));
      put(out, i, n, narrow(lerp(widen(b), widen(a), weights(cs))));
    }
    return n;
  }
  for (; i < n; i += 8, c = _mm256_add_epi32(c, step)) {
    __m256i const cs = _mm256_min_epi32(_mm256_max_epi32(c, zero), limit);
    __m256i const next = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(c, texel), zero), limit);
    __m256i const x0 = _mm256_srli_epi32(cs, 16), x1 = _mm256_srli_epi32(next, 16);
    __m256i const t00 = _mm256_i32gather_epi32(r0, x0, 4), t10 = _mm256_i32gather_epi32(r1, x0, 4);
    __m256i const t01 = _mm256_i32gather_epi32(r0, x1, 4), t11 = _mm256_i32gather_epi32(r1, x1, 4);
    put(out, i, n, filter(t00, t01, t10, t11, wy, weights(cs)));
  }
  return n;
}

// The two texel indices a coordinate c (less half a texel) reaches along
// one axis, clamped to 0 … limit, and the weight between them.
struct Axis {
  __m256i first, second;
  Wide weight;
};

__attribute__((target("avx2"))) inline Axis axis(__m256i c, __m256i limit) {
  __m256i const zero = _mm256_setzero_si256();
  __m256i const cc = _mm256_min_epi32(_mm256_max_epi32(c, zero), limit);
  __m256i const next = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(c, _mm256_set1_epi32(65536)), zero), limit);
  return {_mm256_srli_epi32(cc, 16), _mm256_srli_epi32(next, 16), weights(cc)};
}

// The texels of columns x0 and x1 (each x0 or x0 + 1) of the rows whose
// first words are at row, for eight pixels. Each pixel reads one 64-bit
// pair from column pair, x0 but at most width - 2, so that the pair stays
// within the row; x0 and x1 then pick its low or high word.
__attribute__((target("avx2"))) inline void pair(long long const *texels, __m256i row, __m256i pair_column,
                                                 __m256i x0, __m256i x1, __m256i &t0, __m256i &t1) {
  // Pixels 0, 1, 4, 5 in the first gather and 2, 3, 6, 7 in the second, so
  // that the word shuffle leaves them in order.
  __m256i const at =
      _mm256_permutevar8x32_epi32(_mm256_add_epi32(row, pair_column), _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
  __m256 const g0 = _mm256_castsi256_ps(_mm256_i32gather_epi64(texels, _mm256_castsi256_si128(at), 4));
  __m256 const g1 = _mm256_castsi256_ps(_mm256_i32gather_epi64(texels, _mm256_extracti128_si256(at, 1), 4));
  __m256i const low = _mm256_castps_si256(_mm256_shuffle_ps(g0, g1, _MM_SHUFFLE(2, 0, 2, 0)));
  __m256i const high = _mm256_castps_si256(_mm256_shuffle_ps(g0, g1, _MM_SHUFFLE(3, 1, 3, 1)));
  t0 = _mm256_blendv_epi8(high, low, _mm256_cmpeq_epi32(x0, pair_column));
  t1 = _mm256_blendv_epi8(high, low, _mm256_cmpeq_epi32(x1, pair_column));
}

// Eight pixels a step from the texel words at texels, words_per_row to a
// row, of a texture at least two texels wide; the last step writes only
// the pixels left. Every lane's indices are clamped into the texture, so
// the lanes past n read texels too.
__attribute__((target("avx2"))) void sample_span(long long const *texels, int32_t words_per_row, int32_t width,
                                                  int32_t s0, int32_t t0, int32_t ds, int32_t dt, int32_t max_s,
                                                  int32_t max_t, unsigned n, uint32_t *out) {
  __m256i const stride = _mm256_set1_epi32(words_per_row);
  __m256i const limit_s = _mm256_set1_epi32(max_s), limit_t = _mm256_set1_epi32(max_t);
  __m256i const last_pair = _mm256_set1_epi32(width - 2);
  __m256i const order = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i const step_s = _mm256_set1_epi32(ds * 8), step_t = _mm256_set1_epi32(dt * 8);
  __m256i cs = _mm256_add_epi32(_mm256_set1_epi32(s0), _mm256_mullo_epi32(_mm256_set1_epi32(ds), order));
  __m256i ct = _mm256_add_epi32(_mm256_set1_epi32(t0), _mm256_mullo_epi32(_mm256_set1_epi32(dt), order));
  for (unsigned i = 0; i < n; i += 8, cs = _mm256_add_epi32(cs, step_s), ct = _mm256_add_epi32(ct, step_t)) {
    Axis const x = axis(cs, limit_s), y = axis(ct, limit_t);
    // The second row is the first or the one below it.
    __m256i const row0 = _mm256_mullo_epi32(y.first, stride);
    __m256i const row1 = _mm256_add_epi32(row0, _mm256_and_si256(_mm256_cmpgt_epi32(y.second, y.first), stride));
    __m256i const pair_column = _mm256_min_epi32(x.first, last_pair);
    __m256i t00, t01, t10, t11;
    pair(texels, row0, pair_column, x.first, x.second, t00, t01);
    pair(texels, row1, pair_column, x.first, x.second, t10, t11);
    put(out, i, n, filter(t00, t01, t10, t11, y.weight, x.weight));
  }
}

}  // namespace

unsigned sw_bilinear_row_bgra8_avx2(uint8_t const *row0, uint8_t const *row1, uint32_t fy, int64_t s, int64_t ds,
                                    int64_t max_s, unsigned n, uint32_t *out) {
  if (n < 8 || !sw_has_avx2()) return 0;
  // The last step's lanes past n are sampled too (within the row) and not
  // stored.
  unsigned const k = (n + 7) & ~7u;
  // Every lane's coordinate, and that of the next column, must fit 32
  // bits over the k lanes: the span is linear, so its two ends decide.
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max() - 65536;
  int64_t const first = s - 32768, last = first + int64_t(k - 1) * ds;
  if (max_s > hi || ds > hi / 8 || ds < lo / 8 || first < lo || first > hi || last < lo || last > hi) return 0;
  return fy ? sample_rows<true>(row0, row1, fy, int32_t(first), int32_t(ds), int32_t(max_s), n, out)
            : sample_rows<false>(row0, row1, fy, int32_t(first), int32_t(ds), int32_t(max_s), n, out);
}

unsigned sw_bilinear_span_bgra8_avx2(SWTexture const *tx, int64_t s, int64_t t, int64_t ds, int64_t dt, unsigned n,
                                     uint32_t *out) {
  if (n < 2 || tx->width < 2 || !sw_has_avx2()) return 0;
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max() - 65536;
  // Texel (x, y) is word y * words + x from the texture's first byte; the
  // largest index must fit a gather's signed 32-bit index.
  if (tx->rowbytes < 0 || tx->rowbytes % 4 != 0) return 0;
  int64_t const words = tx->rowbytes / 4;
  if ((int64_t(tx->height) - 1) * words + tx->width > std::numeric_limits<int32_t>::max()) return 0;
  // Every lane's coordinates, and those of the next column and row, must
  // fit 32 bits over all the steps' lanes: the span is linear, so its two
  // ends decide.
  int64_t const lanes = int64_t((n + 7) & ~7u);
  auto fits = [&](int64_t c, int64_t d, int64_t max) {
    int64_t const first = c - 32768, last = first + (lanes - 1) * d;
    return max <= hi && d <= hi / 8 && d >= lo / 8 && first >= lo && first <= hi && last >= lo && last <= hi;
  };
  if (!fits(s, ds, tx->max_s) || !fits(t, dt, tx->max_t)) return 0;
  sample_span(reinterpret_cast<long long const *>(tx->data), int32_t(words), tx->width, int32_t(s - 32768),
              int32_t(t - 32768), int32_t(ds), int32_t(dt), int32_t(tx->max_s), int32_t(tx->max_t), n, out);
  return n;
}

#else

unsigned sw_bilinear_row_bgra8_avx2(uint8_t const *, uint8_t const *, uint32_t, int64_t, int64_t, int64_t, unsigned,
                                    uint32_t *) {
  return 0;
}

unsigned sw_bilinear_span_bgra8_avx2(SWTexture const *, int64_t, int64_t, int64_t, int64_t, unsigned, uint32_t *) {
  return 0;
}

#endif

}  // namespace LV::OGL
