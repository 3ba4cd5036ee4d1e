// The code-generation context of the kernel-language compiler and the
// records every lowering step shares: variable bindings, assignment targets
// and the per-register facts.
//
// Code generation evaluates all control flow of a kernel at compile time:
// conditions fold to constants, loops unroll, calls expand in place, and the
// result is one straight-line list of intermediate-code instructions.
#pragma once

#include <cstdint>

#include "image/compiler/ir/insn.h"
#include "image/compiler/language/parser.h"
#include "image/compiler/language/type_word.h"
#include "image/compiler/ir/value.h"

struct x_bit_vector_struct;
struct x_list_struct;

// A variable in scope: its declaration and the value it holds now.
struct gsl_bc_binding_struct {
  gsl_bc_binding_struct *next;  // the next older binding
  gsl_decl_struct *decl;
  sl_value_struct *value;  // one reference
  uint32_t word;           // bit 0: shared; bits 1..31: uses since binding
  uint32_t seq;            // order of binding: a newer binding has a greater one
  gsl_bc_binding_struct *older_same;  // the next older binding of the same declaration
};

constexpr uint32_t GSL_BC_SHARED = 1;
constexpr uint32_t GSL_BC_USE = 2;

// The left side of an assignment: a binding and up to four component
// selectors (-1 ends the list). A fresh target names the whole variable.
struct gsl_bc_lvalue_struct {
  gsl_bc_binding_struct *binding;
  int8_t sel[4];
};

inline gsl_bc_lvalue_struct gsl_bc_lvalue_fresh() { return {nullptr, {0, 1, 2, 3}}; }

// Facts known about a temporary register.
constexpr uint16_t GSL_BC_FACT_INTEGER = 1;
constexpr uint16_t GSL_BC_FACT_BOOL = 2;
constexpr uint16_t GSL_BC_FACT_SAMPLER_COORD = 4;
constexpr uint16_t GSL_BC_FACT_SCALAR = 8;

struct gsl_bc_reg_fact_struct {
  uint16_t facts;
  uint8_t unit;  // texture unit of the sampler-coordinate fact
};

// Flags passed down with every expression.
constexpr uint32_t GSL_BC_EXACT_BOOLEANS = 1;

// Base types of the kernel language (the scalar type numbers).
constexpr uint32_t GSL_BC_BASE_NONE = 0;
constexpr uint32_t GSL_BC_BASE_FLOAT = 4;
constexpr uint32_t GSL_BC_BASE_BOOL = 8;
constexpr uint32_t GSL_BC_BASE_INT = 12;

// Limits that keep hostile source from hanging the compiler or exhausting
// memory: calls nest at most this deep, and one kernel may take at most
// this many instructions and lowering steps (expressions and statements).
constexpr uint32_t GSL_BC_MAX_CALL_DEPTH = 64;
constexpr uint32_t GSL_BC_MAX_INSTRUCTIONS = 1u << 16;
constexpr uint32_t GSL_BC_MAX_STEPS = 1u << 21;

struct gsl_bc_struct {
  gsl_parser_struct *parser;
  uint32_t target;
  x_list_struct *insns;  // newest first
  int32_t next_reg;
  x_bit_vector_struct *locals_used;
  uint32_t next_local;
  x_list_struct *sampler_transforms;  // gsl_bc_unit_local *
  x_list_struct *sampler_extents;     // gsl_bc_unit_local *
  uint32_t units_read;
  uint32_t units_read_elsewhere;
  uint8_t dest_coord_read;
  gsl_bc_binding_struct *bindings;
  gsl_bc_binding_struct *free_bindings;
  gsl_bc_binding_struct *conditional_mark;
  // The newest binding of each declaration, so that a name is found without
  // a walk of every binding; none when it could not be kept (then the walk
  // is taken). Bindings of a call's caller have a seq up to frame_seq.
  struct x_hash_table_struct *binding_index;
  uint32_t binding_seq;
  uint32_t frame_seq;
  sl_value_struct *return_value;
  uint32_t facts_capacity;
  gsl_bc_reg_fact_struct *facts;
  // Beyond the record: the guards against runaway expansion.
  uint32_t insn_count;
  uint32_t steps;
  uint32_t call_depth;
  bool over_budget;  // reported once; everything after it lowers to nothing
};

// A sampler transform or extent record: a texture unit and its first local.
struct gsl_bc_unit_local {
  uint32_t unit;
  uint32_t local;
};

// Counts one lowering step; false (after one error) once the budget is
// spent, and then the caller lowers nothing more.
bool gsl_bc_step(gsl_bc_struct *bc, const void *node);

// A new temporary register.
sl_value_struct *gsl_bc_new_reg(gsl_bc_struct *bc);
