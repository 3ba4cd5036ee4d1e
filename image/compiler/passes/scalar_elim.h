// Scalar elimination: component selections of registers known to hold one
// value in all four components are dropped.
#pragma once

#include "image/compiler/ir/value.h"
#include "image/compiler/ir/program.h"

// A new reference to the value without its component selection: a negation
// of the unswizzled base for a negation, the base of a scalar or swizzle,
// the value itself otherwise.
sl_value_struct *unswizzle(sl_value_struct *value);

// One forward walk. A register holds one value in all components after an
// unmasked write by an instruction that writes one value everywhere, or by
// a component-wise instruction whose sources are all single values; a
// selection of such a register is dropped except in the sources of scalar
// instructions, which need the selection.
void sl_program_scalar_elim(sl_program_struct *program);
