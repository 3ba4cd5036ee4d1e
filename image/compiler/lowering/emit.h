// Instruction emission and what is known about values: the emitters every
// lowering appends through, the per-register facts (scalar, integer,
// boolean, sampler coordinate), conversions between the base types, and the
// shared helpers for scalar instructions on vectors, dot products and the
// any/all reductions.
#pragma once

#include <cstdint>

#include "image/compiler/lowering/context.h"

// Emitters: the instruction takes its own reference to every value and goes
// to the head of the context's list. The instruction is returned so that a
// caller can set its immediate bytes.
sl_insn_struct *gsl_bc_emit(gsl_bc_struct *bc, uint32_t opcode, sl_value_struct *dest, int count,
                            sl_value_struct *const *sources);
sl_insn_struct *gsl_bc_emit1(gsl_bc_struct *bc, uint32_t opcode, sl_value_struct *dest, sl_value_struct *a);
sl_insn_struct *gsl_bc_emit2(gsl_bc_struct *bc, uint32_t opcode, sl_value_struct *dest, sl_value_struct *a,
                             sl_value_struct *b);
sl_insn_struct *gsl_bc_emit3(gsl_bc_struct *bc, uint32_t opcode, sl_value_struct *dest, sl_value_struct *a,
                             sl_value_struct *b, sl_value_struct *c);

// Register facts.
gsl_bc_reg_fact_struct *gsl_bc_reg_info(gsl_bc_struct *bc, int32_t reg, bool grow);
void gsl_bc_set_reg_flag(gsl_bc_struct *bc, int32_t reg, uint16_t bits, bool on);
// Sets bits on the register of a plain register value.
void gsl_bc_set_value_flag(gsl_bc_struct *bc, sl_value_struct *reg, uint16_t bits, bool on);

bool gsl_bc_value_is_scalar(gsl_bc_struct *bc, const sl_value_struct *v);
bool gsl_bc_value_is_bool(gsl_bc_struct *bc, const sl_value_struct *v);
bool gsl_bc_value_is_integer(gsl_bc_struct *bc, const sl_value_struct *v);
// Facts of a destination after a move from source.
void gsl_bc_note_mov(gsl_bc_struct *bc, sl_value_struct *dest, const sl_value_struct *source);
// MOV dest, source with the facts of a move.
void gsl_bc_emit_mov(gsl_bc_struct *bc, sl_value_struct *dest, sl_value_struct *source);

// Component helpers (new references).
sl_value_struct *gsl_bc_splat(gsl_bc_struct *bc, sl_value_struct *v, uint32_t component);
sl_value_struct *gsl_bc_swizzle(gsl_bc_struct *bc, sl_value_struct *v, uint32_t a, uint32_t b, uint32_t c,
                                uint32_t d);

// Conversion between base types (a new reference; may emit one instruction).
sl_value_struct *gsl_bc_coerce_value(gsl_bc_struct *bc, sl_value_struct *v, uint32_t from, uint32_t to);

// Component count and base type of a type word.
int gsl_type_n_components(gsl_parser_struct *parser, uint32_t type);
uint32_t gsl_type_base_type(gsl_parser_struct *parser, uint32_t type);

// A scalar instruction applied to the first n components.
void apply_scalar_op(gsl_bc_struct *bc, uint32_t opcode, int n, int argc, sl_value_struct *dest,
                     sl_value_struct *const *args);
void apply_scalar_op1(gsl_bc_struct *bc, uint32_t opcode, int n, sl_value_struct *dest, sl_value_struct *a);
// Dot product by the operand type.
void gsl_bc_emit_dot(gsl_bc_struct *bc, uint32_t type, sl_value_struct *dest, sl_value_struct *a,
                     sl_value_struct *b);
// Reduction into component x with MAX (any) or MIN (all).
void gsl_bc_emit_any_all(gsl_bc_struct *bc, sl_value_struct *dest, sl_value_struct *v, int n, uint32_t opcode);

// True for float and float4 constants.
inline bool gsl_bc_const_p(const sl_value_struct *v) {
  uint32_t k = sl_value_kind_of(v);
  return k == SL_VALUE_FLOAT || k == SL_VALUE_FLOAT4;
}
// Component i of a float or float4 constant.
inline float gsl_bc_const_component(const sl_value_struct *v, int i) {
  return sl_value_kind_of(v) == SL_VALUE_FLOAT ? v->f : v->f4[i & 3];
}
// A register, or a wrapper whose chain ends in one.
inline bool gsl_bc_reg_like_p(const sl_value_struct *v) { return sl_value_reg_index(v) >= 0; }
