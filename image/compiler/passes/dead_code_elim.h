// Dead-code elimination over register liveness.
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

// The components of an operand that an instruction reads: the component of
// a scalar, the selected components of a swizzle, the mask of a mask, the
// mask of a negation's base, all four for anything else.
uint32_t value_mask(const sl_value_struct *value);

// Removes NOPs and every register write whose components nothing later
// reads (no register is live after the program; results leave through
// outputs). True when it removed anything.
bool sl_program_dead_code_elim(sl_program_struct *program);
