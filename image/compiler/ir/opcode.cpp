/*
 * Turns the opcode list into a table of names and, at compile time, a table of class bits. The
 * names come from the same list as the enum, so an opcode's number indexes both tables. Classes
 * are marked from explicit lists, except the saturating one, which is read off the names.
 */
#include "image/compiler/ir/opcode.h"

#include <initializer_list>

namespace {

constexpr const char *opcode_names[SL_OPCODE_COUNT] = {
#define SL_OPCODE(name) #name,
#include "image/compiler/ir/opcode_list.inc"
#undef SL_OPCODE
};

constexpr sl_opcode_class_table build_classes() {
  sl_opcode_class_table t{};
  // Adds a class bit to the listed opcodes and, when with_sat is set, to the opcode after each,
  // where its saturating twin stands. Bits accumulate over the calls: DP3 is listed as splatting
  // and commutative and ends with 4 + 32 = 36.
  auto mark = [&t](uint8_t cls, std::initializer_list<uint32_t> ops, bool with_sat) {
    for (uint32_t op : ops) {
      t.bits[op] |= cls;
      if (with_sat) t.bits[op + 1] |= cls;
    }
  };
  mark(SL_OPCODE_CLASS_TEX, {SL_OP_TEX, SL_OP_TXB, SL_OP_TXP}, true);
  mark(SL_OPCODE_CLASS_TEX, {SL_OP_TEX_T}, false);
  mark(SL_OPCODE_CLASS_SCALAR, {SL_OP_COS, SL_OP_EX2, SL_OP_LG2, SL_OP_POW, SL_OP_RCP, SL_OP_RSQ, SL_OP_SIN,
                                SL_OP_SCS, SL_OP_EXP, SL_OP_LOG},
       true);
  mark(SL_OPCODE_CLASS_SPLATS, {SL_OP_COS, SL_OP_DP3, SL_OP_DP4, SL_OP_DPH, SL_OP_LG2, SL_OP_SIN, SL_OP_EXP,
                                SL_OP_LOG, SL_OP_DP2},
       true);
  mark(SL_OPCODE_CLASS_SPLATS, {SL_OP_DP2H}, false);
  mark(SL_OPCODE_CLASS_VECTOR, {SL_OP_ABS, SL_OP_ADD, SL_OP_CMP, SL_OP_FLR, SL_OP_FRC, SL_OP_LRP, SL_OP_MAX,
                                SL_OP_MIN, SL_OP_MOV, SL_OP_MUL, SL_OP_SGE, SL_OP_SLT, SL_OP_SUB},
       true);
  mark(SL_OPCODE_CLASS_VECTOR, {SL_OP_SEL, SL_OP_CMPGT, SL_OP_CMPGE, SL_OP_AND, SL_OP_ANDC, SL_OP_OR, SL_OP_SLW,
                                SL_OP_XOR, SL_OP_NOR, SL_OP_CMPEQ, SL_OP_NMSUB, SL_OP_SRW, SL_OP_CTS, SL_OP_CTF,
                                SL_OP_MRGH, SL_OP_MRGL, SL_OP_SLDOI, SL_OP_SLWI, SL_OP_SRWI},
       false);
  mark(SL_OPCODE_CLASS_COMMUTATIVE, {SL_OP_ADD, SL_OP_DP3, SL_OP_DP4, SL_OP_MAX, SL_OP_MIN, SL_OP_MUL, SL_OP_DP2},
       true);
  mark(SL_OPCODE_CLASS_COMMUTATIVE, {SL_OP_AND, SL_OP_OR}, false);
  mark(SL_OPCODE_CLASS_IMMEDIATE, {SL_OP_MASK, SL_OP_SPLAT, SL_OP_LOCAL, SL_OP_ATTR, SL_OP_RESULT, SL_OP_CTS,
                                   SL_OP_CTF, SL_OP_SLDOI, SL_OP_SLWI, SL_OP_SRWI, SL_OP_SPILL, SL_OP_UNSPILL},
       false);
  // The saturating twins: every opcode from ABS_SAT to DP2_SAT whose name
  // ends in _SAT.
  for (uint32_t op = SL_OP_ABS_SAT; op <= SL_OP_DP2_SAT; op++) {
    const char *n = opcode_names[op];
    int len = 0;
    while (n[len]) len++;
    // The length test keeps n[len - 4] inside the name. ADD_SAT has length 7, so positions 3 to 6
    // are compared. sl_opcode_unsaturated relies on this bit to step back to the base opcode.
    if (len > 4 && n[len - 4] == '_' && n[len - 3] == 'S' && n[len - 2] == 'A' && n[len - 1] == 'T')
      t.bits[op] |= SL_OPCODE_CLASS_SATURATED;
  }
  return t;
}

}  // namespace

// constinit demands that the table is built at compile time, so it is ready before any run-time
// static initialiser reads it.
constinit const sl_opcode_class_table sl_opcode_classes = build_classes();

const char *sl_insn_type_name(uint32_t opcode) {
  return opcode < SL_OPCODE_COUNT ? opcode_names[opcode] : "unknown";
}


