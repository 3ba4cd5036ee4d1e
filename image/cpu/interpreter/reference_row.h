#ifndef HELVIN_IMAGE_CPU_INTERPRETER_REFERENCE_ROW_H
#define HELVIN_IMAGE_CPU_INTERPRETER_REFERENCE_ROW_H

// Running a fragment program over one row of pixels with the interpreter,
// the reference that the other back ends are held against.
//
//   fe_bitmap_struct out;  // an RGBA_F bitmap, say, count x 1
//   fe_fragment_state state;
//   fe_fragment_state_init(&state, &out);
//   auto *p = fe_fragment_vm_program_from_text("!!ARBfp1.0 ... END", &error);
//   fe_fragment_render_row(p, &state, 0, 0, count);
//
// Texture coordinate set 0 of the row holds the destination coordinate of
// each pixel's centre: (x + 0.5, y + 0.5) at pixel (x, y).

#include <cstdint>
#include <string>

#include "image/cpu/fragment_state.h"
#include "image/cpu/interpreter/vm_program.h"

// A state that draws into the whole of the destination: bounds from its
// size, no texture unit bound (all read as the unbound unit), no parameter,
// zero colours, a cancel flag that is never set, mode 0.
void fe_fragment_state_init(fe_fragment_state *state, fe_bitmap_struct *destination);

// The quad of the pixels x to x + count - 1 of row y, with texture
// coordinate set 0 equal to the position.
void fe_fragment_row_quad(fe_vertex out[4], int32_t x, int32_t y, uint32_t count);

// Draws those pixels with the program (null copies texture unit 0) on the
// calling thread.
void fe_fragment_render_row(const void *program, const fe_fragment_state *state, int32_t x,
                            int32_t y, uint32_t count);

// The interpreter program of a program text in assembly form ("!!ARBfp1.0"
// ... "END"), or null with the reader's or the converter's reason in error
// (may be null). Free it with fe_fragment_program_free.
fe_fragment_vm_program *fe_fragment_vm_program_from_text(const char *text, std::string *error);

#endif
