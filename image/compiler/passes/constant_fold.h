// Compile-time evaluation of instructions whose operands are constants,
// with the arithmetic the back ends use (single precision, with the stated
// operations in double precision).
#pragma once

#include <cstdint>

#include "image/compiler/ir/insn.h"

// The four components of a constant operand: a float (replicated), a float4,
// a scalar or swizzle of a constant, or a negation of one. False for any
// other value.
bool prepare_float4(const sl_value_struct *value, float out[4]);
// The value of a constant scalar operand: a float, a scalar of a constant
// vector, or a negation of one.
bool prepare_float(const sl_value_struct *value, float *out);
// The four component words of a float (replicated) or a float4; false for
// any other value.
bool extract_vec(const sl_value_struct *value, uint32_t out[4]);
// The same as floats.
bool extract_vec(const sl_value_struct *value, float out[4]);

// Folds the instruction into MOV of a constant when its opcode is below SEL
// and every operand it needs is constant; otherwise leaves it alone. KIL,
// SWZ and the texture reads are never folded.
void sl_insn_reduce_constant(sl_insn_struct *insn);
