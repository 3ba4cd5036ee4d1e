// Statement lowering: executes a kernel's control flow at compile time.
// Conditions must fold to constants, `if` lowers only the chosen branch,
// loops unroll completely up to a fixed iteration limit, and `return` ends
// the lowering of everything after it.
#pragma once

#include "image/compiler/lowering/context.h"

// Times a loop body may be lowered.
constexpr int GSL_BC_LOOP_LIMIT = 256;

void gsl_bc_stmt(gsl_bc_struct *bc, gsl_stmt_struct *stmt);
