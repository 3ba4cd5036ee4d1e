// Conversion out of single-assignment form.
#pragma once

#include "image/compiler/ir/program.h"

struct x_list_struct;

// Turns the merges of a list in single-assignment form back into masked
// writes: MASK d, a, t (immediate m) directly after the instruction that
// wrote the register t, when nothing later reads t, becomes MOV d, a followed
// by that instruction writing d masked by m; any other merge becomes MOV d, a
// followed by MOV d.m, t. Returns the same list.
x_list_struct *sl_ssa_to_insn_list(x_list_struct *list);
// Converts a program in single-assignment form back and clears its flag; a
// program without the flag is left alone.
void sl_program_from_ssa(sl_program_struct *program);
