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
#include <vector>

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

// The mix of the words of eight texels a and b on their own channels,
// a + floor((b - a) * f / 256) each, w holding 128 f in both 16-bit halves
// of each word. The even channels (bytes 0 and 2) and the odd ones (1 and
// 3) are mixed apart in 16-bit lanes, masked and shifted into place rather
// than unpacked, so that the mix takes no byte shuffles.
__attribute__((target("avx2"))) inline __m256i mix_words(__m256i a, __m256i b, __m256i w) {
  __m256i const even = _mm256_set1_epi32(0x00FF00FF);
  __m256i const ae = _mm256_and_si256(a, even), be = _mm256_and_si256(b, even);
  __m256i const ao = _mm256_srli_epi16(a, 8), bo = _mm256_srli_epi16(b, 8);
  __m256i const de = _mm256_sub_epi16(be, ae), d_o = _mm256_sub_epi16(bo, ao);
  __m256i const me = _mm256_add_epi16(ae, _mm256_mulhi_epi16(_mm256_add_epi16(de, de), w));
  __m256i const mo = _mm256_add_epi16(ao, _mm256_mulhi_epi16(_mm256_add_epi16(d_o, d_o), w));
  return _mm256_or_si256(me, _mm256_slli_epi16(mo, 8));
}

// One step of eight pixels along a row pair, the same on every row of a
// span at the same columns. Each half of four pixels reads its columns
// from the eight texels at its base; idx_lo holds, relative to the first
// half's base, its four pixels' first columns then their second ones, and
// idx_hi those of the second half relative to its base. w holds each
// pixel's horizontal weight as 128 times it in both halves of its word.
struct RowStep {
  int32_t idx_lo[8], idx_hi[8], w[8];
  int32_t base[2];
};

// Steps a block of them covers: their pixels' columns, mixed between the
// two rows, go to a buffer of at most kBlockTexels words.
constexpr unsigned kBlockSteps = 32;
constexpr int32_t kBlockTexels = int32_t(kBlockSteps) * 16 + 32;
// Spans of at most this many steps keep their steps for the next row.
constexpr unsigned kKeptSteps = 512;

// The lowest base and the last column after the highest base among a
// block's steps: the texels the block reads.
struct BlockRange {
  int32_t lo, hi;
};

// The count steps of a span from step first, the column coordinates (less
// half a texel) starting at c0 and stepping by ds, clamped to 0 … max_s,
// in a row of width texels (at least 8), |ds| below two texels. Answers
// the texels they read.
__attribute__((target("avx2"))) BlockRange plan_steps(int32_t c0, int32_t ds, int32_t max_s, int32_t width,
                                                      unsigned first, unsigned count, RowStep *steps) {
  __m256i const zero = _mm256_setzero_si256(), limit = _mm256_set1_epi32(max_s);
  __m256i const texel = _mm256_set1_epi32(65536), last_base = _mm256_set1_epi32(width - 8);
  __m256i const step = _mm256_set1_epi32(ds * 8);
  // Below two texels a step, the columns of four pixels lie within eight
  // texels: the last one's second column is less than 3 * 2 + 1 texels past
  // the first one's first, so at most 7 columns on, and clamping only
  // draws them closer. The lowest first column (the first pixel's going
  // right, the last one's going left) is the half's base, or eight texels
  // before the row's end.
  __m256i const lowest = ds >= 0 ? _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4) : _mm256_setr_epi32(3, 3, 3, 3, 7, 7, 7, 7);
  __m256i c = _mm256_add_epi32(
      _mm256_set1_epi32(int32_t(int64_t(c0) + int64_t(first) * 8 * ds)),
      _mm256_mullo_epi32(_mm256_set1_epi32(ds), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  BlockRange r{std::numeric_limits<int32_t>::max(), 0};
  for (unsigned k = 0; k < count; k++, c = _mm256_add_epi32(c, step)) {
    __m256i const cs = _mm256_min_epi32(_mm256_max_epi32(c, zero), limit);
    __m256i const next = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(c, texel), zero), limit);
    __m256i const x0 = _mm256_srli_epi32(cs, 16), x1 = _mm256_srli_epi32(next, 16);
    __m256i const base = _mm256_permutevar8x32_epi32(_mm256_min_epi32(x0, last_base), lowest);
    __m256i const a = _mm256_sub_epi32(x0, base), b = _mm256_sub_epi32(x1, base);
    __m256i const f = _mm256_srli_epi32(_mm256_and_si256(cs, _mm256_set1_epi32(0xFF00)), 1);
    RowStep &s = steps[k];
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(s.idx_lo), _mm256_permute2x128_si256(a, b, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(s.idx_hi), _mm256_permute2x128_si256(a, b, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(s.w), _mm256_or_si256(f, _mm256_slli_epi32(f, 16)));
    s.base[0] = _mm256_cvtsi256_si32(base);
    s.base[1] = _mm256_extract_epi32(base, 4);
    r.lo = std::min({r.lo, s.base[0], s.base[1]});
    r.hi = std::max({r.hi, s.base[0] + 7, s.base[1] + 7});
  }
  return r;
}

// The steps of the last span each thread sampled along a row pair, kept
// for the next one at the same columns: at a fixed scale every row of a
// draw steps through the same columns and weights.
struct KeptSteps {
  int32_t c0 = 0, ds = 0, max_s = -1;
  unsigned count = 0;
  std::vector<RowStep> steps;
  std::vector<BlockRange> blocks;
};
thread_local KeptSteps g_kept;

// The eight pixels of a step from the words at texels, which start at
// column from.
__attribute__((target("avx2"))) inline __m256i row_step(uint32_t const *texels, int32_t from, RowStep const &s) {
  __m256i const first = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(texels + (s.base[0] - from)));
  __m256i const second = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(texels + (s.base[1] - from)));
  __m256i const p0 =
      _mm256_permutevar8x32_epi32(first, _mm256_loadu_si256(reinterpret_cast<__m256i const *>(s.idx_lo)));
  __m256i const p1 =
      _mm256_permutevar8x32_epi32(second, _mm256_loadu_si256(reinterpret_cast<__m256i const *>(s.idx_hi)));
  return mix_words(_mm256_permute2x128_si256(p0, p1, 0x20), _mm256_permute2x128_si256(p0, p1, 0x31),
                   _mm256_loadu_si256(reinterpret_cast<__m256i const *>(s.w)));
}

// Rows a later span reads, asked for from memory step by step, a few
// lines at a time between the steps' work rather than all at once.
struct Ahead {
  uint8_t const *row0 = nullptr, *row1 = nullptr;
  void fetch(int32_t column) const {
    if (!row0) return;
    __builtin_prefetch(row0 + int64_t(column) * 4);
    __builtin_prefetch(row1 + int64_t(column) * 4);
  }
};

// Samples the n pixels of a row pair by planned steps, a block at a time:
// where the rows are mixed (fy not 0), the block's texels are mixed
// between them once into a buffer, each serving the neighbouring pixels
// that read it; otherwise row 0's texels are read in place.
__attribute__((target("avx2"))) void sample_planned(uint32_t const *r0, uint32_t const *r1, uint32_t fy,
                                                     int32_t c0, int32_t ds, int32_t max_s, int32_t width,
                                                     unsigned n, uint32_t *out, Ahead ahead) {
  unsigned const steps = (n + 7) / 8;
  KeptSteps &kept = g_kept;
  bool const keep = steps <= kKeptSteps;
  if (keep && !(kept.c0 == c0 && kept.ds == ds && kept.max_s == max_s && kept.count >= steps)) {
    kept.steps.resize(steps);
    kept.blocks.resize((steps + kBlockSteps - 1) / kBlockSteps);
    for (unsigned b = 0; b * kBlockSteps < steps; b++)
      kept.blocks[b] = plan_steps(c0, ds, max_s, width, b * kBlockSteps, std::min(kBlockSteps, steps - b * kBlockSteps),
                                  kept.steps.data() + b * kBlockSteps);
    kept.c0 = c0, kept.ds = ds, kept.max_s = max_s, kept.count = steps;
  }
  __m256i const w = _mm256_set1_epi32(int32_t(fy * 128 * 0x10001));
  RowStep local[kBlockSteps];
  uint32_t mixed[kBlockTexels];
  for (unsigned b = 0; b * kBlockSteps < steps; b++) {
    unsigned const first = b * kBlockSteps, count = std::min(kBlockSteps, steps - first);
    RowStep const *plan = local;
    BlockRange range;
    if (keep) {
      plan = kept.steps.data() + first;
      range = kept.blocks[b];
    } else {
      range = plan_steps(c0, ds, max_s, width, first, count, local);
    }
    if (fy) {
      // Eight columns at a time from the block's lowest; the last eight end
      // at the row's end at most (width is at least 8), overlapping
      // columns already mixed with the same words.
      for (int32_t x = range.lo; x <= range.hi; x += 8) {
        int32_t const at = std::min(x, width - 8);
        __m256i const p = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(r0 + at));
        __m256i const q = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(r1 + at));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(mixed + (at - range.lo)), mix_words(p, q, w));
      }
      for (unsigned k = 0; k < count; k++) {
        ahead.fetch(plan[k].base[0]);
        put(out, (first + k) * 8, n, row_step(mixed, range.lo, plan[k]));
      }
    } else {
      for (unsigned k = 0; k < count; k++) {
        ahead.fetch(plan[k].base[0]);
        put(out, (first + k) * 8, n, row_step(r0, 0, plan[k]));
      }
    }
    // Less than a line apart, the steps' first columns reach every line
    // of the block's but the last.
    ahead.fetch(range.hi);
  }
}

__attribute__((target("avx2"))) unsigned sample_rows(uint8_t const *row0, uint8_t const *row1, uint32_t fy,
                                                      int32_t c0, int32_t ds, int32_t max_s, unsigned n,
                                                      uint32_t *out, Ahead ahead) {
  uint32_t const *const r0 = reinterpret_cast<uint32_t const *>(row0);
  uint32_t const *const r1 = reinterpret_cast<uint32_t const *>(row1);
  int32_t const width = int32_t((int64_t(max_s) + 1) >> 16);
  if (width >= 8 && ds < 131072 && ds > -131072) {
    sample_planned(r0, r1, fy, c0, ds, max_s, width, n, out, ahead);
    return n;
  }
  // Farther apart, each pixel's texels are gathered.
  __m256i const zero = _mm256_setzero_si256(), limit = _mm256_set1_epi32(max_s);
  __m256i const texel = _mm256_set1_epi32(65536);
  __m256i const step = _mm256_set1_epi32(ds * 8);
  Wide const wy = {_mm256_set1_epi16(int16_t(fy * 128)), _mm256_set1_epi16(int16_t(fy * 128))};
  __m256i c = _mm256_add_epi32(_mm256_set1_epi32(c0),
                               _mm256_mullo_epi32(_mm256_set1_epi32(ds), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  int const *const g0 = reinterpret_cast<int const *>(row0);
  int const *const g1 = reinterpret_cast<int const *>(row1);
  for (unsigned i = 0; i < n; i += 8, c = _mm256_add_epi32(c, step)) {
    __m256i const cs = _mm256_min_epi32(_mm256_max_epi32(c, zero), limit);
    __m256i const next = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(c, texel), zero), limit);
    __m256i const x0 = _mm256_srli_epi32(cs, 16), x1 = _mm256_srli_epi32(next, 16);
    __m256i const t00 = _mm256_i32gather_epi32(g0, x0, 4), t10 = _mm256_i32gather_epi32(g1, x0, 4);
    __m256i const t01 = _mm256_i32gather_epi32(g0, x1, 4), t11 = _mm256_i32gather_epi32(g1, x1, 4);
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
                                    int64_t max_s, unsigned n, uint32_t *out, uint8_t const *ahead0,
                                    uint8_t const *ahead1) {
  if (n < 8 || !sw_has_avx2()) return 0;
  // The last step's lanes past n are sampled too (within the row) and not
  // stored.
  unsigned const k = (n + 7) & ~7u;
  // Every lane's coordinate, and that of the next column, must fit 32
  // bits over the k lanes: the span is linear, so its two ends decide.
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max() - 65536;
  int64_t const first = s - 32768, last = first + int64_t(k - 1) * ds;
  if (max_s > hi || ds > hi / 8 || ds < lo / 8 || first < lo || first > hi || last < lo || last > hi) return 0;
  return sample_rows(row0, row1, fy, int32_t(first), int32_t(ds), int32_t(max_s), n, out,
                     ahead0 && ahead1 ? Ahead{ahead0, ahead1} : Ahead{});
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
                                    uint32_t *, uint8_t const *, uint8_t const *) {
  return 0;
}

unsigned sw_bilinear_span_bgra8_avx2(SWTexture const *, int64_t, int64_t, int64_t, int64_t, unsigned, uint32_t *) {
  return 0;
}

#endif

}  // namespace LV::OGL
