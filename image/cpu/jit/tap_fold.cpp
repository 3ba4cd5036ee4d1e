// Drawing a tap fold (tap_fold.h): the row and chunk loop of generated
// code; in a chunk whose taps all step by one texel along a row, the texel
// bytes folded four pixels at a time (a tap outside its texture reading
// transparent black); in any other chunk the code's attribute buffers
// folded as floats.
#include "image/cpu/jit/tap_fold.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "image/cpu/jit/jit_program.h"
#include "image/cpu/jit/section_rows.h"
#include "image/cpu/jit/texref_lines.h"
#include "image/cpu/pixel_io.h"
#include "image/cpu/span.h"
#include "image/cpu/texture_ref.h"
#include "image/cpu/write_pixels.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"

namespace {

std::atomic<bool> g_on{true};
std::atomic<uint64_t> g_inner{0};

constexpr uint32_t kChunk = FE_JIT_CHUNK;
// Room for a chunk rounded up to the code's groups of pixels.
constexpr uint32_t kChunkRoom = kChunk + 8;

int32_t row_offset(int32_t y, int32_t ymin) {
  const int64_t d = static_cast<int64_t>(y) - ymin;
  return d < INT32_MIN ? INT32_MIN : d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

// A tap's texture, as the byte loop reads it.
struct TapTexture {
  const fe_fragment_texture_unit *record;
  const uint8_t *data;
  int64_t rowbytes;
  int64_t width, height;
};

struct Renderer {
  const fe_jit_program *program;
  const fe_jit_tap_fold *fold;
  const fe_fragment_state *state;
  fe_jit_runtime *runtime;
  TapTexture tex[FE_TAP_FOLD_MAX_TAPS];
  int32_t x0, y0, x1;
  float *colours;  // the chunk's folded colours
  uint8_t *bytes;  // the inner pixels' folded texels
  bool direct;     // the bytes go straight into the destination (direct_run)
  uint64_t inner;
};

// Whether the unit's samples are its RGBA_8 texels read nearest, and
// transparent black (a positive zero in every component) outside them, so
// that the byte loop may read its texels and take a zero byte outside.
bool byte_unit(const fe_fragment_texture_unit *u) {
  const fe_bitmap_struct *b = u->bitmap;
  if (u->target != FE_TARGET_RECT || u->filter == FE_FILTER_LINEAR || !b || !b->data ||
      (b->format & 0x3F) != FE_FORMAT_RGBA_8 || b->width > INT32_MAX || b->height > INT32_MAX)
    return false;
  if (u->wrap != FE_WRAP_BLACK && u->wrap != FE_WRAP_UNDEFINED) return false;
  for (float c : u->border)
    if (c != 0 || std::signbit(c)) return false;
  return true;
}

// Within this many texels of a texel's centre, a sample position selects
// that texel whatever the fetch's rounding of it.
bool centred(double f) { return f >= 0.25 && f <= 0.75; }

// Whether count samples of the line from its first lie at unit steps along
// one row, each well inside a texel: column col + k, row `row`.
bool unit_line(const fe_jit::TexLine &l, uint32_t count, int64_t *col, int64_t *row) {
  const double s1 = l.s + (count - 1) * l.ds, t1 = l.t + (count - 1) * l.dt;
  if (!std::isfinite(l.s) || !std::isfinite(l.t) || !std::isfinite(s1) || !std::isfinite(t1)) return false;
  const double c0 = std::floor(l.s), c1 = std::floor(s1), r0 = std::floor(l.t), r1 = std::floor(t1);
  if (c1 - c0 != static_cast<double>(count - 1) || r0 != r1) return false;
  if (!centred(l.s - c0) || !centred(s1 - c1) || !centred(l.t - r0) || !centred(t1 - r1)) return false;
  if (!(std::fabs(c0) < 1073741824.0) || !(std::fabs(r0) < 1073741824.0)) return false;
  *col = static_cast<int64_t>(c0);
  *row = static_cast<int64_t>(r0);
  return true;
}

// out[k] = the fold of the taps' samples at k, for k in [k0, k1).
void fold_samples(bool max, const float *const *taps, uint32_t count, uint32_t k0, uint32_t k1, float *out) {
  for (uint32_t k = k0; k < k1; k++) {
    __m128 v = _mm_loadu_ps(taps[0] + 4 * k);
    for (uint32_t t = 1; t < count; t++) {
      const __m128 s = _mm_loadu_ps(taps[t] + 4 * k);
      v = max ? _mm_max_ps(v, s) : _mm_min_ps(v, s);
    }
    _mm_storeu_ps(out + 4 * k, v);
  }
}

// out[k] = the fold of the taps' texels at k, for n pixels of four bytes.
// Four pixels a step; where out reaches 16-byte alignment the results are
// stored past the caches (a pass's output is read again only by the next
// pass, after the whole image), which spares reading each line of it first.
template <bool Max, uint32_t Count>
void fold_run(const uint8_t *const *taps, uint32_t n, uint8_t *out) {
  const auto fold = [](__m128i a, __m128i b) { return Max ? _mm_max_epu8(a, b) : _mm_min_epu8(a, b); };
  const auto one = [&](uint32_t k) {
    int32_t word;
    std::memcpy(&word, taps[0] + 4 * k, 4);
    __m128i v = _mm_cvtsi32_si128(word);
    for (uint32_t t = 1; t < Count; t++) {
      std::memcpy(&word, taps[t] + 4 * k, 4);
      v = fold(v, _mm_cvtsi32_si128(word));
    }
    word = _mm_cvtsi128_si32(v);
    std::memcpy(out + 4 * k, &word, 4);
  };
  const uint8_t *p[Count];
  for (uint32_t t = 0; t < Count; t++) p[t] = taps[t];
  uint32_t k = 0;
  for (; k < n && (reinterpret_cast<uintptr_t>(out + 4 * k) & 15) != 0; k++) one(k);
  for (; k + 4 <= n; k += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p[0] + 4 * k));
    for (uint32_t t = 1; t < Count; t++) v = fold(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p[t] + 4 * k)));
    _mm_stream_si128(reinterpret_cast<__m128i *>(out + 4 * k), v);
  }
  for (; k < n; k++) one(k);
}

using FoldRun = void (*)(const uint8_t *const *, uint32_t, uint8_t *);

template <bool Max, uint32_t... Counts>
constexpr auto fold_runs(std::integer_sequence<uint32_t, Counts...>) {
  return std::array<FoldRun, sizeof...(Counts)>{fold_run<Max, Counts + 1>...};
}

constexpr auto kMinRuns = fold_runs<false>(std::make_integer_sequence<uint32_t, FE_TAP_FOLD_MAX_TAPS>{});
constexpr auto kMaxRuns = fold_runs<true>(std::make_integer_sequence<uint32_t, FE_TAP_FOLD_MAX_TAPS>{});

// out[k] = the fold of the taps' texels at k, for n pixels; count taps, 1
// to FE_TAP_FOLD_MAX_TAPS.
void fold_bytes(bool max, const uint8_t *const *taps, uint32_t count, uint32_t n, uint8_t *out) {
  (max ? kMaxRuns : kMinRuns)[count - 1](taps, n, out);
}

// Whether the RGBA_8 writer gives back every byte that the RGBA_8 reader
// converted, asked once.
bool bytes_round_trip() {
  static const bool same = [] {
    uint8_t bytes[256], back[256];
    alignas(16) float colours[256];
    for (int i = 0; i < 256; i++) bytes[i] = static_cast<uint8_t>(i);
    fe_fragment_read_pixels_RGBA_8__sse(0, colours, bytes, 64);
    fe_fragment_write_pixels_RGBA_8__sse(0, back, colours, 64);
    return std::memcmp(bytes, back, sizeof bytes) == 0;
  }();
  return same;
}

// Where the n pixels from column x of row y go in an RGBA_8 destination
// that is written over (not composited) and whose writer gives the bytes
// back, when they all lie inside it; else null.
uint8_t *direct_run(const Renderer &r, int32_t x, int32_t y, uint32_t n) {
  fe_bitmap_struct *b = r.state->destination;
  if (!r.direct || !b) return nullptr;
  const int64_t column = static_cast<int64_t>(x) - r.x0, line = static_cast<int64_t>(y) - r.y0;
  if (column < 0 || line < 0 || column + n > static_cast<int64_t>(b->width) || line >= static_cast<int64_t>(b->height))
    return nullptr;
  return static_cast<uint8_t *>(b->data) + line * b->rowbytes + 4 * column;
}

// The chunk's colours k0 .. k1 - 1 written by the destination's writer.
void write_run(const Renderer &r, uint32_t k0, uint32_t k1, int32_t x, int32_t y) {
  if (k1 <= k0) return;
  (r.state->over ? fe_fragment_write_pixels_over : fe_fragment_write_pixels)(
      r.state->mode, r.state->destination, k1 - k0, x + static_cast<int32_t>(k0) - r.x0, row_offset(y, r.y0),
      r.colours + 4 * k0);
}

// A chunk the byte loop does not fit: the code's own attribute buffers,
// folded.
void fold_attributes(Renderer &r, const fe_span *span, uint32_t count, int32_t x) {
  fe_jit_compute_attribs(r.program, r.state, span, count, x, r.runtime->scratch);
  auto *const *pointers = reinterpret_cast<float *const *>(r.runtime->scratch + r.program->params_offset);
  const float *taps[FE_TAP_FOLD_MAX_TAPS] = {};
  for (uint32_t t = 0; t < r.fold->taps; t++) taps[t] = pointers[r.fold->attribute[t]];
  fold_samples(r.fold->max, taps, r.fold->taps, 0, count, r.colours);
}

// The bytes of pixels k0 .. k1 - 1, at each of which some tap lies outside
// its texture, where outside reads transparent black: a minimum is zero, a
// maximum that of the taps inside.
void edge_bytes(const Renderer &r, const int64_t *col, const int64_t *row, uint32_t k0, uint32_t k1, uint8_t *out) {
  if (k1 <= k0) return;
  if (!r.fold->max) {
    std::memset(out + 4 * k0, 0, 4 * size_t{k1 - k0});
    return;
  }
  for (uint32_t k = k0; k < k1; k++) {
    __m128i v = _mm_setzero_si128();
    for (uint32_t t = 0; t < r.fold->taps; t++) {
      const TapTexture &tex = r.tex[t];
      const int64_t c = col[t] + k;
      if (row[t] < 0 || row[t] >= tex.height || c < 0 || c >= tex.width) continue;
      int32_t word;
      std::memcpy(&word, tex.data + row[t] * tex.rowbytes + 4 * c, 4);
      v = _mm_max_epu8(v, _mm_cvtsi32_si128(word));
    }
    const int32_t word = _mm_cvtsi128_si32(v);
    std::memcpy(out + 4 * k, &word, 4);
  }
}

// Where the taps of count pixels from x on the span's current row read:
// tap t's texel of pixel k at column col[t] + k of row row[t], every tap
// inside its texture at the pixels [*j0, *j1) (an empty range when none);
// false when some tap does not step by one texel along a row.
bool tap_lines(const Renderer &r, const fe_span *span, uint32_t count, int32_t x, int64_t *col, int64_t *row,
               int64_t *j0, int64_t *j1) {
  const fe_jit_tap_fold &fold = *r.fold;
  const double w = static_cast<double>(span->right_x) - span->left_x;
  const double o = x + 0.5 - span->left_x;
  int64_t a = 0, b = count;
  for (uint32_t t = 0; t < fold.taps; t++) {
    fe_jit::TexLine line;
    fe_jit::set_line(&line, t, fold.coord[t], span, w, o);
    if (!unit_line(line, count, &col[t], &row[t])) return false;
    const TapTexture &tex = r.tex[t];
    if (row[t] < 0 || row[t] >= tex.height) {
      b = 0;
      continue;
    }
    a = std::max(a, -col[t]);
    b = std::min(b, tex.width - col[t]);
  }
  if (b <= a) a = b = 0;
  *j0 = a;
  *j1 = b;
  return true;
}

// The bytes of count pixels into out, from the taps' texels (tap_lines), a
// tap outside its texture reading transparent black.
void fold_texels(Renderer &r, const int64_t *col, const int64_t *row, int64_t j0, int64_t j1, uint32_t count,
                 uint8_t *out) {
  const fe_jit_tap_fold &fold = *r.fold;
  const auto n = static_cast<uint32_t>(j1 - j0);
  edge_bytes(r, col, row, 0, static_cast<uint32_t>(j0), out);
  if (n) {
    const uint8_t *texels[FE_TAP_FOLD_MAX_TAPS] = {};
    for (uint32_t t = 0; t < fold.taps; t++) texels[t] = r.tex[t].data + row[t] * r.tex[t].rowbytes + 4 * (col[t] + j0);
    fold_bytes(fold.max, texels, fold.taps, n, out + 4 * j0);
  }
  edge_bytes(r, col, row, static_cast<uint32_t>(j1), count, out);
  r.inner += n;
}

// One chunk: count pixels from x on the span's current row. The bytes go
// straight into the destination's row where its writer gives every
// converted byte back, else they are converted as the fetch converts the
// texels it reads.
void draw_chunk(Renderer &r, const fe_span *span, uint32_t count, int32_t x, int32_t y) {
  int64_t col[FE_TAP_FOLD_MAX_TAPS], row[FE_TAP_FOLD_MAX_TAPS], j0 = 0, j1 = 0;
  if (!tap_lines(r, span, count, x, col, row, &j0, &j1)) {
    fold_attributes(r, span, count, x);
    write_run(r, 0, count, x, y);
    return;
  }
  if (uint8_t *out = direct_run(r, x, y, count)) {
    fold_texels(r, col, row, j0, j1, count, out);
    return;
  }
  fold_texels(r, col, row, j0, j1, count, r.bytes);
  fe_fragment_read_pixels_RGBA_8__sse(0, r.colours, r.bytes, count);
  write_run(r, 0, count, x, y);
}

// A whole row of count pixels from x straight into the destination, when
// it goes there and every tap steps by one texel along it.
bool draw_row(Renderer &r, const fe_span *span, uint32_t count, int32_t x, int32_t y) {
  int64_t col[FE_TAP_FOLD_MAX_TAPS], row[FE_TAP_FOLD_MAX_TAPS], j0 = 0, j1 = 0;
  uint8_t *out = direct_run(r, x, y, count);
  if (!out || !tap_lines(r, span, count, x, col, row, &j0, &j1)) return false;
  fold_texels(r, col, row, j0, j1, count, out);
  return true;
}

// The rows of one section, as generated code walks them: a row in one run
// where it can, else in the code's chunks.
void draw_section(fe_span *span, void *argument) {
  Renderer &r = *static_cast<Renderer *>(argument);
  fe_jit::walk_section_rows(
      span, r.state, r.x0, r.x1, [&](uint32_t count, int32_t x, int32_t y) { return draw_row(r, span, count, x, y); },
      [&](uint32_t count, int32_t x, int32_t y) { draw_chunk(r, span, count, x, y); });
}

struct FreeBlock {
  void operator()(void *p) const { std::free(p); }
};

}  // namespace

uint64_t fe_jit_tap_fold_inner_pixels() { return g_inner.load(std::memory_order_relaxed); }

bool fe_jit_tap_folds_enabled() { return g_on.load(std::memory_order_relaxed); }

bool fe_jit_set_tap_folds_enabled(bool on) {
  g_on.store(on, std::memory_order_relaxed);
  return fe_jit_tap_folds_enabled();
}

void fe_jit_tap_fold_render(const fe_jit_program *p, const fe_fragment_state *state, int32_t vertex_count,
                            const fe_vertex *vertices, fe_jit_runtime *runtime) {
  Renderer r{};
  r.program = p;
  r.fold = p->tap_fold;
  r.state = state;
  r.runtime = runtime;
  r.x0 = runtime->x0;
  r.y0 = runtime->y0;
  r.x1 = runtime->x1;
  const fe_jit_tap_fold &fold = *r.fold;
  bool bytes = true;
  for (uint32_t t = 0; t < fold.taps; t++) {
    TapTexture &tex = r.tex[t];
    tex.record = fe_fragment_unit_or_null(state->units[fold.unit[t]]);
    if (!byte_unit(tex.record)) {
      bytes = false;
      break;
    }
    tex.data = static_cast<const uint8_t *>(tex.record->bitmap->data);
    tex.rowbytes = tex.record->bitmap->rowbytes;
    tex.width = static_cast<int64_t>(tex.record->bitmap->width);
    tex.height = static_cast<int64_t>(tex.record->bitmap->height);
  }
  // Units of other formats, filters, wraps or borders keep the code, whose
  // order of folding then also decides between NaNs and zeros of either
  // sign.
  std::unique_ptr<uint8_t, FreeBlock> memory(
      bytes ? static_cast<uint8_t *>(std::aligned_alloc(16, 20 * size_t{kChunkRoom})) : nullptr);
  if (!memory) {
    fe_span_iterate_state(state, vertex_count, vertices, p->entry, runtime);
    return;
  }
  r.colours = reinterpret_cast<float *>(memory.get());
  r.bytes = reinterpret_cast<uint8_t *>(r.colours + 4 * size_t{kChunkRoom});
  const fe_bitmap_struct *destination = state->destination;
  r.direct = !state->over && destination && destination->data &&
             (destination->format & 0x3F) == FE_FORMAT_RGBA_8 && bytes_round_trip();
  fe_span_iterate_state(state, vertex_count, vertices, draw_section, &r);
  // The streamed stores are visible before the render reports done.
  _mm_sfence();
  g_inner.fetch_add(r.inner, std::memory_order_relaxed);
}
