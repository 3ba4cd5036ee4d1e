// The peephole optimiser: local rewrites over a window of three consecutive
// instructions, repeated until nothing changes, then the lowering of the
// pseudo-operations and of the opcodes the target family lacks.
#pragma once

#include "image/compiler/ir/program.h"

struct x_list_struct;

// Rewrites in place: sweeps of the rules until a sweep changes nothing,
// then dead-code elimination; again while that removes anything; then the
// target lowering (sl_program_lower_target).
void sl_peephole_optimize(sl_program_struct *program);

// True when value names a register that no instruction of insns reads
// before one writes it whole (a masked write does not end the walk); the
// end of the list counts as dead.
bool register_dead_p(const sl_value_struct *value, x_list_struct *insns);
// True when c is a float equal to f, or a float4 whose components that the
// destination writes all equal f.
bool compare_masked(const sl_value_struct *dest, const sl_value_struct *c, float f);
