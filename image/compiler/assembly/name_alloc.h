// Binding names and the constant pool: before a program is written out, every
// operand that names something outside the register file is replaced by a
// numbered slot value (parameter slots "p%d", attribute slots "a%d", output
// slots "o%d"). Equal values share one binding; scalar constants are packed
// four to a vector.
#pragma once

#include "image/compiler/ir/program.h"

// Rewrites the program's operands in place and fills lists (set to empty
// first) with the values each slot stands for, in order of first use. Does
// nothing when the program's names are already allocated.
void sl_program_name_alloc(sl_program_struct *program, sl_program_values *lists);
// The same for a program whose instructions borrow their values from
// another's (a shallow copy): an operand that is renamed holds a reference
// of its own to its new value, one left as it was holds none.
void sl_program_name_alloc_borrowed(sl_program_struct *program, sl_program_values *lists);
