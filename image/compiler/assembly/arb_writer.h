// Writer of ARB assembly program text. It never changes the caller's program:
// it names the bindings of a copy and writes that.
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

struct x_stream_struct;

// The program text (a heap block the caller frees with free()), or none when
// the program already carries bound names, names an index outside its table
// (sl_program_check_indices) or does not fit the limits (the
// ten-entry limits array of the program-limits check; may be none). notice is
// the kernel's rights notice, written as a comment at the head (may be none).
char *sl_program_assemble(const sl_program_struct *program, const int32_t *limits, const char *notice);

// Writes the text of a named program; returns 1 when written, 0 when refused
// by the limits (nothing has been written then).
int sl_program_assemble_1(x_stream_struct *stream, const sl_program_struct *program,
                          const sl_program_values *bindings, const int32_t *limits, const char *notice);
