// Dense renumbering of a program's registers in order of first appearance.
#pragma once

#include "image/compiler/ir/program.h"

// Renumbers in place: every full write of a register gets a fresh number
// (reads before it keep the old one), a masked write keeps the register's
// current number; the register count becomes the number of registers used.
// On a program without masked writes the result is in single-assignment
// form.
void sl_program_reg_unalloc(sl_program_struct *program);
