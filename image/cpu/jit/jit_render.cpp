// Drawing with a compiled program: per render call a scratch block with
// the sampler states and arguments; per row and chunk of up to 512 pixels
// the attribute buffers, one call of the generated function and the
// conversion of the colour buffer to the destination.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/cpu/fp_control.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/jit/jit_thread_mode.h"
#include "image/cpu/span.h"
#include "image/cpu/write_pixels.h"

namespace {

struct Closure {
  const fe_jit_program *program;
  const fe_fragment_state *state;
  uint8_t *scratch;
  int32_t xmin, ymin, xmax;
};

int32_t to_pixel(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

int32_t row_offset(int32_t y, int32_t ymin) {
  int64_t d = static_cast<int64_t>(y) - ymin;
  return d < INT32_MIN ? INT32_MIN : d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

bool cancelled(const fe_fragment_state *state) {
  return state->cancel && __atomic_load_n(state->cancel, __ATOMIC_RELAXED) != 0;
}

void render_span(fe_span *span, void *argument) {
  const Closure &c = *static_cast<const Closure *>(argument);
  const fe_jit_program *p = c.program;
  for (int32_t y = span->row; y < span->end_row; y++) {
    if (cancelled(c.state)) return;
    if (std::fabs(span->right_x - span->left_x) >= 0.01f) {
      int32_t x0 = std::clamp(span->left_pixel, c.xmin, c.xmax);
      int32_t x1 = std::clamp(span->right_pixel, c.xmin, c.xmax);
      for (int32_t x = x0; x < x1; x += static_cast<int32_t>(FE_JIT_CHUNK)) {
        auto n = static_cast<uint32_t>(std::min<int64_t>(FE_JIT_CHUNK, static_cast<int64_t>(x1) - x));
        if (p->attrib_count) fe_jit_compute_attribs(p, c.state, span, n, x, c.scratch);
        p->entry(c.scratch, p->constants, 16 * n);
        if (p->colour_output >= 0) {
          const auto *colours = reinterpret_cast<const float *>(c.scratch + p->outputs_offset +
                                                                16 * size_t{FE_JIT_CHUNK} * p->colour_output);
          fe_fragment_write_pixels(c.state->mode, c.state->destination, n, x - c.xmin, row_offset(y, c.ymin),
                                   colours);
        }
      }
    }
    fe_span_advance(span, y + 1);
  }
}

struct FreeScratch {
  void operator()(uint8_t *p) const { std::free(p); }
};

}  // namespace

void jit_program_renderer(const void *program, const fe_fragment_state *state, int32_t vertex_count,
                          const fe_vertex *vertices) {
  auto *p = static_cast<const fe_jit_program *>(program);
  if (!p || !state || !p->entry) return;
  Closure c{p, state, nullptr, 0, 0, 0};
  c.xmin = to_pixel(std::ceil(state->x));
  c.ymin = to_pixel(std::ceil(state->y));
  c.xmax = to_pixel(std::floor(state->x + state->width));
  if (!(c.xmax >= c.xmin)) return;
  size_t size = (std::max(p->scratch_size, size_t{FE_JIT_LOCALS_OFFSET}) + 15) / 16 * 16;
  std::unique_ptr<uint8_t, FreeScratch> scratch(static_cast<uint8_t *>(std::aligned_alloc(16, size)));
  if (!scratch) return;
  // Outputs the program leaves unwritten read as zeros, and no byte of the
  // block is read before it is set.
  std::memset(scratch.get(), 0, size);
  c.scratch = scratch.get();
  fe_jit_prepare_state(p, state, c.scratch);
  // The samplers that call out into the interpreter's texture code run it
  // under the caller's control word, as the interpreter does.
  fe_jit::CallerControl caller(_mm_getcsr());
  fe_span_iterate_state(state, vertex_count, vertices, render_span, &c);
}
