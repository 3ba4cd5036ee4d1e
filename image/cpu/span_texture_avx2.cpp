// The AVX2 forms of the span fetch's linear RGBA_8 loops. The functions are
// compiled for AVX2 one by one (the rest of the library stays at the base
// instruction set) and are only called when the processor reports it.

#include "image/cpu/span_texture_avx2.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>

#include "image/cpu/cpu_features.h"
#include "image/cpu/pixel_channels.h"

namespace {

std::atomic<bool> g_wide_on{true};

#define HV_AVX2 __attribute__((target("avx2")))

// Two RGBA_8 texels (eight bytes) as eight floats of [0, 1], as the SSE
// loops convert each: integer to float, times 1/255.
HV_AVX2 inline __m256 texel_pair(const uint8_t *p, __m256 scale) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
  return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), scale);
}

// One texel as four floats, the same conversion on four lanes.
HV_AVX2 inline __m128 texel_one(const uint8_t *p, __m128 scale) {
  int32_t word;
  __builtin_memcpy(&word, p, 4);
  return _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word))), scale);
}

// a + (b - a) w: one subtraction, multiplication and addition per lane.
HV_AVX2 inline __m256 lerp8(__m256 a, __m256 b, __m256 w) { return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), w)); }
HV_AVX2 inline __m128 lerp4(__m128 a, __m128 b, __m128 w) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), w)); }

constexpr int64_t kHalf = int64_t{1} << 31;

// The lower neighbour and the weight of the upper one, cut from one 32.32
// position as the SSE loops cut them.
inline int32_t lower_of(int64_t x) {
  return static_cast<int32_t>(static_cast<int64_t>(static_cast<uint64_t>(x) - kHalf) >> 32);
}
inline float weight_of(int64_t x) {
  const auto bits = static_cast<uint32_t>(static_cast<uint64_t>(x) - kHalf);
  return static_cast<float>(bits >> 8) * 0x1p-24f;
}
inline int64_t advance(int64_t x, int64_t dx) {
  return static_cast<int64_t>(static_cast<uint64_t>(x) + static_cast<uint64_t>(dx));
}

}  // namespace

bool fe_span_wide_enabled() { return g_wide_on.load(std::memory_order_relaxed) && fe_cpu_has_avx2(); }

bool fe_span_set_wide_enabled(bool on) {
  g_wide_on.store(on, std::memory_order_relaxed);
  return fe_span_wide_enabled();
}

HV_AVX2 void fe_span_column_blend_rgba8_avx2(const uint8_t *row0, const uint8_t *row1, float fy, uint32_t n,
                                             float *out) {
  const __m256 scale = _mm256_set1_ps(fe_pixel::kInv255);
  const __m256 w = _mm256_set1_ps(fy);
  uint32_t k = 0;
  if (fy == 0) {
    // a + (b - a) 0 is a itself: the converted texels are finite and not
    // negative, so (b - a) 0 is a zero that leaves a (and +0) unchanged in
    // every rounding mode.
    for (; k + 2 <= n; k += 2) _mm256_storeu_ps(out + 4 * k, texel_pair(row0 + 4 * k, scale));
    if (k < n) _mm_storeu_ps(out + 4 * k, texel_one(row0 + 4 * k, _mm256_castps256_ps128(scale)));
    return;
  }
  for (; k + 4 <= n; k += 4) {
    const __m256 a = texel_pair(row0 + 4 * k, scale), b = texel_pair(row1 + 4 * k, scale);
    const __m256 c = texel_pair(row0 + 4 * k + 8, scale), d = texel_pair(row1 + 4 * k + 8, scale);
    _mm256_storeu_ps(out + 4 * k, lerp8(a, b, w));
    _mm256_storeu_ps(out + 4 * k + 8, lerp8(c, d, w));
  }
  for (; k + 2 <= n; k += 2)
    _mm256_storeu_ps(out + 4 * k, lerp8(texel_pair(row0 + 4 * k, scale), texel_pair(row1 + 4 * k, scale), w));
  if (k < n) {
    const __m128 s4 = _mm256_castps256_ps128(scale), w4 = _mm256_castps256_ps128(w);
    _mm_storeu_ps(out + 4 * k, lerp4(texel_one(row0 + 4 * k, s4), texel_one(row1 + 4 * k, s4), w4));
  }
}

namespace {

// Samples per batch of the blended-column form, and the columns its buffer
// holds: steps of up to kMaxStep texels.
constexpr uint32_t kBatch = 256;
constexpr int64_t kMaxStep = 4;
constexpr uint32_t kColumns = kBatch * kMaxStep + 2;

// n samples from x as lerp(column i, column i + 1, weight), the columns
// blended across the rows beforehand: blended[4 (c - first)] holds column c.
HV_AVX2 void from_columns(const float *blended, int32_t first, int64_t x, int64_t dx, uint32_t n, float *out) {
  uint32_t k = 0;
  // Four samples a step. Their weights come from the low 32 bits of their
  // positions, which step by the low 32 bits of dx alone (modulo 2^32):
  // four at once, as weight_of cuts each (the top 24 bits, exact in float).
  const auto low = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v) - kHalf)); };
  const int32_t d = low(dx + kHalf);  // the low 32 bits of dx
  __m128i bits = _mm_add_epi32(_mm_set1_epi32(low(x)), _mm_mullo_epi32(_mm_set_epi32(3, 2, 1, 0), _mm_set1_epi32(d)));
  const __m128i step4 = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(d) * 4u));
  const __m256i pair01 = _mm256_set_epi32(1, 1, 1, 1, 0, 0, 0, 0), pair23 = _mm256_set_epi32(3, 3, 3, 3, 2, 2, 2, 2);
  // Steps between 0 and 2 texels whose lower neighbours advance by one
  // every sample (the taps of a horizontal pass): sample k's neighbours
  // are columns c + k and c + k + 1, so one load takes two samples' lower
  // neighbours and the next their upper ones.
  if (n > 0 && dx > 0 && dx < (int64_t{2} << 32)) {
    const int64_t last = static_cast<int64_t>(static_cast<uint64_t>(x) + uint64_t{n - 1} * static_cast<uint64_t>(dx));
    if (static_cast<int64_t>(lower_of(last)) - lower_of(x) == static_cast<int64_t>(n) - 1) {
      const float *c = blended + 4 * static_cast<int64_t>(lower_of(x) - first);
      for (; k + 4 <= n; k += 4) {
        const __m128 w4 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(bits, 8)), _mm_set1_ps(0x1p-24f));
        const __m256 w8 = _mm256_castps128_ps256(w4);
        bits = _mm_add_epi32(bits, step4);
        const float *q = c + 4 * k;
        _mm256_storeu_ps(out + 4 * k, lerp8(_mm256_loadu_ps(q), _mm256_loadu_ps(q + 4), _mm256_permutevar8x32_ps(w8, pair01)));
        _mm256_storeu_ps(out + 4 * k + 8,
                         lerp8(_mm256_loadu_ps(q + 8), _mm256_loadu_ps(q + 12), _mm256_permutevar8x32_ps(w8, pair23)));
      }
      x = static_cast<int64_t>(static_cast<uint64_t>(x) + uint64_t{k} * static_cast<uint64_t>(dx));
    }
  }
  for (; k + 4 <= n; k += 4) {
    const __m128 w4 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(bits, 8)), _mm_set1_ps(0x1p-24f));
    const __m256 w8 = _mm256_castps128_ps256(w4);
    bits = _mm_add_epi32(bits, step4);
    const int64_t x1 = advance(x, dx), x2 = advance(x1, dx), x3 = advance(x2, dx);
    const __m256 v0 = _mm256_loadu_ps(blended + 4 * static_cast<int64_t>(lower_of(x) - first));
    const __m256 v1 = _mm256_loadu_ps(blended + 4 * static_cast<int64_t>(lower_of(x1) - first));
    const __m256 v2 = _mm256_loadu_ps(blended + 4 * static_cast<int64_t>(lower_of(x2) - first));
    const __m256 v3 = _mm256_loadu_ps(blended + 4 * static_cast<int64_t>(lower_of(x3) - first));
    _mm256_storeu_ps(out + 4 * k, lerp8(_mm256_permute2f128_ps(v0, v1, 0x20), _mm256_permute2f128_ps(v0, v1, 0x31),
                                        _mm256_permutevar8x32_ps(w8, pair01)));
    _mm256_storeu_ps(out + 4 * k + 8, lerp8(_mm256_permute2f128_ps(v2, v3, 0x20),
                                            _mm256_permute2f128_ps(v2, v3, 0x31), _mm256_permutevar8x32_ps(w8, pair23)));
    x = advance(x3, dx);
  }
  for (; k + 2 <= n; k += 2) {
    const int64_t x1 = advance(x, dx);
    const __m256 v0 = _mm256_loadu_ps(blended + 4 * static_cast<int64_t>(lower_of(x) - first));
    const __m256 v1 = _mm256_loadu_ps(blended + 4 * static_cast<int64_t>(lower_of(x1) - first));
    const __m256 lower = _mm256_permute2f128_ps(v0, v1, 0x20), upper = _mm256_permute2f128_ps(v0, v1, 0x31);
    const __m256 wx = _mm256_set_m128(_mm_set1_ps(weight_of(x1)), _mm_set1_ps(weight_of(x)));
    _mm256_storeu_ps(out + 4 * k, lerp8(lower, upper, wx));
    x = advance(x1, dx);
  }
  if (k < n) {
    const float *c = blended + 4 * static_cast<int64_t>(lower_of(x) - first);
    _mm_storeu_ps(out + 4 * k, lerp4(_mm_loadu_ps(c), _mm_loadu_ps(c + 4), _mm_set1_ps(weight_of(x))));
  }
}

}  // namespace

namespace {

// The columns the row loop blended last, while a cache scope lives on the
// thread: columns [first, end) of rows row0 and row1 blended by the weight
// with bits fy_bits.
// Lines of up to kCacheLine samples (a chunk of generated code's pixels is
// 512) go through the cache.
constexpr uint32_t kCacheLine = 1024;
constexpr int32_t kCachePad = 32;
constexpr int32_t kCacheColumns = int32_t{kCacheLine} * int32_t{kMaxStep} + 2 + 2 * kCachePad;

struct ColumnCache {
  int depth = 0;
  bool valid = false;
  const uint8_t *row0 = nullptr, *row1 = nullptr;
  uint32_t fy_bits = 0;
  int32_t first = 0, end = 0;
  float *data = nullptr;  // 4 kCacheColumns floats
  ~ColumnCache() { std::free(data); }
};

thread_local ColumnCache t_columns;

// The blended columns [first, end) of the rows, from the cache (filled
// first, with up to kCachePad more columns each side within the rows'
// width, when it does not hold them); the address of column `*base` in
// *base. Null when the stretch does not fit the cache.
HV_AVX2 const float *cached_columns(const uint8_t *row0, const uint8_t *row1, int32_t width, float fy, int32_t first,
                                    int32_t end, int32_t *base) {
  ColumnCache &c = t_columns;
  const uint32_t bits = std::bit_cast<uint32_t>(fy);
  if (c.valid && c.row0 == row0 && c.row1 == row1 && c.fy_bits == bits && first >= c.first && end <= c.end) {
    *base = c.first;
    return c.data;
  }
  const int32_t lo = std::max(first - kCachePad, std::min(first, 0));
  const int32_t hi = std::min(end + kCachePad, std::max(end, width));
  if (hi - lo > kCacheColumns) return nullptr;
  if (!c.data) {
    c.data = static_cast<float *>(std::aligned_alloc(32, sizeof(float) * 4 * size_t{kCacheColumns}));
    if (!c.data) return nullptr;
  }
  fe_span_column_blend_rgba8_avx2(row0 + int64_t{4} * lo, row1 + int64_t{4} * lo, fy, static_cast<uint32_t>(hi - lo),
                                  c.data);
  c.valid = true;
  c.row0 = row0, c.row1 = row1, c.fy_bits = bits, c.first = lo, c.end = hi;
  *base = lo;
  return c.data;
}

}  // namespace

fe_span_column_cache_scope::fe_span_column_cache_scope() { t_columns.depth++; }

fe_span_column_cache_scope::~fe_span_column_cache_scope() {
  if (--t_columns.depth == 0) t_columns.valid = false;
}

HV_AVX2 void fe_span_row_linear_rgba8_avx2(const uint8_t *row0, const uint8_t *row1, int32_t width, int64_t x0,
                                           int64_t dx, float fy, uint32_t n, float *out) {
  const __m256 scale = _mm256_set1_ps(fe_pixel::kInv255);
  const __m256 wy = _mm256_set1_ps(fy);
  int64_t x = x0;
  uint32_t k = 0;
  // Short steps: the blend across the rows depends on the column alone, so
  // each column is blended once (as the vertical blends do) and the samples
  // take their two neighbours from the blended columns: from the cache's,
  // while a scope keeps them, else a batch at a time.
  if (dx > -(kMaxStep << 32) && dx < (kMaxStep << 32) && n > 0 && t_columns.depth > 0 && n <= kCacheLine) {
    const int64_t last = static_cast<int64_t>(static_cast<uint64_t>(x) + uint64_t{n - 1} * static_cast<uint64_t>(dx));
    const int32_t a = lower_of(x), b = lower_of(last);
    int32_t base = 0;
    if (const float *columns = cached_columns(row0, row1, width, fy, a < b ? a : b, (a < b ? b : a) + 2, &base)) {
      from_columns(columns, base, x, dx, n, out);
      return;
    }
  }
  if (dx > -(kMaxStep << 32) && dx < (kMaxStep << 32)) {
    alignas(32) float blended[4 * kColumns];
    while (k < n) {
      const uint32_t m = n - k < kBatch ? n - k : kBatch;
      const int64_t last = static_cast<int64_t>(static_cast<uint64_t>(x) + uint64_t{m - 1} * static_cast<uint64_t>(dx));
      const int32_t a = lower_of(x), b = lower_of(last);
      const int32_t first = a < b ? a : b, end = (a < b ? b : a) + 2;
      fe_span_column_blend_rgba8_avx2(row0 + int64_t{4} * first, row1 + int64_t{4} * first, fy,
                                      static_cast<uint32_t>(end - first), blended);
      from_columns(blended, first, x, dx, m, out + 4 * size_t{k});
      k += m;
      x = advance(last, dx);
    }
    return;
  }
  for (; k + 2 <= n; k += 2) {
    const int64_t x1 = advance(x, dx);
    const int64_t i0 = int64_t{4} * lower_of(x), i1 = int64_t{4} * lower_of(x1);
    // Each blend across the rows gives [lower neighbour | upper one].
    const __m256 v0 = lerp8(texel_pair(row0 + i0, scale), texel_pair(row1 + i0, scale), wy);
    const __m256 v1 = lerp8(texel_pair(row0 + i1, scale), texel_pair(row1 + i1, scale), wy);
    const __m256 lower = _mm256_permute2f128_ps(v0, v1, 0x20), upper = _mm256_permute2f128_ps(v0, v1, 0x31);
    const __m256 wx = _mm256_set_m128(_mm_set1_ps(weight_of(x1)), _mm_set1_ps(weight_of(x)));
    _mm256_storeu_ps(out + 4 * k, lerp8(lower, upper, wx));
    x = advance(x1, dx);
  }
  if (k < n) {
    const int64_t i = int64_t{4} * lower_of(x);
    const __m256 v = lerp8(texel_pair(row0 + i, scale), texel_pair(row1 + i, scale), wy);
    _mm_storeu_ps(out + 4 * k, lerp4(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1), _mm_set1_ps(weight_of(x))));
  }
}
