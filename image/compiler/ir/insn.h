// Instructions of the intermediate code. An instruction holds one counted
// reference to each of its values; the used sources come first and the first
// empty source slot ends the list.
#pragma once

#include <cstdint>

#include "image/compiler/ir/opcode.h"
#include "image/compiler/ir/value.h"

struct x_list_struct;

struct sl_insn_struct {
  uint32_t opcode;
  sl_value_struct *dest;
  sl_value_struct *src[3];
  // MASK, SPLAT, LOCAL, ATTR, RESULT, CTS, CTF, SLDOI, SLWI, SRWI, SPILL and
  // UNSPILL use the first byte as an integer operand; SWZ and SWZ_SAT use all
  // four as component selectors (low three bits 0..3 for x, y, z, w, 4 for the
  // constant 0, 5 for the constant 1; bit 3 negates); TEX_T uses three.
  uint8_t imm[4];
};

static_assert(sizeof(sl_insn_struct) == 48, "instructions are 48-byte blocks");

// Selector bytes of SWZ.
constexpr uint8_t SL_SWZ_ZERO = 4;
constexpr uint8_t SL_SWZ_ONE = 5;
constexpr uint8_t SL_SWZ_NEGATE = 8;

sl_insn_struct *sl_insn_new(uint32_t opcode);
sl_insn_struct *sl_insn_copy(const sl_insn_struct *i);
void sl_insn_free(sl_insn_struct *i);
// sl_insn_free as a list callback.
void free_insn(void *insn, void *context);
void sl_insn_set_nop(sl_insn_struct *i);
// The number of used sources (up to the first empty slot).
int sl_insn_source_count(const sl_insn_struct *i);

// Lists of instructions (x_list cells whose data are instructions).
x_list_struct *sl_insn_list_copy(x_list_struct *list);
void sl_insn_list_free(x_list_struct *list);

// Opcode classes of an instruction.
bool sl_insn_tex_insn_p(const sl_insn_struct *i);
bool sl_insn_scalar_insn_p(const sl_insn_struct *i);
bool sl_insn_splats_output_p(const sl_insn_struct *i);
bool sl_insn_vector_insn_p(const sl_insn_struct *i);
bool sl_insn_saturated_p(const sl_insn_struct *i);
bool sl_insn_commutative_p(const sl_insn_struct *i);

// True when a's destination names a register that one of b's sources names.
bool sl_insn_dependent_p(const sl_insn_struct *a, const sl_insn_struct *b);
// False when both write the same register index (two non-register
// destinations count as equal); else true when neither depends on the other.
bool sl_insn_swappable_p(const sl_insn_struct *a, const sl_insn_struct *b);
