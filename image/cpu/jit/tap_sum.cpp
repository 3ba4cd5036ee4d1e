// Drawing a tap sum (tap_sum.h): the row and chunk loop of generated code,
// each chunk's lines fetched around their unit-step stretches, and the
// pixels whose taps all lie in those stretches summed from converted rows.
//
// The loops below are compiled for AVX2 one by one; they run only where the
// processor has it.
#include "image/cpu/jit/tap_sum.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/cpu/cpu_features.h"
#include "image/cpu/fp_control.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/jit/jit_thread_mode.h"
#include "image/cpu/jit/section_rows.h"
#include "image/cpu/jit/texref_lines.h"
#include "image/cpu/pixel_channels.h"
#include "image/cpu/span.h"
#include "image/cpu/texture_ref.h"
#include "image/cpu/write_pixels.h"
#include "image/engine/bitmap.h"

#define HV_AVX2 __attribute__((target("avx2")))

namespace {

std::atomic<bool> g_on{true};
std::atomic<uint64_t> g_inner{0};

constexpr int64_t kHalf = int64_t{1} << 31;
constexpr uint32_t kChunk = FE_JIT_CHUNK;

// The weight of a sample's upper neighbour, cut from its 32.32 position as
// the span fetch cuts it.
float weight_of(int64_t x) {
  const auto bits = static_cast<uint32_t>(static_cast<uint64_t>(x) - kHalf);
  return static_cast<float>(bits >> 8) * 0x1p-24f;
}
int32_t lower_of(int64_t x) {
  return static_cast<int32_t>(static_cast<int64_t>(static_cast<uint64_t>(x) - kHalf) >> 32);
}

int32_t row_offset(int32_t y, int32_t ymin) {
  const int64_t d = static_cast<int64_t>(y) - ymin;
  return d < INT32_MIN ? INT32_MIN : d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

// a + (b - a) w, as the fetch blends.
HV_AVX2 inline __m256 lerp8(__m256 a, __m256 b, __m256 w) {
  return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), w));
}

// Two RGBA_8 texels, and one, as floats: each byte times 1/255.
HV_AVX2 inline __m256 texel_pair(const uint8_t *p, __m256 scale) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
  return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), scale);
}
HV_AVX2 inline __m128 texel_one(const uint8_t *p, __m128 scale) {
  int32_t word;
  std::memcpy(&word, p, 4);
  return _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word))), scale);
}

// Rows of texels converted to floats (as the span fetch converts each: the
// byte times 1/255, rounded down), or two rows blended by a weight (as the
// fetch blends columns: the first row's floats when the weight is 0), kept
// while one render call lasts: a vertical pass reads every row for several
// output rows, a horizontal one a row for all its taps. No texture changes
// while a polygon is drawn.
class RowCache {
 public:
  // Room for the columns of one chunk (two a pixel for taps two texels
  // apart) and the reach of its taps.
  static constexpr int32_t kPad = 32;
  static constexpr int32_t kColumns = 2 * static_cast<int32_t>(kChunk) + 2 * kPad + 2;

  explicit RowCache(uint32_t entries) : entries_(std::min(entries, kMaxEntries)) {}
  ~RowCache() {
    for (uint32_t e = 0; e < entries_; e++) std::free(slot_[e].data);
  }
  RowCache(const RowCache &) = delete;
  RowCache &operator=(const RowCache &) = delete;

  // Columns [lo, hi) of a row of `width` texels whose texel lo lies at
  // row0 (blended with the row at row1 by fy when fy is not 0), as floats;
  // null when the stretch is too wide or memory runs out. A row is
  // converted some columns beyond what is asked, for the other taps on it.
  HV_AVX2 const float *columns(const uint8_t *row0, const uint8_t *row1, float fy, int32_t lo, int32_t hi,
                               int32_t width) {
    if (hi - lo > kColumns || hi <= lo) return nullptr;
    // Keyed by the address the row's column 0 would have.
    const auto origin = [lo](const uint8_t *p) {
      return p ? reinterpret_cast<uintptr_t>(p) - 4 * static_cast<uintptr_t>(static_cast<int64_t>(lo)) : 0;
    };
    const uintptr_t key0 = origin(row0), key1 = fy == 0 ? 0 : origin(row1);
    const uint32_t bits = std::bit_cast<uint32_t>(fy);
    Slot *victim = nullptr;
    for (uint32_t e = 0; e < entries_; e++) {
      Slot &s = slot_[e];
      if (s.data && s.row0 == key0 && s.row1 == key1 && s.fy_bits == bits && s.lo <= lo && s.hi >= hi) {
        s.used = ++clock_;
        return s.data + 4 * static_cast<int64_t>(lo - s.lo);
      }
      if (!victim || s.used < victim->used) victim = &s;
    }
    if (!victim->data) {
      victim->data = static_cast<float *>(std::aligned_alloc(32, sizeof(float) * 4 * kColumns));
      if (!victim->data) return nullptr;
    }
    int32_t a = std::max(0, std::min(lo, lo - kPad)), b = std::min(std::max(width, hi), hi + kPad);
    if (b - a > kColumns) a = lo, b = hi;
    convert(row0 - 4 * static_cast<int64_t>(lo - a), fy == 0 ? nullptr : row1 - 4 * static_cast<int64_t>(lo - a), fy,
            b - a, victim->data);
    victim->row0 = key0;
    victim->row1 = key1;
    victim->fy_bits = bits;
    victim->lo = a;
    victim->hi = b;
    victim->used = ++clock_;
    return victim->data + 4 * static_cast<int64_t>(lo - a);
  }

 private:
  // Under the fetch's control word (rounding down), whatever the caller's.
  HV_AVX2 static void convert(const uint8_t *row0, const uint8_t *row1, float fy, int32_t n, float *out) {
    fe_pixel::ScopedControl floor(fe_pixel::kControlFloor);
    const __m256 scale = _mm256_set1_ps(fe_pixel::kInv255), w = _mm256_set1_ps(fy);
    int32_t k = 0;
    if (fy == 0) {
      for (; k + 2 <= n; k += 2) _mm256_store_ps(out + 4 * k, texel_pair(row0 + 4 * k, scale));
      if (k < n) _mm_store_ps(out + 4 * k, texel_one(row0 + 4 * k, _mm256_castps256_ps128(scale)));
      return;
    }
    for (; k + 2 <= n; k += 2) _mm256_store_ps(out + 4 * k, lerp8(texel_pair(row0 + 4 * k, scale), texel_pair(row1 + 4 * k, scale), w));
    if (k < n) {
      const __m128 a = texel_one(row0 + 4 * k, _mm256_castps256_ps128(scale)), b = texel_one(row1 + 4 * k, _mm256_castps256_ps128(scale));
      _mm_store_ps(out + 4 * k, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm256_castps256_ps128(w))));
    }
  }

  struct Slot {
    uintptr_t row0 = 0, row1 = 0;
    uint32_t fy_bits = 0;
    int32_t lo = 0, hi = 0;
    uint64_t used = 0;
    float *data = nullptr;
  };
  static constexpr uint32_t kMaxEntries = 2 * FE_TAP_SUM_MAX_TAPS + 4;
  uint32_t entries_;
  uint64_t clock_ = 0;
  Slot slot_[kMaxEntries];
};

// One fetch of the chunk's lines: where its samples went and the stretch
// left unread.
struct Run {
  float *out;
  uint32_t count;
  fe_texture_stretch stretch;
};

struct FetchContext {
  const fe_fragment_texture_unit *unit;
  Run *runs;
  uint32_t count;
};

void fetch_around(void *context, uint32_t count, float *out, double s, double t, double ds, double dt) {
  auto *f = static_cast<FetchContext *>(context);
  Run &r = f->runs[f->count++];
  r.out = out;
  r.count = count;
  fe_fragment_vector_texture_ref_around(f->unit, count, out, s, t, ds, dt, &r.stretch);
}

// How a tap is read over the chunk's inner pixels.
enum class TapForm : uint8_t {
  kColumn,  // unit steps on texel centres across: the rows blended by fy
  kLine,    // the columns (rows blended by fy) blended by each sample's weight
};

struct Tap {
  const float *samples;  // the fetch's samples of pixels 0 ... (inner ones unset)
  TapForm form;
  float fy;
  // Inner pixel k (from the first inner pixel) reads, for the line form,
  // blended columns k and k + 1 from c0; for the column form texels k of
  // the rows t0 and t1 (read as they are: a vertical pass's rows are used
  // again only a whole row later, by then out of the cache).
  const float *c0;
  const uint8_t *t0, *t1;
  // The line form's weights: the low 32 bits of sample k's position minus
  // half a texel are bits + k step (modulo 2^32), its weight their top 24
  // times 2^-24.
  uint32_t bits, step;
  bool two;  // line form: lower neighbours two columns apart
};

struct Renderer {
  const fe_jit_program *program;
  const fe_jit_tap_sum *sum;
  const fe_fragment_state *state;
  const fe_fragment_texture_unit *unit;
  int32_t x0, y0, x1;
  float *buffer;   // the fetch's samples: taps x chunk samples
  float *colours;  // one chunk's colours
  RowCache *rows;
  fe_span_callback fallback;  // generated code, for sections the loop does not fit
  void *fallback_argument;
  float weight[FE_TAP_SUM_MAX_TAPS];    // each term's weight
  uint64_t inner;  // pixels summed from texels, counted once per call
};

// The sum of the terms at pixels [j0, j1) from the taps' fetched samples,
// as generated code sums them.
void sum_fetched(const Renderer &r, const Tap *taps, uint32_t j0, uint32_t j1) {
  const fe_jit_tap_sum &sum = *r.sum;
  for (uint32_t j = j0; j < j1; j++) {
    __m128 acc = _mm_setzero_ps();
    for (uint32_t t = 0; t < sum.terms; t++) {
      const fe_jit_tap_sum::Term &term = sum.term[t];
      __m128 v = _mm_loadu_ps(taps[term.a].samples + 4 * j);
      if (term.b >= 0) v = _mm_add_ps(v, _mm_loadu_ps(taps[term.b].samples + 4 * j));
      const __m128 w = _mm_set1_ps(r.weight[t]);
      const __m128 product = term.weight_first ? _mm_mul_ps(w, v) : _mm_mul_ps(v, w);
      acc = t == 0 ? product : _mm_add_ps(product, acc);
    }
    _mm_storeu_ps(r.colours + 4 * j, acc);
  }
}

// The inner pixels go in blocks of pairs, each term summed over the block
// before the next (so that every pixel's sum keeps the program's order),
// with each tap's form fixed for a whole loop.
constexpr uint32_t kBlockPairs = 32;

// The column form reads the texels of one row (kTexel) or blends two
// (kColumn).
enum class Read : uint8_t { kTexel, kColumn, kLine };

Read read_of(const Tap &tap) {
  if (tap.form == TapForm::kLine) return Read::kLine;
  return tap.fy == 0 ? Read::kTexel : Read::kColumn;
}

// Pixels at and at + 1 of an inner tap read as R; bits holds the line
// form's weight bits of both (four lanes each).
template <Read R>
HV_AVX2 inline __m256 pair_of(const Tap &tap, uint32_t at, __m256i bits, __m256 scale, __m256 fy) {
  if constexpr (R == Read::kTexel) {
    return texel_pair(tap.t0 + 4 * at, scale);
  } else if constexpr (R == Read::kColumn) {
    return lerp8(texel_pair(tap.t0 + 4 * at, scale), texel_pair(tap.t1 + 4 * at, scale), fy);
  } else {
    // The top 24 bits, exact in float, times 2^-24: the fetch's weights.
    const __m256 w = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(bits, 8)), _mm256_set1_ps(0x1p-24f));
    if (!tap.two) return lerp8(_mm256_loadu_ps(tap.c0 + 4 * at), _mm256_loadu_ps(tap.c0 + 4 * at + 4), w);
    // Columns 2 at ... 2 at + 3: the lower neighbours are the first and
    // third, the upper ones the second and fourth.
    const __m256 v0 = _mm256_loadu_ps(tap.c0 + 8 * at), v1 = _mm256_loadu_ps(tap.c0 + 8 * at + 8);
    return lerp8(_mm256_permute2f128_ps(v0, v1, 0x20), _mm256_permute2f128_ps(v0, v1, 0x31), w);
  }
}

// The weight bits of line-form samples k and k + 1, four lanes each.
HV_AVX2 inline __m256i pair_bits(const Tap &tap, uint32_t k) {
  const uint32_t b0 = tap.bits + k * tap.step;
  return _mm256_set_m128i(_mm_set1_epi32(static_cast<int32_t>(b0 + tap.step)), _mm_set1_epi32(static_cast<int32_t>(b0)));
}

// One term over the block's pairs: pair i at min(first + 2 i, last).
template <Read A, Read B, bool Pair>
HV_AVX2 void term_block(const Tap &ta, const Tap &tb, const fe_jit_tap_sum::Term &term, float weight, uint32_t first,
                        uint32_t last, uint32_t pairs, bool start, __m256 *acc) {
  const __m256 scale = _mm256_set1_ps(fe_pixel::kInv255), w = _mm256_set1_ps(weight);
  const __m256 fya = _mm256_set1_ps(ta.fy), fyb = _mm256_set1_ps(tb.fy);
  __m256i bits_a = _mm256_setzero_si256(), bits_b = _mm256_setzero_si256();
  if constexpr (A == Read::kLine) bits_a = pair_bits(ta, first);
  if constexpr (B == Read::kLine) bits_b = pair_bits(tb, first);
  const __m256i step_a = _mm256_set1_epi32(static_cast<int32_t>(2 * ta.step));
  const __m256i step_b = _mm256_set1_epi32(static_cast<int32_t>(2 * tb.step));
  for (uint32_t i = 0; i < pairs; i++) {
    uint32_t at = first + 2 * i;
    if (at > last) {
      at = last;
      if constexpr (A == Read::kLine) bits_a = pair_bits(ta, at);
      if constexpr (B == Read::kLine) bits_b = pair_bits(tb, at);
    }
    __m256 v = pair_of<A>(ta, at, bits_a, scale, fya);
    if constexpr (Pair) v = _mm256_add_ps(v, pair_of<B>(tb, at, bits_b, scale, fyb));
    const __m256 product = term.weight_first ? _mm256_mul_ps(w, v) : _mm256_mul_ps(v, w);
    acc[i] = start ? product : _mm256_add_ps(product, acc[i]);
    if constexpr (A == Read::kLine) bits_a = _mm256_add_epi32(bits_a, step_a);
    if constexpr (B == Read::kLine) bits_b = _mm256_add_epi32(bits_b, step_b);
  }
}

using TermBlock = void (*)(const Tap &, const Tap &, const fe_jit_tap_sum::Term &, float, uint32_t, uint32_t, uint32_t,
                           bool, __m256 *);

template <Read A>
TermBlock term_block_for(Read b, bool pair) {
  if (!pair) return term_block<A, Read::kTexel, false>;
  switch (b) {
    case Read::kTexel: return term_block<A, Read::kTexel, true>;
    case Read::kColumn: return term_block<A, Read::kColumn, true>;
    case Read::kLine: return term_block<A, Read::kLine, true>;
  }
  return nullptr;
}

TermBlock term_block_for(Read a, Read b, bool pair) {
  switch (a) {
    case Read::kTexel: return term_block_for<Read::kTexel>(b, pair);
    case Read::kColumn: return term_block_for<Read::kColumn>(b, pair);
    case Read::kLine: return term_block_for<Read::kLine>(b, pair);
  }
  return nullptr;
}

// The sum of the terms at the n inner pixels (at least 2; colours receives
// the first one's), two pixels a pair; with n odd the last pair is the one
// that ends with the last pixel, which gives its first pixel again with the
// same bits (every lane is summed alone).
HV_AVX2 void sum_inner(const Renderer &r, const Tap *taps, uint32_t n, float *colours) {
  const fe_jit_tap_sum &sum = *r.sum;
  TermBlock blocks[FE_TAP_SUM_MAX_TAPS];
  for (uint32_t t = 0; t < sum.terms; t++) {
    const fe_jit_tap_sum::Term &term = sum.term[t];
    const bool pair = term.b >= 0;
    blocks[t] = term_block_for(read_of(taps[term.a]), pair ? read_of(taps[term.b]) : Read::kTexel, pair);
  }
  const uint32_t pairs = (n + 1) / 2, last = n - 2;
  alignas(32) __m256 acc[kBlockPairs];
  for (uint32_t p = 0; p < pairs; p += kBlockPairs) {
    const uint32_t count = std::min(kBlockPairs, pairs - p);
    for (uint32_t t = 0; t < sum.terms; t++) {
      const fe_jit_tap_sum::Term &term = sum.term[t];
      blocks[t](taps[term.a], taps[term.b >= 0 ? term.b : term.a], term, r.weight[t], 2 * p, last, count, t == 0, acc);
    }
    for (uint32_t i = 0; i < count; i++) _mm256_storeu_ps(colours + 4 * std::min(2 * (p + i), last), acc[i]);
  }
}

// One chunk: count pixels from x on the span's current row.
HV_AVX2 void draw_chunk(Renderer &r, const fe_span *span, uint32_t count, int32_t x, int32_t y) {
  const fe_jit_tap_sum &sum = *r.sum;
  // Lines as generated code's attribute routine makes them, over the
  // chunk rounded up to its groups of pixels.
  const uint32_t group = r.program->group_pixels;
  const uint32_t n = (count + group - 1) / group * group;
  fe_jit::TexLine lines[FE_TAP_SUM_MAX_TAPS];
  const double w = static_cast<double>(span->right_x) - span->left_x;
  const double o = x + 0.5 - span->left_x;
  for (uint32_t i = 0; i < sum.taps; i++) {
    const uint32_t tap = sum.order[i];
    fe_jit::set_line(&lines[i], tap, sum.coord[tap], span, w, o);
  }
  float *pointers[FE_TAP_SUM_MAX_TAPS] = {};
  Run runs[FE_TAP_SUM_MAX_TAPS];
  FetchContext context{r.unit, runs, 0};
  float *buffer = r.buffer;
  fe_jit::fetch_lines(lines, sum.taps, pointers, buffer, n, fetch_around, &context);

  // Each tap's run, and the pixels at which it lies in the run's stretch.
  Tap taps[FE_TAP_SUM_MAX_TAPS] = {};
  const Run *run_of[FE_TAP_SUM_MAX_TAPS];
  int64_t offset_of[FE_TAP_SUM_MAX_TAPS];
  int64_t j0 = 0, j1 = count;
  for (uint32_t t = 0; t < sum.taps; t++) {
    taps[t].samples = pointers[t];
    const Run *run = nullptr;
    for (uint32_t k = 0; k < context.count && !run; k++)
      if (pointers[t] >= runs[k].out && pointers[t] < runs[k].out + 4 * size_t{runs[k].count}) run = &runs[k];
    run_of[t] = run;
    offset_of[t] = run ? (pointers[t] - run->out) / 4 : 0;
    if (!run || run->stretch.n == 0) {
      j1 = 0;
      continue;
    }
    j0 = std::max<int64_t>(j0, static_cast<int64_t>(run->stretch.first) - offset_of[t]);
    j1 = std::min<int64_t>(j1, static_cast<int64_t>(run->stretch.first) + run->stretch.n - offset_of[t]);
  }
  // A single inner pixel is left to the fetch: the pair loops read one
  // column past it.
  bool inner = j1 > j0 + 1;
  // The inner pixels' columns: the rows converted (and blended) once for all
  // the taps that read them.
  for (uint32_t t = 0; t < sum.taps && inner; t++) {
    const fe_texture_stretch &s = run_of[t]->stretch;
    Tap &tap = taps[t];
    tap.fy = weight_of(s.y0);
    // The unit-step loops blend only across the rows on texel centres
    // across; every other stretch blends the blended columns.
    const bool unit = s.dx == (int64_t{1} << 32);
    tap.form = unit && static_cast<uint32_t>(s.x0) == static_cast<uint32_t>(kHalf) ? TapForm::kColumn : TapForm::kLine;
    // Stretch sample of the first inner pixel.
    const int64_t k0 = offset_of[t] + j0 - s.first;
    tap.two = s.dx >= (int64_t{3} << 31);
    const auto columns = static_cast<int32_t>((tap.two ? 2 : 1) * (j1 - j0) + (tap.form == TapForm::kColumn ? 0 : 1));
    const uint8_t *row0 = s.row0 + 4 * k0, *row1 = s.row1 + 4 * k0;  // the column form's
    if (tap.form == TapForm::kColumn) {
      tap.t0 = row0;
      tap.t1 = row1;
      continue;
    }
    const int32_t lo = lower_of(s.x0) + static_cast<int32_t>((tap.two ? 2 : 1) * k0);
    row0 = s.row0 + 4 * (tap.two ? 2 : 1) * k0;
    row1 = s.row1 + 4 * (tap.two ? 2 : 1) * k0;
    const auto width = static_cast<int32_t>(std::min<uint64_t>(s.bitmap->width, INT32_MAX));
    tap.c0 = r.rows->columns(row0, row1, tap.fy, lo, lo + columns, width);
    const uint64_t at = static_cast<uint64_t>(s.x0) + static_cast<uint64_t>(k0) * static_cast<uint64_t>(s.dx);
    tap.bits = static_cast<uint32_t>(at - static_cast<uint64_t>(kHalf));
    tap.step = static_cast<uint32_t>(static_cast<uint64_t>(s.dx));
    if (!tap.c0) inner = false;
  }
  if (!inner) j0 = j1 = 0;
  // The stretch samples of the other pixels, as the fetch would have read
  // them.
  for (uint32_t t = 0; t < sum.taps; t++) {
    const Run *run = run_of[t];
    if (!run || run->stretch.n == 0) continue;
    const int64_t first = run->stretch.first, end = first + run->stretch.n, m = offset_of[t];
    const auto read = [&](int64_t a, int64_t b) {
      a = std::max(a, first);
      b = std::min(b, end);
      if (b > a) fe_fragment_texture_stretch_read(run->stretch, static_cast<uint32_t>(a), static_cast<uint32_t>(b), run->out);
    };
    read(m, m + j0);
    read(m + j1, m + static_cast<int64_t>(n));
  }
  {
    fe_pixel::ScopedControl floor(fe_pixel::kControlFloor);
    sum_fetched(r, taps, 0, static_cast<uint32_t>(j0));
    if (j1 > j0) {
      sum_inner(r, taps, static_cast<uint32_t>(j1 - j0), r.colours + 4 * j0);
      r.inner += static_cast<uint64_t>(j1 - j0);
    }
    sum_fetched(r, taps, static_cast<uint32_t>(j1), count);
  }
  (r.state->over ? fe_fragment_write_pixels_over : fe_fragment_write_pixels)(
      r.state->mode, r.state->destination, count, x - r.x0, row_offset(y, r.y0), r.colours);
}

// Whether every tap's line along the section's first row steps along the
// row by less than three texels a pixel, as the loop's stretches do; the
// section is otherwise left to generated code (a reduction by 4 along the
// row, a line across the rows).
bool section_fits(const Renderer &r, const fe_span *span) {
  const fe_jit_tap_sum &sum = *r.sum;
  const double w = static_cast<double>(span->right_x) - span->left_x;
  for (uint32_t t = 0; t < sum.taps; t++) {
    fe_jit::TexLine l;
    fe_jit::set_line(&l, t, sum.coord[t], span, w, 0.5);
    const double ds = l.ds * 4294967296.0, dt = l.dt * 4294967296.0;
    if (!(std::fabs(dt) < 0.5) || !(ds > 0.5) || !(ds < 12884901887.0)) return false;
  }
  return true;
}

// The rows of one section, as generated code walks them.
void draw_section(fe_span *span, void *argument) {
  Renderer &r = *static_cast<Renderer *>(argument);
  if (!section_fits(r, span)) {
    r.fallback(span, r.fallback_argument);
    return;
  }
  fe_jit::walk_section_rows(
      span, r.state, r.x0, r.x1, [](uint32_t, int32_t, int32_t) { return false; },
      [&](uint32_t count, int32_t x, int32_t y) { draw_chunk(r, span, count, x, y); });
}

struct FreeFloats {
  void operator()(float *p) const { std::free(p); }
};

}  // namespace

bool fe_jit_tap_sum_order(fe_jit_tap_sum *sum, const fe_jit_program *p) {
  const auto *descs = reinterpret_cast<const fe_jit_attrib_desc *>(p->constants + FE_JIT_CONST_OFFSET +
                                                                   16 * size_t{p->const_count});
  uint32_t placed = 0;
  for (uint32_t a = 0; a < p->attrib_count; a++) {
    if (descs[a].unit != static_cast<int32_t>(sum->unit)) continue;
    for (uint32_t t = 0; t < sum->taps; t++)
      if (sum->coord[t] == descs[a].number && placed < sum->taps) sum->order[placed++] = t;
  }
  return placed == sum->taps;
}

uint64_t fe_jit_tap_sum_inner_pixels() { return g_inner.load(std::memory_order_relaxed); }

bool fe_jit_tap_sums_enabled() { return g_on.load(std::memory_order_relaxed) && fe_cpu_has_avx2(); }

bool fe_jit_set_tap_sums_enabled(bool on) {
  g_on.store(on, std::memory_order_relaxed);
  return fe_jit_tap_sums_enabled();
}

void fe_jit_tap_sum_render(const fe_jit_program *p, const fe_fragment_state *state, int32_t vertex_count,
                           const fe_vertex *vertices, fe_jit_runtime *runtime) {
  Renderer r{};
  r.fallback = runtime->program->entry;
  r.fallback_argument = runtime;
  r.program = p;
  r.sum = p->tap_sum;
  r.state = state;
  r.unit = fe_fragment_unit_or_null(state->units[r.sum->unit]);
  // The bounds of generated code.
  r.x0 = runtime->x0;
  r.y0 = runtime->y0;
  r.x1 = runtime->x1;
  const uint32_t given = state->params ? state->param_count : 0;
  for (uint32_t t = 0; t < r.sum->terms; t++) {
    const fe_jit_tap_sum::Term &term = r.sum->term[t];
    r.weight[t] = term.local < given ? state->params[4 * size_t{term.local} + term.component] : 0.0f;
  }
  std::unique_ptr<float, FreeFloats> memory(static_cast<float *>(
      std::aligned_alloc(32, sizeof(float) * 4 * (size_t{r.sum->taps} + 1) * (kChunk + 8))));
  if (!memory) return;
  r.buffer = memory.get();
  r.colours = memory.get() + 4 * size_t{r.sum->taps} * (kChunk + 8);
  RowCache rows(2 * r.sum->taps + 4);
  r.rows = &rows;
  fe_span_iterate_state(state, vertex_count, vertices, draw_section, &r);
  g_inner.fetch_add(r.inner, std::memory_order_relaxed);
}
