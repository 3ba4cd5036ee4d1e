// Register coalescing: a move between two registers is removed by giving
// both registers one name, when that is safe.
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

struct x_list_struct;

// True when renaming a to b in the instructions of list is safe in this
// direction: after the first instruction that writes b (in whole or in
// part), a is neither read nor partly written before it is wholly written
// again.
bool check_coalesce_constraint(x_list_struct *list, int32_t a, int32_t b);

// For each MOV d, s between plain registers whose rename is safe both ways,
// later reads of d (up to d's next full write) read s and the move goes.
void sl_coalesce_registers(sl_program_struct *program);
