#include "image/compiler/assembly/arb_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/compiler/ir/program_limits.h"
#include "image/compiler/ir/target.h"
#include "tests/image/compiler/assembly/arb_test_programs.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/read_program.h"
#include "toolkit/stream.h"

namespace {

std::string assemble(const sl_program_struct *p, const int32_t *limits = nullptr, const char *notice = nullptr) {
  heap_text t(sl_program_assemble(p, limits, notice));
  return t.str();
}

// The early return is needed because EXPECT_NE does not stop the function, and a program that
// could not be read must not reach the writer.
std::string assemble_text(const std::string &text, const char *notice = nullptr) {
  std::string error;
  sl_program_struct *p = read_program(text, &error);
  EXPECT_NE(p, nullptr) << error;
  if (!p) return "";
  std::string out = assemble(p, nullptr, notice);
  sl_program_free(p);
  return out;
}

// Writes hand-made bindings and instructions with sl_program_assemble_1.
std::string assemble_1(const sl_program_struct *p, const sl_program_values &b) {
  x_stream_struct s;
  x_stream_init(&s);
  EXPECT_EQ(sl_program_assemble_1(&s, p, &b, nullptr, nullptr), 1);
  heap_text t(x_stream_finish(&s));
  return t.str();
}

// Operands are compared by content, because the two programs come from separate readings. Either
// both or neither of a pair may be null, and this is settled before comparing. The immediate bytes
// count only for the two SWZ forms, where they hold the selectors; for other opcodes a difference
// in them goes unnoticed.
bool same_insn(const sl_insn_struct *a, const sl_insn_struct *b) {
  if (a->opcode != b->opcode) return false;
  if ((a->dest == nullptr) != (b->dest == nullptr)) return false;
  if (a->dest && sl_value_compare(a->dest, b->dest) != 0) return false;
  for (int k = 0; k < 3; k++) {
    if ((a->src[k] == nullptr) != (b->src[k] == nullptr)) return false;
    if (a->src[k] && sl_value_compare(a->src[k], b->src[k]) != 0) return false;
  }
  return a->opcode != SL_OP_SWZ && a->opcode != SL_OP_SWZ_SAT ? true : memcmp(a->imm, b->imm, 4) == 0;
}

}  // namespace

// A program without instructions can be written, though the reader refuses such a text. The header
// follows from the target alone, and an unknown target gives a placeholder header rather than a
// failure.
TEST(CompilerArbWriter, EmptyProgram) {
  sl_program_struct *p = sl_program_new();
  p->target = SL_TARGET_ARBFP;
  EXPECT_EQ(assemble(p), "!!ARBfp1.0\n\n\nEND\n");
  p->target = 0x12345;
  EXPECT_EQ(assemble(p), "!!unknown\n\n\nEND\n");
  p->target = SL_TARGET_OPENCL_GPU;
  EXPECT_EQ(assemble(p), "!!OpenCL FP 1.0\n\n\nEND\n");
  sl_program_free(p);
}

// Parameters are numbered in order of first use: the local is p0, the constant p1 and the matrix
// row p2. A lone 0.5 is bound as {0.5, 0.0, 0.0, 0.0} and read as p1.x. Swizzles and masks stay
// with the operand, so the binding names the whole vector, and textures get no binding.
TEST(CompilerArbWriter, BindingsAndInstructions) {
  EXPECT_EQ(assemble_text("!!ARBfp1.0\nTEMP r0;\n"
                          "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                          "MAD_SAT result.color, r0, program.local[0], 0.5;\n"
                          "MUL result.color.w, r0.x, state.matrix.mvp.row[1].wzyx;\n"
                          "END\n"),
            "!!ARBfp1.0\n\n"
            "PARAM p0 = program.local[0];\n"
            "PARAM p1 = {0.5, 0.0, 0.0, 0.0};\n"
            "PARAM p2 = state.matrix.mvp.row[1];\n"
            "ATTRIB a0 = fragment.texcoord[0];\n"
            "OUTPUT o0 = result.color;\n"
            "TEMP r0;\n\n"
            "TEX r0, a0, texture[0], RECT;\n"
            "MAD_SAT o0, r0, p0, p1.x;\n"
            "MUL o0.w, r0.x, p2.wzyx;\n"
            "\nEND\n");
}

TEST(CompilerArbWriter, NoticeAndPositionInvariance) {
  EXPECT_EQ(assemble_text("!!ARBfp1.0\nOPTION ARB_position_invariant;\nMOV result.color, fragment.color;\nEND\n",
                          "2024 Someone"),
            "!!ARBfp1.0\n\n"
            "# Copyright 2024 Someone\n\n"
            "OPTION ARB_position_invariant;\n\n"
            "ATTRIB a0 = fragment.color.primary;\n"
            "OUTPUT o0 = result.color;\n\n"
            "MOV o0, a0;\n"
            "\nEND\n");
  // A line break in the notice cannot end the comment.
  std::string text = assemble_text("!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n", "one\nMOV o0, 1;");
  EXPECT_NE(text.find("# Copyright one\n# MOV o0, 1;\n\n"), std::string::npos) << text;
}

// NOP is left out of the output, so the number of instructions can shrink. The TEMP line lists all
// three registers of the program.
TEST(CompilerArbWriter, SwizzleSelectorsAndRegisters) {
  EXPECT_EQ(assemble_text("!!ARBfp1.0\nTEMP r0, r1, r2;\nSWZ r0, r1, x, -y, 0, -1;\nMOV r2, -r0;\nNOP;\n"
                          "KIL r2;\nEND\n"),
            "!!ARBfp1.0\n\nTEMP r0, r1, r2;\n\n"
            "SWZ r0, r1, x, -y, 0, -1;\n"
            "MOV r2, -r0;\n"
            "KIL r2;\n"
            "\nEND\n");
}

TEST(CompilerArbWriter, HandMadeBindings) {
  sl_program_struct *p = sl_program_new();
  p->target = SL_TARGET_ARBFP;
  // The flag says that operands already refer to bindings. Here those are the lists filled below,
  // which assemble_1 hands over directly instead of having them collected from the instructions.
  p->flags = SL_FLAG_NAMES_ALLOCATED;
  sl_program_values b{};
  // A register has no PARAM form but still takes number 0.
  b.params = x_list_append_(b.params, sl_value_new_reg(1), nullptr);
  // Infinity and NaN have no spelling in the program text and come out as 0.0.
  b.params = x_list_append_(b.params, sl_value_new_float4(INFINITY, 1, NAN, 2), nullptr);
  b.params = x_list_append_(b.params, sl_value_new_env(3), nullptr);
  b.params = x_list_append_(b.params, sl_value_new_uint4(1, 255, 16, 0), nullptr);
  b.attribs = x_list_append_(b.attribs, sl_value_new_texref(2, 5), nullptr);
  b.attribs = x_list_append_(b.attribs, sl_value_new_attrib(20), nullptr);

  sl_insn_struct *kil = sl_insn_new(SL_OP_KIL);
  // The slot number is a position in the attribute list, not an attribute number: slot 1 is the
  // second entry, written as a1.
  kil->src[0] = sl_value_new_numbered(SL_VALUE_ATTRIB_SLOT, 1);
  sl_insn_struct *swz = sl_insn_new(SL_OP_SWZ_SAT);
  swz->dest = sl_value_new_reg(0);
  swz->src[0] = sl_value_new_reg(1);
  // These cover the signed forms: 13 is 8 + 5, written -1; 12 is 8 + 4, written -0; and 8 is 8 +
  // 0, written -x. The plain 3 is w.
  const uint8_t sel[4] = {13, 3, 12, 8};
  memcpy(swz->imm, sel, 4);
  sl_insn_struct *splat = sl_insn_new(SL_OP_SPLAT);
  splat->dest = sl_value_new_numbered(SL_VALUE_VIRTREG, 7);
  splat->src[0] = sl_value_new_numbered(SL_VALUE_SEMANTIC, 2);
  splat->imm[0] = 3;
  sl_insn_struct *tex = sl_insn_new(SL_OP_TEX_T);
  tex->dest = sl_value_new_reg(2);
  tex->src[0] = sl_value_new_undef();
  tex->imm[0] = 1;
  tex->imm[1] = 2;
  tex->imm[2] = 4;
  for (sl_insn_struct *i : {kil, swz, splat, tex}) p->insns = x_list_append_(p->insns, i, nullptr);
  // The TEMP line is made from this count, not from the instructions, so 3 gives r0 to r2. The
  // virtual register v7 does not appear in it.
  p->reg_count = 3;

  EXPECT_EQ(assemble_1(p, b),
            "!!ARBfp1.0\n\n"
            "PARAM p1 = {0.0, 1.0, 0.0, 2.0};\n"
            "PARAM p2 = program.env[3];\n"
            "PARAM p3 = {0x1, 0xff, 0x10, 0x0};\n"
            "ATTRIB a0 = texref[2, 5];\n"
            "ATTRIB a1 = fragment.position;\n"
            "TEMP r0, r1, r2;\n\n"
            "KIL a1;\n"
            "SWZ_SAT r0, r1, -1, w, -0, -x;\n"
            "SPLAT v7, semantic[2], 3;\n"
            "TEX_T r2, undef, #1, 2, texture[4];\n"
            "\nEND\n");
  // The writer refuses a program whose names are already allocated.
  EXPECT_EQ(sl_program_assemble(p, nullptr, nullptr), nullptr);
  // The hand-made lists are not part of the program, so they are released by a call of their own.
  sl_program_values_free(&b);
  sl_program_free(p);
}

TEST(CompilerArbWriter, LimitsRefuse) {
  std::string error;
  sl_program_struct *p = read_program(
      "!!ARBfp1.0\nMAD result.color, fragment.texcoord[0], fragment.texcoord[1], program.local[0];\nEND\n", &error);
  ASSERT_NE(p, nullptr) << error;
  int32_t limits[SL_LIMIT_COUNT];
  // Starting with ample limits shows that the program can be written at all, so each refusal below
  // comes from the one limit lowered.
  for (int32_t &l : limits) l = 100;
  EXPECT_NE(assemble(p, limits), "<none>");
  limits[SL_LIMIT_ATTRIBS] = 1;
  EXPECT_EQ(assemble(p, limits), "<none>");
  // The limit goes back to the two attributes the program uses, which leaves its one parameter
  // against a limit of 0.
  limits[SL_LIMIT_ATTRIBS] = 2;
  limits[SL_LIMIT_PARAMS] = 0;
  EXPECT_EQ(assemble(p, limits), "<none>");
  limits[SL_LIMIT_PARAMS] = 1;
  limits[SL_LIMIT_INSNS] = 0;
  EXPECT_EQ(assemble(p, limits), "<none>");
  // The caller's program is untouched.
  EXPECT_EQ(p->flags & SL_FLAG_NAMES_ALLOCATED, 0);
  EXPECT_EQ(insn_at(p, 0)->src[0], sl_value_new_attrib(21));
  sl_program_free(p);
}

TEST(CompilerArbWriter, AssembledTextReadsBackToTheSameInstructions) {
  for (const char *text : arb_test_programs) {
    std::string error;
    sl_program_struct *p = read_program(text, &error);
    ASSERT_NE(p, nullptr) << error << "\n" << text;
    std::string out = assemble(p);
    sl_program_struct *back = read_program(out, &error);
    ASSERT_NE(back, nullptr) << error << "\n" << out;
    // The counts must agree before the loop, which takes the instruction at the same position from
    // both programs.
    ASSERT_EQ(insn_count(back), insn_count(p)) << out;
    for (int n = 0; n < insn_count(p); n++)
      EXPECT_TRUE(same_insn(insn_at(p, n), insn_at(back, n))) << "instruction " << n << " of\n" << out;
    EXPECT_EQ(back->target, p->target);
    EXPECT_EQ(back->flags & SL_FLAG_POSITION_INVARIANT, p->flags & SL_FLAG_POSITION_INVARIANT);
    sl_program_free(back);
    sl_program_free(p);
  }
}

// The writer names the bindings of instructions that borrow the program's
// values: the program keeps its operands and their counts, and a second
// writing gives the same text.
TEST(CompilerArbWriter, WritingLeavesTheProgramAsItWas) {
  std::string error;
  sl_program_struct *p = read_program(
      "!!ARBfp1.0\nTEMP r0, r1;\n"
      "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
      "MAD r1, r0, program.local[40], 0.5;\n"
      "MUL r1.xy, -r0.wzyx, {1, 2, 3, 4};\n"
      "ADD r1, r1, program.local[40].x;\n"
      "MAD_SAT result.color, r1, 0.25, 0.75;\n"
      "END\n",
      &error);
  ASSERT_NE(p, nullptr) << error;
  std::vector<const sl_value_struct *> operands;
  std::vector<uint32_t> counts;
  for (int n = 0; n < insn_count(p); n++) {
    const sl_insn_struct *i = insn_at(p, n);
    for (const sl_value_struct *v : {i->dest, i->src[0], i->src[1], i->src[2]}) {
      operands.push_back(v);
      // Null and static operands have no count to follow. The 0 stored for them only keeps both
      // lists in step.
      counts.push_back(v && !sl_value_static_p(v) ? value_count(v) : 0);
    }
  }
  const uint8_t flags = p->flags;
  const std::string first = assemble(p);
  EXPECT_NE(first.find("PARAM p0 = program.local[40];\n"), std::string::npos) << first;
  // The second writing would be refused if the first had left the names-allocated flag on the
  // program.
  EXPECT_EQ(assemble(p), first);
  EXPECT_EQ(p->flags, flags);
  size_t k = 0;
  for (int n = 0; n < insn_count(p); n++) {
    const sl_insn_struct *i = insn_at(p, n);
    for (const sl_value_struct *v : {i->dest, i->src[0], i->src[1], i->src[2]}) {
      // The address is compared, so even an equal value put in the operand's place would fail.
      EXPECT_EQ(v, operands[k]) << "operand " << k;
      if (v && !sl_value_static_p(v)) {
        EXPECT_EQ(value_count(v), counts[k]) << "operand " << k;
      }
      // The index advances for null and static operands too, because the first loop stored an
      // entry for each of them.
      k++;
    }
  }
  sl_program_free(p);
}

// A long register list comes out whole, in order.
TEST(CompilerArbWriter, ManyTemporaries) {
  sl_program_struct *p = sl_program_new();
  p->target = SL_TARGET_ARBFP;
  // No instruction uses a register, so the whole list, r0 to r1233, comes from the count alone.
  p->reg_count = 1234;
  std::string temps = "TEMP r0";
  for (int r = 1; r < 1234; r++) temps += ", r" + std::to_string(r);
  EXPECT_EQ(assemble(p), "!!ARBfp1.0\n\n" + temps + ";\n\n\nEND\n");
  sl_program_free(p);
}
