// Conversion of a straight-line program to single-assignment form.
#pragma once

#include "image/compiler/ir/program.h"

// Every masked register write r.m now writes a temporary, followed by the
// explicit merge MASK r, r, t (immediate m); an instruction other than MOV
// that writes an output whole now writes a temporary, followed by a MOV into
// the output. The program is then renumbered, so that every register is
// written once, and marked as being in single-assignment form. Masked writes
// of outputs stay as they are: outputs are never read, so they need no merge.
void sl_program_to_ssa(sl_program_struct *program);
