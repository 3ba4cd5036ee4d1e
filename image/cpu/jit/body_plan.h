#ifndef HELVIN_IMAGE_CPU_JIT_BODY_PLAN_H
#define HELVIN_IMAGE_CPU_JIT_BODY_PLAN_H

// What the emitter does with the loads of the loop body (CONST, LOCAL and
// the SPLAT of a kernel argument), decided once over the allocated
// four-pixel program before any code is written.
//
// Kernel arguments and constants do not change within a render call, so
// the body need not rebuild them every four pixels:
// - a SPLAT of a register that holds a kernel argument (from its LOCAL)
//   reads the argument's lane from the splat block instead, where the
//   render call has written each lane of each argument as four copies
//   before the loop;
// - a load whose value is read by exactly one later instruction, in a
//   source position that takes memory, is left out and that instruction
//   reads the memory itself (a commutative operation takes it in either
//   position);
// - a load whose value is never read is left out;
// - in the wide form, whose operations take three operands, a move into a
//   register that the next operation then combines in place is left out
//   and that operation reads the moved register instead.
// Every instruction computes what it computed before from the same values,
// so the results keep their bits.

#include <cstdint>
#include <vector>

#include "image/compiler/ir/insn.h"
#include "image/cpu/jit/code_stream.h"

struct fe_jit_program;

struct fe_jit_body_step {
  bool skip = false;      // the instruction writes no code
  int8_t folded = -1;     // the source position read from `memory`, or -1
  bool from_memory = false;  // a load (or argument splat) that reads `memory`
  int8_t first = -1;      // the register read as the first operand instead, or -1
  fe_jit::Operand memory{};
};

// The memory operand of a constant-list slot: the constant block, or the
// kernel argument's 16 bytes in the scratch block; false for a slot out of
// range.
bool fe_jit_slot_operand(const fe_jit_program *program, const sl_value_struct *slot, fe_jit::Operand *out);

// One step per instruction of the body.
std::vector<fe_jit_body_step> fe_jit_plan_body(const fe_jit_program *program,
                                               const std::vector<const sl_insn_struct *> &insns);

#endif
