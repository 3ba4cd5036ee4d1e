/*
 * Draws one row of pixels by handing the program's renderer a quad one pixel high, using a state
 * prepared beforehand. Programs can also be made from assembly text, which is parsed into
 * intermediate code and then converted for the interpreter.
 */
#include "image/cpu/interpreter/reference_row.h"

#include <cstdlib>
#include <cstring>

#include "image/compiler/assembly/aa_reader.h"
#include "image/compiler/ir/program.h"
#include "image/engine/bitmap.h"

void fe_fragment_state_init(fe_fragment_state *state, fe_bitmap_struct *destination) {
  // Static because the state keeps its address after this function returns.
  static const uint32_t never = 0;
  std::memset(state, 0, sizeof *state);
  state->destination = destination;
  if (destination) {
    state->width = static_cast<double>(destination->width);
    state->height = static_cast<double>(destination->height);
  }
  state->cancel = &never;
}

void fe_fragment_row_quad(fe_vertex out[4], int32_t x, int32_t y, uint32_t count) {
  // The sum is made in 64 bits so that a row ending at the largest int32_t does not overflow. For
  // x = 3, y = 2, count = 5 the corners are (3, 2), (8, 2), (8, 3) and (3, 3).
  const float x0 = static_cast<float>(x), x1 = static_cast<float>(static_cast<int64_t>(x) + count);
  const float y0 = static_cast<float>(y), y1 = static_cast<float>(static_cast<int64_t>(y) + 1);
  const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; i++) {
    std::memset(&out[i], 0, sizeof out[i]);
    out[i].x = corners[i][0];
    out[i].y = corners[i][1];
    out[i].w = 1;
    out[i].count = 1;
    out[i].attr[0][0] = corners[i][0];
    out[i].attr[0][1] = corners[i][1];
    out[i].attr[0][3] = 1;
  }
}

void fe_fragment_render_row(const void *program, const fe_fragment_state *state, int32_t x,
                            int32_t y, uint32_t count) {
  if (count == 0) return;
  fe_vertex quad[4];
  fe_fragment_row_quad(quad, x, y, count);
  fe_fragment_program_renderer(program)(program, state, 4, quad);
}

fe_fragment_vm_program *fe_fragment_vm_program_from_text(const char *text, std::string *error) {
  char *reason = nullptr;
  sl_program_struct *ir = sl_aa_parse_program(text, text ? strlen(text) : 0, &reason);
  if (!ir) {
    if (error) *error = reason ? reason : "the text holds no program";
    free(reason);
    return nullptr;
  }
  fe_fragment_vm_program *p = fe_fragment_vm_program_new(ir, error);
  // The intermediate code can go now, since the interpreter's program holds its own operations and
  // literals.
  sl_program_free(ir);
  return p;
}
