#ifndef HELVIN_IMAGE_CPU_JIT_SECTION_ROWS_H
#define HELVIN_IMAGE_CPU_JIT_SECTION_ROWS_H

// The row and chunk walk of generated code over one section of a polygon,
// for the fused loops (tap sums, tap folds) that draw in its place.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "image/cpu/fragment_state.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/span.h"

namespace fe_jit {

inline bool render_cancelled(const fe_fragment_state *state) {
  return state->cancel && __atomic_load_n(state->cancel, __ATOMIC_RELAXED) != 0;
}

// Each row of the section, as the code walks it: the pixels between the
// span's edges, clamped to the destination's columns [x0, x1), go to
// row(count, x, y) when it draws them whole (true), else to
// chunk(count, x, y) in chunks of FE_JIT_CHUNK pixels from the left. Stops
// at a row when the render is cancelled.
template <class Row, class Chunk>
void walk_section_rows(fe_span *span, const fe_fragment_state *state, int32_t x0, int32_t x1, Row &&row,
                       Chunk &&chunk) {
  const int32_t end_row = span->end_row;
  for (int32_t y = span->row; y < end_row; y++) {
    if (render_cancelled(state)) return;
    const float width = std::fabs(span->right_x - span->left_x);
    if (width >= 0.01f) {
      const int32_t first = std::clamp(span->left_pixel, x0, x1);
      const int32_t end = std::clamp(span->right_pixel, x0, x1);
      if (end <= first || !row(static_cast<uint32_t>(end - first), first, y)) {
        for (int32_t x = first; x < end;) {
          const auto count = static_cast<uint32_t>(std::min<int64_t>(FE_JIT_CHUNK, static_cast<int64_t>(end) - x));
          chunk(count, x, y);
          if (static_cast<int64_t>(end) - x <= FE_JIT_CHUNK) break;
          x += static_cast<int32_t>(FE_JIT_CHUNK);
        }
      }
    }
    fe_span_advance(span, y + 1);
  }
}

}  // namespace fe_jit

#endif
