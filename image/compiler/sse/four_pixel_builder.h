// The state of one rewriting of a kernel program into the four-pixel form of
// the SSE code generator, and the helpers that emit its instructions.
//
// In that form one 4-float register holds one component (x, y, z or w) of
// four pixels, or, for per-pixel values (attribute reads, texels), the four
// channels of one pixel. Every register of the source program becomes four
// registers of the new program, one per component, made on first use.
//
// The builder owns every value it makes (registers, constants) and releases
// them when it ends; helpers hand out borrowed pointers that stay valid as
// long as the builder, and instructions take references of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "image/compiler/passes/pass_support.h"
#include "image/compiler/ir/program.h"

// Four component values; none where a component is missing.
using sl_comp4 = std::array<sl_value_struct *, 4>;

class sse_four_pixel_builder {
 public:
  // Rewrites into program (an empty program record the caller prepared),
  // reading the source's register count and version.
  sse_four_pixel_builder(const sl_program_struct *source, sl_program_struct *program);
  ~sse_four_pixel_builder();
  sse_four_pixel_builder(const sse_four_pixel_builder &) = delete;
  sse_four_pixel_builder &operator=(const sse_four_pixel_builder &) = delete;

  // ---- Values.
  sl_value_struct *keep(sl_value_struct *owned);  // takes over one reference
  sl_value_struct *new_reg();
  sl_value_struct *float_value(float f);
  sl_value_struct *float_bits(uint32_t pattern);  // the float with that bit pattern
  sl_value_struct *word4(uint32_t word);          // a uint4 of four equal words

  // ---- Emission. Instructions take their own references on the values.
  sl_insn_struct *emit_op(uint32_t opcode, sl_value_struct *dest, sl_value_struct *a = nullptr,
                          sl_value_struct *b = nullptr, sl_value_struct *c = nullptr);
  // An operation into a new register, which is returned.
  sl_value_struct *op(uint32_t opcode, sl_value_struct *a, sl_value_struct *b = nullptr);
  sl_value_struct *op_imm(uint32_t opcode, sl_value_struct *a, uint8_t imm);

  // ---- Component vectors.
  sl_value_struct *entry(int32_t reg, int component);  // component-table entry
  sl_comp4 emit_arg4(const sl_value_struct *operand);
  sl_comp4 prepare_result4(const sl_value_struct *dest);
  // A result component that is one of the operand's components gets a new
  // register, so that no operation overwrites one of its own inputs.
  void check_dest(sl_comp4 &result, const sl_comp4 &operand);
  // Four rows of four lanes into four columns (and back: it is its own
  // inverse); missing rows read as zero.
  sl_comp4 emit_transpose4(const sl_comp4 &rows);
  // Stores a result: columns (per_pixel false) or per-pixel rows.
  void emit_result4(bool saturate, const sl_value_struct *dest, bool per_pixel, sl_comp4 result);
  // The operation on component vectors (four_pixel_ops.cpp).
  void emit_insn4(uint32_t opcode, const sl_comp4 &result, const sl_comp4 &a, const sl_comp4 &b,
                  const sl_comp4 &c);

  // ---- Polynomial expansions (four_pixel_polynomials.cpp). The _n forms
  // emit each step for all n lanes before the next step, so that the n
  // computations interleave.
  void emit_ex2_n(sl_value_struct *const *dest, sl_value_struct *const *x, int n);
  void emit_lg2_n(sl_value_struct *const *dest, sl_value_struct *const *x, int n);
  void emit_range_reduce_pi_pi(sl_value_struct *dest, sl_value_struct *x);
  void emit_sin(sl_value_struct *dest, sl_value_struct *x);
  void emit_cos(sl_value_struct *dest, sl_value_struct *x);
  void emit_pow4(const sl_comp4 &result, const sl_comp4 &a, const sl_comp4 &b);

  // ---- End: constant loads, then the instruction list of the program.
  void load_constants();
  void finish();

  uint32_t version() const { return version_; }

 private:
  // What an output has received so far, so that a later write of some of
  // its channels keeps the others.
  struct output_state {
    sl_comp4 values{};
    bool per_pixel = false;
  };
  void store_output(const sl_value_struct *output, uint32_t mask, bool per_pixel, const sl_comp4 &result);
  void emit_results(const sl_value_struct *output, const sl_comp4 &rows);

  sl_program_struct *program_;
  uint32_t version_;
  sl_insn_vector insns_;
  std::vector<sl_value_struct *> owned_;
  // The component table: four entries per source register, on the stack
  // for up to 128 registers.
  static constexpr int32_t inline_rows = 128;
  int32_t table_rows_;
  sl_value_struct *inline_table_[inline_rows * 4] = {};
  std::vector<sl_value_struct *> heap_table_;
  sl_value_struct **table_;
  std::map<std::pair<uint32_t, int32_t>, output_state> outputs_;
};

// Bit patterns of the vector-machine constants.
constexpr uint32_t SSE_SIGN_BITS = 0x80000000u;
constexpr uint32_t SSE_ABS_BITS = 0x7fffffffu;
