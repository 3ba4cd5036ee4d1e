// Depth reordering: the program is rebuilt as a depth-first walk of its
// dependences, which keeps few values alive at once.
#pragma once

#include <cstdint>
#include <vector>

#include "image/compiler/passes/pass_support.h"
#include "image/compiler/ir/program.h"

struct x_list_struct;

// Converts to single-assignment form, emits every instruction that writes
// something other than a register (outputs, locals; KIL, which writes
// nothing) and the last instruction, in program order, each after the
// writers of its sources, deeper ones first; converts back. Instructions
// that none of these depend on are dropped.
void sl_program_reorder(sl_program_struct *program);

// Emits insn after the writers it depends on that were not emitted yet
// (deeper first, equal depths in operand order), appending to out.
// writers holds the writing instruction of each register, depths its depth,
// emitted whether its writer was emitted.
void reorder_insns(sl_insn_vector &out, sl_insn_struct *insn, const std::vector<uint16_t> &depths,
                   const std::vector<sl_insn_struct *> &writers, std::vector<bool> &emitted);
