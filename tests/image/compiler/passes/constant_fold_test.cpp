/*
 * Checks that instructions whose operands are all constants are replaced by a MOV of the computed
 * value, and that others stay as they are. The table runs whole programs through the folder, one
 * instruction at a time. The later tests call the operand readers directly on hand-built values
 * and feed the folder a NaN.
 */
#include "image/compiler/passes/constant_fold.h"

#include <bit>
#include <cmath>

#include "tests/image/compiler/passes/pass_test.h"

namespace {

// Folds each instruction in isolation: no result is carried into a later instruction, so a
// register operand stays a register even if a constant was just moved into it.
void fold_all(sl_program_struct *p) {
  for (x_list_struct *l = p->insns; l; l = l->next) sl_insn_reduce_constant(static_cast<sl_insn_struct *>(l->data));
}

// A scalar result is written as one number, standing for all four components. Some expected values
// by hand: LRP gives 0.25 * 4 + 0.75 * 8 = 7; DPH takes the first operand's w as 1, so 1 + 2 + 3 +
// 10 = 16; LIT raises 3 to the power 2 for its 9; and mask 5, binary 101, takes x and z from the
// second operand, giving {5, 2, 7, 4}.
const pass_case cases[] = {
    {"saturated product", "MUL_SAT r0, {2, 2, 2, 2}, {0.25, -1, 1, 1};", "MOV r0, {0.5, 0, 1, 1};"},
    {"SCS of 0", "SCS r0, 0;", "MOV r0, {1, 0, 0, 0};"},
    {"sum", "ADD r0, {1, 2, 3, 4}, 1;", "MOV r0, {2, 3, 4, 5};"},
    {"saturated sum", "ADD_SAT r0, {0.5, 1, -3, 0.25}, 0.25;", "MOV r0, {0.75, 1, 0, 0.5};"},
    {"difference", "SUB r0, 1, {1, 2, 3, 4};", "MOV r0, {0, -1, -2, -3};"},
    {"multiply-add", "MAD r0, {1, 2, 3, 4}, 2, {1, 0, 1, 0};", "MOV r0, {3, 4, 7, 8};"},
    {"interpolation", "LRP r0, 0.25, 4, 8;", "MOV r0, 7;"},
    {"comparison", "CMP r0, {-1, 1, -1, 0}, 2, 3;", "MOV r0, {2, 3, 2, 3};"},
    {"maximum and minimum", "MAX r0, {1, 5, -2, 0}, 1; MIN r1, {1, 5, -2, 0}, 1;",
     "MOV r0, {1, 5, 1, 1}; MOV r1, {1, 1, -2, 0};"},
    {"set on greater or equal and on less", "SGE r0, {1, 2, 3, 4}, 2; SLT r1, {1, 2, 3, 4}, 2;",
     "MOV r0, {0, 1, 1, 1}; MOV r1, {1, 0, 0, 0};"},
    {"floor and fraction", "FLR r0, {1.5, -1.5, 2, -0.25}; FRC r1, {1.5, -1.5, 2, -0.25};",
     "MOV r0, {1, -2, 2, -1}; MOV r1, {0.5, 0.5, 0, 0.75};"},
    {"dot products", "DP3 r0, {1, 2, 3, 4}, {1, 1, 1, 10}; DP4 r1, {1, 2, 3, 4}, {1, 1, 1, 10};"
                     "DPH r2, {1, 2, 3, 4}, {1, 1, 1, 10}; DP2 r3, {1, 2, 3, 4}, {1, 1, 1, 10};"
                     "DP2H r4, {1, 2, 3, 4}, {1, 1, 1, 10};",
     "MOV r0, 6; MOV r1, 46; MOV r2, 16; MOV r3, 3; MOV r4, 13;"},
    {"distance vector", "DST r0, {1, 2, 3, 4}, {5, 6, 7, 8};", "MOV r0, {1, 12, 3, 8};"},
    {"cross product", "XPD r0, {1, 0, 0, 0}, {0, 1, 0, 0};", "MOV r0, {0, 0, 1, 0};"},
    {"lighting", "LIT r0, {2, 3, 0, 2}; LIT r1, {-1, 3, 0, 2};", "MOV r0, {1, 2, 9, 1}; MOV r1, {1, 0, 0, 1};"},
    {"transcendentals", "COS r0, 0; SIN r1, 0; EX2 r2, 3; EXP r3, -1; LG2 r4, 8; LOG r5, 0.5;",
     "MOV r0, 1; MOV r1, 0; MOV r2, 8; MOV r3, 0.5; MOV r4, 3; MOV r5, -1;"},
    {"powers and reciprocals", "POW r0, 2, 10; RCP r1, 4; RSQ r2, 16; RCP_SAT r3, 0.5;",
     "MOV r0, 1024; MOV r1, 0.25; MOV r2, 0.25; MOV r3, 1;"},
    {"merge", "MASK r0, {1, 2, 3, 4}, {5, 6, 7, 8}, 5;", "MOV r0, {5, 2, 7, 4};"},
    {"moves into a masked destination keep it", "MOV_SAT r0.xy, {2, -2, 0.5, 0};", "MOV r0.xy, {1, 0, 0.5, 0};"},
    {"a negated constant", "MOV r0, -{1, 2, 3, 4};", "MOV r0, {-1, -2, -3, -4};"},
    {"operands that are not constant", "ADD r0, r1, 1; MUL r2, fragment.color, 2;",
     "ADD r0, r1, 1; MUL r2, fragment.color, 2;"},
    {"a scalar operand must be one value", "RCP r0, {1, 2, 3, 4};", "RCP r0, {1, 2, 3, 4};"},
    {"never folded", "KIL -1; SWZ r0, {1, 2, 3, 4}, x, y, 0, 1; TEX r1, 0.5, texture[0], 2D;",
     "KIL -1; SWZ r0, {1, 2, 3, 4}, x, y, 0, 1; TEX r1, 0.5, texture[0], 2D;"},
};

}  // namespace

TEST(CompilerConstantFold, Cases) { run_cases(fold_all, cases); }

TEST(CompilerConstantFold, ConstantOperands) {
  sl_value_struct *k = sl_value_new_float4(1, 2, 3, 4);
  sl_value_struct *sw = sl_value_new_swizzle(k, 3, 2, 1, 0);
  EXPECT_EQ(sl_value_kind_of(sw), SL_VALUE_FLOAT4);  // folded by the constructor
  // A swizzle cell over a constant, as a pass may build one around a copy.
  sl_value_struct *cell = sl_value_new(SL_VALUE_SWIZZLE);
  // The cell needs a reference of its own, since k is also released separately at the end.
  cell->swz.base = sl_value_ref(k);
  cell->swz.reg = -1;
  // Selecting 3, 3, 0, 1 from {1, 2, 3, 4} reads as {4, 4, 1, 2}.
  cell->swz.sel[0] = 3;
  cell->swz.sel[1] = 3;
  cell->swz.sel[2] = 0;
  cell->swz.sel[3] = 1;
  float f[4];
  ASSERT_TRUE(prepare_float4(cell, f));
  EXPECT_EQ(f[0], 4);
  EXPECT_EQ(f[2], 1);
  EXPECT_EQ(f[3], 2);
  // Negation wraps the swizzle, so the reader must work through two layers: component 1 goes from
  // 4 to -4.
  sl_value_struct *neg = sl_value_new_negate(cell);
  ASSERT_TRUE(prepare_float4(neg, f));
  EXPECT_EQ(f[1], -4);
  float s = 0;
  // Refused because a scalar needs four equal components, and here they differ.
  EXPECT_FALSE(prepare_float(cell, &s));
  sl_value_struct *r = sl_value_new_reg(1);
  sl_value_struct *mask = sl_value_new_mask(r, 3);
  EXPECT_FALSE(prepare_float4(mask, f));
  EXPECT_FALSE(prepare_float4(r, f));
  uint32_t words[4];
  // A single float is spread over all four words as raw bits. The swizzle cell is refused here
  // although prepare_float4 accepts it.
  ASSERT_TRUE(extract_vec(sl_value_new_float(1.0f), words));
  EXPECT_EQ(words[3], std::bit_cast<uint32_t>(1.0f));
  EXPECT_FALSE(extract_vec(cell, words));
  for (sl_value_struct *v : {k, sw, cell, neg, mask}) sl_value_unref(v);
}

TEST(CompilerConstantFold, SaturationKeepsNaN) {
  sl_program_struct *p = body_program("ADD_SAT r0, {0, 1, 2, 3}, 1;");
  ASSERT_NE(p, nullptr);
  sl_insn_struct *i = insn_at(p, 0);
  sl_value_unref(i->src[1]);
  // The parsed operand is released before its slot is reused. The sums are then NaN, 1 + 1 = 2, 2
  // - 5 = -3 and 3 + 0.5 = 3.5, which saturate to NaN, 1, 0 and 1.
  i->src[1] = sl_value_new_float4(NAN, 1, -5, 0.5f);
  sl_insn_reduce_constant(i);
  // These two assertions guard the reads of f4 below, which make sense only for a four-float
  // constant.
  ASSERT_EQ(i->opcode, SL_OP_MOV);
  ASSERT_EQ(sl_value_kind_of(i->src[0]), SL_VALUE_FLOAT4);
  EXPECT_TRUE(std::isnan(i->src[0]->f4[0]));
  EXPECT_EQ(i->src[0]->f4[1], 1);
  EXPECT_EQ(i->src[0]->f4[2], 0);
  EXPECT_EQ(i->src[0]->f4[3], 1);
  // A MOV has one operand, so folding must also clear the second slot.
  EXPECT_EQ(i->src[1], nullptr);
  sl_program_free(p);
}
