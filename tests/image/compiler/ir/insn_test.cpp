/*
 * Checks the opcode tables and the instruction operations built on them: names and classes by
 * opcode, copying and clearing with reference counts, list copies, and the tests for dependence
 * and swapping. Instructions are put together by hand through make(), without reading a program,
 * and each test frees what it built.
 */
#include "image/compiler/ir/insn.h"

#include <gtest/gtest.h>

#include "tests/image/compiler/compiler_test_util.h"

TEST(CompilerOpcode, TableNumbersAndNames) {
  // The cases pin numbers as well as names, so inserting an opcode in the middle of the table
  // fails here. 110 is the last number with a name; 111 and 5000 must give "unknown" and not read
  // past the table.
  struct {
    uint32_t op;
    const char *name;
  } cases[] = {{0, "NOP"},     {1, "MASK"},    {4, "ADD"},     {10, "DP3"},    {24, "KIL"},
               {57, "SWZ"},    {58, "SWZ_SAT"}, {59, "TEX"},   {73, "DP2H"},   {88, "RESULT"},
               {103, "TEX_T"}, {107, "MAX_"},  {110, "WRITE_T"}, {111, "unknown"}, {5000, "unknown"}};
  for (auto &c : cases) EXPECT_STREQ(sl_insn_type_name(c.op), c.name) << c.op;
}

TEST(CompilerOpcode, Classes) {
  int saturated = 0;
  for (uint32_t op = 0; op < SL_OPCODE_COUNT; op++)
    if (sl_opcode_saturated_p(op)) {
      saturated++;
      // A saturated opcode directly follows its plain form, as SWZ_SAT at 58 follows SWZ at 57.
      EXPECT_EQ(sl_opcode_unsaturated(op), op - 1);
    }
  EXPECT_EQ(saturated, 35);
  EXPECT_FALSE(sl_opcode_saturated_p(SL_OP_KIL));
  EXPECT_TRUE(sl_opcode_saturated_p(SL_OP_DP2_SAT));

  EXPECT_TRUE(sl_opcode_tex_p(SL_OP_TXP_SAT));
  EXPECT_TRUE(sl_opcode_tex_p(SL_OP_TEX_T));
  EXPECT_FALSE(sl_opcode_tex_p(SL_OP_READ_T));
  EXPECT_TRUE(sl_opcode_scalar_p(SL_OP_RSQ_SAT));
  EXPECT_FALSE(sl_opcode_scalar_p(SL_OP_DP3));
  EXPECT_TRUE(sl_opcode_splats_output_p(SL_OP_DP2H));
  EXPECT_TRUE(sl_opcode_splats_output_p(SL_OP_LOG_SAT));
  EXPECT_FALSE(sl_opcode_splats_output_p(SL_OP_EX2));
  EXPECT_FALSE(sl_opcode_splats_output_p(SL_OP_RCP));
  EXPECT_TRUE(sl_opcode_vector_p(SL_OP_SUB_SAT));
  EXPECT_TRUE(sl_opcode_vector_p(SL_OP_SRWI));
  EXPECT_FALSE(sl_opcode_vector_p(SL_OP_DP4));
  EXPECT_TRUE(sl_opcode_commutative_p(SL_OP_MUL_SAT));
  EXPECT_TRUE(sl_opcode_commutative_p(SL_OP_OR));
  EXPECT_FALSE(sl_opcode_commutative_p(SL_OP_SUB));
  // A number beyond the table belongs to no class and must give false.
  EXPECT_FALSE(sl_opcode_commutative_p(5000));
}

namespace {
// Takes over the references it is given. A caller that wants to keep using a value passes
// sl_value_ref of it, as the copy test does with big.
sl_insn_struct *make(uint32_t op, sl_value_struct *dest, sl_value_struct *a = nullptr,
                     sl_value_struct *b = nullptr) {
  sl_insn_struct *i = sl_insn_new(op);
  i->dest = dest;
  i->src[0] = a;
  i->src[1] = b;
  return i;
}
}  // namespace

TEST(CompilerInsn, CopyHoldsNewReferences) {
  sl_value_struct *big = sl_value_new_reg(200);
  sl_value_struct *m = sl_value_new_mask(big, 3);
  sl_insn_struct *i = make(SL_OP_MASK, m, sl_value_ref(big), sl_value_new_float(0.5f));
  i->imm[0] = 9;
  sl_insn_struct *c = sl_insn_copy(i);
  EXPECT_EQ(c->opcode, SL_OP_MASK);
  EXPECT_EQ(c->dest, m);
  EXPECT_EQ(c->src[0], big);
  EXPECT_EQ(c->imm[0], 9);
  // One reference belongs to i and one to the copy. Clearing the copy to NOP drops its share, so
  // the count falls back to 1 below.
  EXPECT_EQ(value_count(m), 2u);
  EXPECT_EQ(sl_insn_source_count(c), 2);
  sl_insn_set_nop(c);
  EXPECT_EQ(c->opcode, SL_OP_NOP);
  EXPECT_EQ(c->dest, nullptr);
  EXPECT_EQ(c->imm[0], 0);
  EXPECT_EQ(value_count(m), 1u);
  sl_insn_free(c);
  sl_insn_free(i);
  // The mask held a reference to big of its own, which went when its last user was freed. What
  // remains is the reference this test took at the start.
  EXPECT_EQ(value_count(big), 1u);
  sl_value_unref(big);
}

TEST(CompilerInsn, ListCopyKeepsOrder) {
  x_list_struct *list = nullptr;
  for (uint32_t op : {SL_OP_ADD, SL_OP_MUL, SL_OP_MOV})
    list = x_list_append_(list, make(op, sl_value_new_reg(0)), nullptr);
  x_list_struct *copy = sl_insn_list_copy(list);
  ASSERT_EQ(x_list_length(copy), 3);
  EXPECT_EQ(static_cast<sl_insn_struct *>(x_list_nth(copy, 0))->opcode, SL_OP_ADD);
  EXPECT_EQ(static_cast<sl_insn_struct *>(x_list_nth(copy, 2))->opcode, SL_OP_MOV);
  // The copied list holds new instructions, not the same pointers, so both lists are freed in
  // full.
  EXPECT_NE(x_list_nth(copy, 0), x_list_nth(list, 0));
  sl_insn_list_free(copy);
  sl_insn_list_free(list);
}

TEST(CompilerInsn, DependenceAndSwapping) {
  sl_value_struct *r1 = sl_value_new_reg(1), *r2 = sl_value_new_reg(2), *r3 = sl_value_new_reg(3);
  // a writes r1.xy; b reads r1.x; c reads r2; d writes r3.
  sl_insn_struct *a = make(SL_OP_MOV, sl_value_new_mask(r1, 3), r2);
  sl_insn_struct *b = make(SL_OP_ADD, r3, sl_value_new_scalar(r1, 0), r2);
  sl_insn_struct *c = make(SL_OP_MOV, sl_value_new_reg(4), r2);
  // The order of arguments matters: b reads r1.x, which a writes, so b depends on a. The other way
  // round, b writes r3 and a reads only r2. Swapping is refused in both orders, while a and c
  // merely share a read of r2 and may swap.
  EXPECT_TRUE(sl_insn_dependent_p(a, b));
  EXPECT_FALSE(sl_insn_dependent_p(b, a));
  EXPECT_FALSE(sl_insn_swappable_p(a, b));
  EXPECT_FALSE(sl_insn_swappable_p(b, a));
  EXPECT_TRUE(sl_insn_swappable_p(a, c));
  // Two instructions that both write outputs never swap.
  sl_insn_struct *o1 = make(SL_OP_MOV, sl_value_new_output(1), r2);
  sl_insn_struct *o2 = make(SL_OP_MOV, sl_value_new_output(2), r3);
  // The outputs differ and neither instruction reads the other's result, so dependence alone would
  // allow this swap.
  EXPECT_FALSE(sl_insn_swappable_p(o1, o2));
  EXPECT_FALSE(sl_insn_dependent_p(o1, o2));
  for (sl_insn_struct *i : {a, b, c, o1, o2}) sl_insn_free(i);
}
