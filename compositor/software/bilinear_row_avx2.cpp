// The bilinear row and span samplers for processors with AVX2. Each lane
// holds one pixel's 32-bit word and runs the generic sampler's steps on
// it: the coordinate less half a texel, clamped; the two columns (and, on
// spans, rows) and the weight taken from it; the two-lane-pair mix with
// 32-bit wraparound, masked afterwards. The words are the same as the
// generic sampler's.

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

__attribute__((target("avx2"))) inline __m256i mix8(__m256i a, __m256i b, __m256i f, __m256i lanes) {
  __m256i const al = _mm256_and_si256(a, lanes), bl = _mm256_and_si256(b, lanes);
  __m256i const ah = _mm256_and_si256(_mm256_srli_epi32(a, 8), lanes);
  __m256i const bh = _mm256_and_si256(_mm256_srli_epi32(b, 8), lanes);
  __m256i const lo =
      _mm256_and_si256(_mm256_add_epi32(bl, _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(al, bl), f), 8)), lanes);
  __m256i const hi =
      _mm256_and_si256(_mm256_add_epi32(bh, _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(ah, bh), f), 8)), lanes);
  return _mm256_or_si256(lo, _mm256_slli_epi32(hi, 8));
}

// The sixteen texels of a row from column base, and those of the columns
// x (each within base … base + 15) picked from them.
__attribute__((target("avx2"))) inline __m256i pick(int const *row, int32_t base, __m256i x) {
  __m256i const low = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(row + base));
  __m256i const high = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(row + base + 8));
  __m256i const at = _mm256_sub_epi32(x, _mm256_set1_epi32(base));
  __m256i const in_high = _mm256_cmpgt_epi32(at, _mm256_set1_epi32(7));
  return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, at), _mm256_permutevar8x32_epi32(high, at), in_high);
}

__attribute__((target("avx2"))) unsigned sample_rows(uint8_t const *row0, uint8_t const *row1, uint32_t fy,
                                                      int32_t c0, int32_t ds, int32_t max_s, unsigned n,
                                                      uint32_t *out) {
  __m256i const lanes = _mm256_set1_epi32(0x00FF00FF), weight_y = _mm256_set1_epi32(int32_t(fy));
  __m256i const zero = _mm256_setzero_si256(), limit = _mm256_set1_epi32(max_s);
  __m256i const texel = _mm256_set1_epi32(65536), low_byte = _mm256_set1_epi32(255);
  __m256i const step = _mm256_set1_epi32(ds * 8);
  __m256i c = _mm256_add_epi32(_mm256_set1_epi32(c0),
                               _mm256_mullo_epi32(_mm256_set1_epi32(ds), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  int const *const r0 = reinterpret_cast<int const *>(row0);
  int const *const r1 = reinterpret_cast<int const *>(row1);
  // Where eight pixels' columns lie within sixteen texels (a step of at
  // most about two texels), two loads of eight texels per row and lane
  // permutations serve them; otherwise the texels are gathered.
  int32_t const width = int32_t((int64_t(max_s) + 1) >> 16);
  auto column = [max_s](int64_t v) { return int32_t((v < 0 ? 0 : (v > max_s ? max_s : v)) >> 16); };
  unsigned i = 0;
  for (int64_t first = c0; i + 8 <= n; i += 8, first += int64_t(ds) * 8, c = _mm256_add_epi32(c, step)) {
    __m256i const cs = _mm256_min_epi32(_mm256_max_epi32(c, zero), limit);
    __m256i const next = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(c, texel), zero), limit);
    __m256i const x0 = _mm256_srli_epi32(cs, 16), x1 = _mm256_srli_epi32(next, 16);
    __m256i const fx = _mm256_and_si256(_mm256_srli_epi32(cs, 8), low_byte);
    int64_t const last = first + int64_t(ds) * 7;
    int32_t const lo = std::min(column(first), column(last));
    int32_t const hi = std::max(column(first + 65536), column(last + 65536));
    __m256i t00, t10, t01, t11;
    if (width >= 16 && hi - lo <= 15) {
      int32_t const base = std::min(lo, width - 16);
      t00 = pick(r0, base, x0), t10 = pick(r1, base, x0);
      t01 = pick(r0, base, x1), t11 = pick(r1, base, x1);
    } else {
      t00 = _mm256_i32gather_epi32(r0, x0, 4), t10 = _mm256_i32gather_epi32(r1, x0, 4);
      t01 = _mm256_i32gather_epi32(r0, x1, 4), t11 = _mm256_i32gather_epi32(r1, x1, 4);
    }
    __m256i const a = mix8(t10, t00, weight_y, lanes);
    __m256i const b = mix8(t11, t01, weight_y, lanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), mix8(b, a, fx, lanes));
  }
  return i;
}

// The two texel indices a coordinate c (less half a texel) reaches along
// one axis, clamped to 0 … limit, and the weight between them.
struct Axis {
  __m256i first, second, weight;
};

__attribute__((target("avx2"))) inline Axis axis(__m256i c, __m256i limit) {
  __m256i const zero = _mm256_setzero_si256();
  __m256i const cc = _mm256_min_epi32(_mm256_max_epi32(c, zero), limit);
  __m256i const next = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(c, _mm256_set1_epi32(65536)), zero), limit);
  return {_mm256_srli_epi32(cc, 16), _mm256_srli_epi32(next, 16),
          _mm256_and_si256(_mm256_srli_epi32(cc, 8), _mm256_set1_epi32(255))};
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
  __m256i const lanes = _mm256_set1_epi32(0x00FF00FF), stride = _mm256_set1_epi32(words_per_row);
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
    __m256i const a = mix8(t10, t00, y.weight, lanes);
    __m256i const b = mix8(t11, t01, y.weight, lanes);
    __m256i const pixels = mix8(b, a, x.weight, lanes);
    if (n - i >= 8) {
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), pixels);
    } else {
      __m256i const kept = _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(n - i)), order);
      _mm256_maskstore_epi32(reinterpret_cast<int *>(out + i), kept, pixels);
    }
  }
}

}  // namespace

unsigned sw_bilinear_row_bgra8_avx2(uint8_t const *row0, uint8_t const *row1, uint32_t fy, int64_t s, int64_t ds,
                                    int64_t max_s, unsigned n, uint32_t *out) {
  if (n < 8 || !sw_has_avx2()) return 0;
  unsigned const k = n & ~7u;
  // Every lane's coordinate, and that of the next column, must fit 32
  // bits over the k pixels: the span is linear, so its two ends decide.
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max() - 65536;
  int64_t const first = s - 32768, last = first + int64_t(k - 1) * ds;
  if (max_s > hi || ds > hi / 8 || ds < lo / 8 || first < lo || first > hi || last < lo || last > hi) return 0;
  return sample_rows(row0, row1, fy, int32_t(first), int32_t(ds), int32_t(max_s), k, out);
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
