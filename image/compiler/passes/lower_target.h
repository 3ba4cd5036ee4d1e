// Lowering for the target family: the pseudo-operations (MULA, DIVA, AST,
// MAX_) become real instructions, and the opcodes that ARB programs lack
// are expanded. The last step of the peephole optimiser.
#pragma once

#include "image/compiler/ir/program.h"

// One forward sweep; instructions it inserts are lowered in turn. New
// registers are taken from the program's register count. Programs of
// version 6 or higher get a dead-code elimination afterwards.
void sl_program_lower_target(sl_program_struct *program);
