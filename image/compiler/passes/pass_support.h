// Helpers shared by the optimisation passes: the instruction list as an
// array while a pass works on it, operand replacement, destination masks and
// new registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/compiler/ir/program.h"

using sl_insn_vector = std::vector<sl_insn_struct *>;

// The program's instructions in execution order.
sl_insn_vector sl_pass_load(const sl_program_struct *program);
// Makes insns the program's instruction list, reusing the list's cells.
// Instructions that are no longer in insns are not freed here.
void sl_pass_store(sl_program_struct *program, const sl_insn_vector &insns);

// Replaces the value in an operand slot: takes over the reference of value
// and releases the old one.
void sl_pass_set(sl_value_struct **slot, sl_value_struct *value);
// Rebuilds the value of an operand slot around a new base (the wrappers are
// kept); base is borrowed.
void sl_pass_rebase(sl_value_struct **slot, sl_value_struct *base);

// The components a destination writes: its mask for a mask value, else all
// four.
uint32_t sl_pass_write_mask(const sl_value_struct *dest);
inline bool sl_pass_plain_reg_p(const sl_value_struct *value) {
  return value && sl_value_kind_of(value) == SL_VALUE_REG;
}
// The register a value names (through its wrappers), or -1.
inline int32_t sl_pass_reg(const sl_value_struct *value) { return value ? sl_value_reg_index(value) : -1; }
// True when the destination is a plain register or a mask of one.
bool sl_pass_reg_dest_p(const sl_value_struct *dest);
// True when one of the instruction's sources names the register.
bool sl_pass_reads_reg(const sl_insn_struct *insn, int32_t reg);

// A register that no instruction uses yet, taken from the program's count.
sl_value_struct *sl_pass_new_reg(sl_program_struct *program);
// One more than the highest register number that the instructions name
// (at least the program's register count): the size of per-register tables.
int32_t sl_pass_reg_span(const sl_program_struct *program, const sl_insn_vector &insns);

// A new instruction with the operands given (references taken over).
sl_insn_struct *sl_pass_insn(uint32_t opcode, sl_value_struct *dest, sl_value_struct *a = nullptr,
                             sl_value_struct *b = nullptr, sl_value_struct *c = nullptr);
// Turns an instruction into another operation: the operands given replace
// the old ones (references taken over; missing ones are cleared) and the
// immediate bytes are zeroed.
void sl_pass_rewrite(sl_insn_struct *insn, uint32_t opcode, sl_value_struct *dest, sl_value_struct *a = nullptr,
                     sl_value_struct *b = nullptr, sl_value_struct *c = nullptr);
// A texture read whose texture operand is a texture value of a unit in the
// set.
bool sl_pass_reads_texunit(const sl_insn_struct *insn, uint32_t units);
// The saturating twin of a base opcode, or the opcode itself when it has none.
uint32_t sl_pass_saturated(uint32_t opcode);
// True when the opcode has a saturating twin.
bool sl_pass_has_twin_p(uint32_t opcode);

// The smallest alpha or base that divisions and square roots see when the
// program asks for the guard: 0.0001 with the large-guard option, else
// 0.000001.
float sl_pass_guard(const sl_program_struct *program);
// True when the value is a constant of the intermediate code (a float or a
// float4, not wrapped).
bool sl_pass_constant_p(const sl_value_struct *value);
// The value's mask wrapper with the components of mask kept (none when no
// component is left); value is borrowed.
sl_value_struct *sl_pass_masked(sl_value_struct *value, uint32_t mask);
// True when the destination writes the colour output (result.color).
bool sl_pass_writes_color_p(const sl_value_struct *dest);
