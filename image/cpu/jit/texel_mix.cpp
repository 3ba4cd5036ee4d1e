// Drawing a texel mix (texel_mix.h): the row and chunk loop of generated
// code; a row (or chunk) at which both reads are texels of the
// destination's format mixed from the bytes straight into the
// destination's row, any other chunk from the code's attribute buffers.
#include "image/cpu/jit/texel_mix.h"

#include <emmintrin.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "image/cpu/cpu_features.h"
#include "image/cpu/fp_control.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/jit/section_rows.h"
#include "image/cpu/jit/texel_mix_rows.h"
#include "image/cpu/span.h"
#include "image/cpu/texture_ref.h"
#include "image/cpu/write_pixels.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"

namespace {

std::atomic<bool> g_on{true};
std::atomic<uint64_t> g_bytes{0};

constexpr uint32_t kChunk = FE_JIT_CHUNK;

int32_t row_offset(int32_t y, int32_t ymin) {
  const int64_t d = static_cast<int64_t>(y) - ymin;
  return d < INT32_MIN ? INT32_MIN : d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

bool byte_format(uint32_t format) {
  return format == FE_FORMAT_RGBA_8 || format == FE_FORMAT_BGRA_8 || format == FE_FORMAT_ARGB_8;
}

using MixRun = void (*)(const uint8_t *, const uint8_t *, uint32_t, const fe_jit::MixWeights &, uint8_t *);

struct Renderer {
  const fe_jit_program *program;
  const fe_jit_texel_mix *mix;
  const fe_fragment_state *state;
  fe_jit_runtime *runtime;
  const fe_fragment_texture_unit *unit[2];
  int32_t x0, y0, x1;
  fe_jit::MixWeights weights;
  MixRun run;
  float *colours;  // a chunk's mixed colours
  uint64_t bytes;  // pixels mixed from bytes, counted once per call
};

// Where the n pixels from column x of row y go in the destination, when
// they all lie inside it; else null.
uint8_t *destination_run(const Renderer &r, int32_t x, int32_t y, uint32_t n) {
  fe_bitmap_struct *b = r.state->destination;
  const int64_t column = static_cast<int64_t>(x) - r.x0, line = static_cast<int64_t>(y) - r.y0;
  if (column < 0 || line < 0 || column + n > static_cast<int64_t>(b->width) || line >= static_cast<int64_t>(b->height))
    return nullptr;
  return static_cast<uint8_t *>(b->data) + line * b->rowbytes + 4 * column;
}

// The n pixels from x on the span's current row mixed from the texel bytes,
// when both reads are texels there and the pixels lie in the destination.
bool mix_bytes(Renderer &r, const fe_span *span, uint32_t n, int32_t x, int32_t y) {
  const fe_jit_texel_mix &mix = *r.mix;
  const uint8_t *a = fe_fragment_aligned_texels(r.unit[0], n, span, x, mix.tap[0].coord);
  if (!a) return false;
  const uint8_t *b = fe_fragment_aligned_texels(r.unit[1], n, span, x, mix.tap[1].coord);
  uint8_t *out = b ? destination_run(r, x, y, n) : nullptr;
  if (!out) return false;
  r.run(a, b, n, r.weights, out);
  r.bytes += n;
  return true;
}

// A chunk the byte loop does not fit: the code's own attribute buffers,
// mixed as its body mixes them (under its control word), written by the
// destination's writer.
void mix_attributes(Renderer &r, const fe_span *span, uint32_t count, int32_t x, int32_t y) {
  const fe_jit_texel_mix &mix = *r.mix;
  fe_jit_compute_attribs(r.program, r.state, span, count, x, r.runtime->scratch);
  auto *const *pointers = reinterpret_cast<float *const *>(r.runtime->scratch + r.program->params_offset);
  const float *a = pointers[mix.tap[0].attribute], *b = pointers[mix.tap[1].attribute];
  {
    fe_pixel::ScopedControl floor(fe_pixel::kControlFloor);
    const __m128 w0 = _mm_set1_ps(r.weights.first), w1 = _mm_set1_ps(r.weights.second);
    for (uint32_t k = 0; k < 4 * count; k += 4) {
      const __m128 p = _mm_mul_ps(_mm_loadu_ps(a + k), w0);
      _mm_storeu_ps(r.colours + k, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(b + k), w1), p));
    }
  }
  fe_fragment_write_pixels(r.state->mode, r.state->destination, count, x - r.x0, row_offset(y, r.y0), r.colours);
}

void draw_chunk(Renderer &r, const fe_span *span, uint32_t count, int32_t x, int32_t y) {
  if (!mix_bytes(r, span, count, x, y)) mix_attributes(r, span, count, x, y);
}

// The rows of one section, as generated code walks them: a row in one run
// where it can, else in the code's chunks.
void draw_section(fe_span *span, void *argument) {
  Renderer &r = *static_cast<Renderer *>(argument);
  fe_jit::walk_section_rows(
      span, r.state, r.x0, r.x1,
      [&](uint32_t count, int32_t x, int32_t y) { return mix_bytes(r, span, count, x, y); },
      [&](uint32_t count, int32_t x, int32_t y) { draw_chunk(r, span, count, x, y); });
}

struct FreeFloats {
  void operator()(float *p) const { std::free(p); }
};

}  // namespace

uint64_t fe_jit_texel_mix_byte_pixels() { return g_bytes.load(std::memory_order_relaxed); }

bool fe_jit_texel_mixes_enabled() { return g_on.load(std::memory_order_relaxed); }

bool fe_jit_set_texel_mixes_enabled(bool on) {
  g_on.store(on, std::memory_order_relaxed);
  return fe_jit_texel_mixes_enabled();
}

void fe_jit_texel_mix_render(const fe_jit_program *p, const fe_fragment_state *state, int32_t vertex_count,
                             const fe_vertex *vertices, fe_jit_runtime *runtime) {
  Renderer r{};
  r.program = p;
  r.mix = p->texel_mix;
  r.state = state;
  r.runtime = runtime;
  r.x0 = runtime->x0;
  r.y0 = runtime->y0;
  r.x1 = runtime->x1;
  // The byte loop writes the destination's own format over its pixels,
  // from texels of that format; anything else runs the code.
  const fe_bitmap_struct *destination = state->destination;
  const uint32_t format = destination && destination->data ? destination->format & 0x3F : 0;
  bool bytes = !state->over && byte_format(format);
  for (int t = 0; t < 2 && bytes; t++) {
    r.unit[t] = fe_fragment_unit_or_null(state->units[r.mix->tap[t].unit]);
    const fe_bitmap_struct *b = r.unit[t]->bitmap;
    bytes = b && (b->format & 0x3F) == format;
  }
  std::unique_ptr<float, FreeFloats> colours(
      bytes ? static_cast<float *>(std::aligned_alloc(16, 16 * size_t{kChunk + 8})) : nullptr);
  if (!colours) {
    fe_span_iterate_state(state, vertex_count, vertices, p->entry, runtime);
    return;
  }
  r.colours = colours.get();
  const uint32_t given = state->params ? state->param_count : 0;
  float w[2];
  for (int t = 0; t < 2; t++) {
    const fe_jit_texel_mix::Tap &tap = r.mix->tap[t];
    w[t] = tap.local < given ? state->params[4 * size_t{tap.local} + tap.component] : 0.0f;
  }
  r.weights = fe_jit::mix_weights(w[0], w[1]);
  r.run = fe_cpu_has_avx2() ? fe_jit::texel_mix_run_avx2 : fe_jit::texel_mix_run;
  fe_span_iterate_state(state, vertex_count, vertices, draw_section, &r);
  g_bytes.fetch_add(r.bytes, std::memory_order_relaxed);
}
