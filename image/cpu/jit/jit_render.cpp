// Drawing with a compiled program: per render call a runtime record and a
// scratch block with the sampler states and arguments; the generated code
// draws each section of the polygon and calls back here for the attribute
// buffers of a chunk and for its pixel writes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/cpu/jit/chunk_sampler.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/jit/jit_thread_mode.h"
#include "image/cpu/jit/tap_fold.h"
#include "image/cpu/jit/tap_sum.h"
#include "image/cpu/jit/texel_mix.h"
#include "image/cpu/texture_ref.h"
#include "image/cpu/span.h"
#include "image/cpu/write_pixels.h"
#include "image/engine/bitmap.h"

namespace {

int32_t to_pixel(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

int32_t row_offset(int32_t y, int32_t ymin) {
  int64_t d = static_cast<int64_t>(y) - ymin;
  return d < INT32_MIN ? INT32_MIN : d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

void chunk_attribs(const fe_jit_runtime *r, const fe_span *span, uint32_t count, int32_t x) {
  fe_jit_compute_attribs(r->program, r->state, span, count, x, r->scratch);
}

void chunk_write(const fe_jit_runtime *r, uint32_t count, int32_t x, int32_t y) {
  const fe_jit_program *p = r->program;
  const auto *colours =
      reinterpret_cast<const float *>(r->scratch + p->outputs_offset + 16 * size_t{FE_JIT_CHUNK} * p->colour_output);
  // A program that copies an attribute into the colour writes its buffer.
  if (p->colour_attribute >= 0)
    colours = reinterpret_cast<float *const *>(r->scratch + p->params_offset)[p->colour_attribute];
  (r->state->over ? fe_fragment_write_pixels_over : fe_fragment_write_pixels)(
      r->state->mode, r->state->destination, count, x - r->x0, row_offset(y, r->y0), colours);
}

struct FreeScratch {
  void operator()(uint8_t *p) const { std::free(p); }
};

}  // namespace

void jit_program_renderer(const void *program, const fe_fragment_state *state, int32_t vertex_count,
                          const fe_vertex *vertices) {
  auto *p = static_cast<const fe_jit_program *>(program);
  if (!p || !state || !p->entry) return;

  fe_jit_runtime r{};
  r.state = state;
  r.constants = p->constants;
  r.advance = fe_span_advance;
  r.attribs = chunk_attribs;
  r.writer = chunk_write;
  r.program = p;
  r.sample_chunk = fe_jit_chunk_sampler();
  r.x0 = to_pixel(std::ceil(state->x));
  r.y0 = to_pixel(std::ceil(state->y));
  int64_t x1 = to_pixel(std::floor(state->x + state->width));
  if (!(x1 >= r.x0)) return;
  // Columns past the destination bitmap are never written: the code's
  // columns stay inside it, which also keeps its 32-bit column arithmetic
  // from overflowing.
  if (state->destination)
    x1 = std::min<int64_t>(x1, static_cast<int64_t>(r.x0) + static_cast<int64_t>(std::min<uint64_t>(
                                                                 state->destination->width, INT32_MAX)));
  r.x1 = static_cast<int32_t>(std::min<int64_t>(x1, INT32_MAX - static_cast<int64_t>(FE_JIT_CHUNK)));
  size_t size = (std::max(p->scratch_size, size_t{FE_JIT_LOCALS_OFFSET}) + 15) / 16 * 16;
  std::unique_ptr<uint8_t, FreeScratch> scratch(static_cast<uint8_t *>(std::aligned_alloc(16, size)));
  if (!scratch) return;
  // Outputs the program leaves unwritten read as zeros, and no byte of the
  // block is read before it is set.
  std::memset(scratch.get(), 0, size);
  r.scratch = scratch.get();
  fe_jit_prepare_state(p, state, r.scratch);
  // The samplers that call out into the interpreter's texture code run it
  // under the caller's control word, as the interpreter does.
  fe_jit::CallerControl caller(_mm_getcsr());
  // A tap sum of the wide form over a rectangle unit is drawn by the fused
  // loop, which hands the sections it does not fit to the code; the
  // four-pixel form keeps its own loop.
  if (p->tap_sum && p->wide && fe_jit_tap_sums_enabled() &&
      fe_fragment_unit_or_null(state->units[p->tap_sum->unit])->target == FE_TARGET_RECT) {
    fe_jit_tap_sum_render(p, state, vertex_count, vertices, &r);
    return;
  }
  // A tap fold is drawn by its fused loop, in either form.
  if (p->tap_fold && fe_jit_tap_folds_enabled()) {
    fe_jit_tap_fold_render(p, state, vertex_count, vertices, &r);
    return;
  }
  // A texel mix is drawn by its fused loop, in either form.
  if (p->texel_mix && fe_jit_texel_mixes_enabled()) {
    fe_jit_texel_mix_render(p, state, vertex_count, vertices, &r);
    return;
  }
  fe_span_iterate_state(state, vertex_count, vertices, p->entry, &r);
}
