// The opcode table of the intermediate code: the ARB fragment-program
// instruction set with its saturating twins, widened by vector-processor
// operations, pseudo-operations that the optimiser lowers and the operations
// of the four-pixel transposed forms. The number of an opcode is its position
// in the table; each _SAT opcode directly follows its base opcode.
#pragma once

#include <cstdint>

enum sl_opcode : uint32_t {
#define SL_OPCODE(name) SL_OP_##name,
#include "image/compiler/ir/opcode_list.inc"
#undef SL_OPCODE
  SL_OPCODE_COUNT
};

static_assert(SL_OPCODE_COUNT == 111, "the opcode table has 111 entries");
static_assert(SL_OP_RESULT == 88 && SL_OP_TEX_T == 103 && SL_OP_MAX_ == 107, "opcode numbers");

// The opcode's name, "unknown" from 111 on.
const char *sl_insn_type_name(uint32_t opcode);

// Opcode classes: a bit per class for each opcode, in a table made at
// compile time, so that the tests below are a load.
enum : uint8_t {
  SL_OPCODE_CLASS_TEX = 1,
  SL_OPCODE_CLASS_SCALAR = 2,
  SL_OPCODE_CLASS_SPLATS = 4,
  SL_OPCODE_CLASS_VECTOR = 8,
  SL_OPCODE_CLASS_SATURATED = 16,
  SL_OPCODE_CLASS_COMMUTATIVE = 32,
  SL_OPCODE_CLASS_IMMEDIATE = 64,
};
struct sl_opcode_class_table {
  uint8_t bits[SL_OPCODE_COUNT];
};
extern const sl_opcode_class_table sl_opcode_classes;

inline bool sl_opcode_class_p(uint32_t opcode, uint8_t cls) {
  return opcode < SL_OPCODE_COUNT && (sl_opcode_classes.bits[opcode] & cls) != 0;
}
inline bool sl_opcode_tex_p(uint32_t opcode) { return sl_opcode_class_p(opcode, SL_OPCODE_CLASS_TEX); }
inline bool sl_opcode_scalar_p(uint32_t opcode) { return sl_opcode_class_p(opcode, SL_OPCODE_CLASS_SCALAR); }
inline bool sl_opcode_splats_output_p(uint32_t opcode) { return sl_opcode_class_p(opcode, SL_OPCODE_CLASS_SPLATS); }
inline bool sl_opcode_vector_p(uint32_t opcode) { return sl_opcode_class_p(opcode, SL_OPCODE_CLASS_VECTOR); }
inline bool sl_opcode_saturated_p(uint32_t opcode) { return sl_opcode_class_p(opcode, SL_OPCODE_CLASS_SATURATED); }
inline bool sl_opcode_commutative_p(uint32_t opcode) {
  return sl_opcode_class_p(opcode, SL_OPCODE_CLASS_COMMUTATIVE);
}
// The opcode without saturation (the opcode itself when it has no twin).
inline uint32_t sl_opcode_unsaturated(uint32_t opcode) {
  return sl_opcode_saturated_p(opcode) ? opcode - 1 : opcode;
}
// Opcodes whose first immediate byte is an integer operand.
inline bool sl_opcode_has_immediate_p(uint32_t opcode) {
  return sl_opcode_class_p(opcode, SL_OPCODE_CLASS_IMMEDIATE);
}
