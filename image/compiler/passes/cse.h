// Common-subexpression elimination with copy propagation and constant
// folding, in one forward walk.
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

struct x_hash_table_struct;
struct x_pool_struct;

// Full mode: copies are propagated into operands, instructions with only
// constant operands are folded, and an instruction that recomputes a value
// still held in a register (computed or reused fewer than 64 instructions
// before) becomes a move from that register.
void sl_cse_optimize(sl_program_struct *program);
// With copy_only set only copy propagation runs.
void _sl_cse_optimize(sl_program_struct *program, bool copy_only);

// Hash and equality (0 when equal) of instructions by opcode, immediate
// bytes and sources; destinations do not count.
uint64_t hash_insns(const void *insn);
int compare_insns(const void *a, const void *b);

// The list stored under key gains item at its front unless it holds it
// already; delq removes item from it.
void hash_list_cons(x_pool_struct *pool, x_hash_table_struct *table, const void *key, void *item);
void hash_list_delq(x_pool_struct *pool, x_hash_table_struct *table, const void *key, void *item);
