/*
 * Runs the peephole optimiser on short programs and compares the instructions with expected text.
 * One table holds general rewrites, a second holds operations lowered for ARB; both run for the
 * ARB fragment target. with_options covers other targets and option bits, one case at a time. All
 * of these go through run_cases, which reads, optimises, compares and frees each program. The
 * expected text is the final state, after rules have built on one another, so a changed rule can
 * alter rows named for another. The last test calls register_dead_p and compare_masked directly.
 */
#include "image/compiler/passes/peephole.h"

#include "tests/image/compiler/passes/pass_test.h"

namespace {

// For the two multiply-adds, (2c + 1) * 3 + 4 = 6c + 7; in the SUB_SAT row, 2c + 1 - 3 = 2c - 2,
// and the last instruction's saturation is kept. Constants are judged on the written components
// alone: {1, 1, 5, 0} counts as 1 under .xy, and {1, -1, 0, 0} decides a CMP that writes x but not
// one that writes all four, as its signs differ. CMP takes its second operand where the first is
// negative. A product read twice is not fused, since MAD could replace just one of the reads.
const pass_case rules[] = {
    {"a move of a result nothing else reads", "ADD r0, fragment.color, 1; MOV result.color, r0;",
     "ADD result.color, fragment.color, 1;"},
    {"the move stays when its source is read again",
     "ADD r0, fragment.color, 1; MOV result.color, r0; MOV result.depth, r0;",
     "ADD r0, fragment.color, 1; MOV result.color, r0; MOV result.depth, r0;"},
    {"a move of a register into itself", "MOV r0, fragment.color; MOV r0, r0; MOV result.color, r0;",
     "MOV result.color, fragment.color;"},
    {"a one-component move of that component", "MOV r0.y, fragment.color.y; MOV result.color, r0;",
     "MOV r0.y, fragment.color; MOV result.color, r0;"},
    {"two moves of one value", "MOV r0.x, fragment.color; MOV r0.y, fragment.color; MOV result.color, r0;",
     "MOV r0.xy, fragment.color; MOV result.color, r0;"},
    {"a move partly overwritten by the next", "MOV r0.xy, fragment.color; MOV r0.y, fragment.texcoord[0]; MOV result.color, r0;",
     "MOV r0.x, fragment.color; MOV r0.y, fragment.texcoord[0]; MOV result.color, r0;"},
    {"an identity affine transform", "AST result.color, fragment.texcoord[0], {1, 0, 0, 0}, {0, 1, 0, 0};",
     "MOV result.color, fragment.texcoord[0];"},
    {"constants go second", "ADD result.color, 2, fragment.color;", "ADD result.color, fragment.color, 2;"},
    {"products by -1, 0 and 1",
     "MUL result.color, fragment.color, -1; MUL result.depth, fragment.color, 0; MUL result.texcoord[0], fragment.color, 1;",
     "MOV result.color, -fragment.color; MOV result.depth, 0; MOV result.texcoord[0], fragment.color;"},
    {"a product by a constant that is 1 where it is written", "MUL result.color.xy, fragment.color, {1, 1, 5, 0};",
     "MOV result.color.xy, fragment.color;"},
    {"sums with 0", "ADD_SAT result.color, fragment.color, 0; SUB result.depth, 0, fragment.color;",
     "MOV_SAT result.color, fragment.color; MOV result.depth, -fragment.color;"},
    {"multiply-adds by constants",
     "MAD result.color, fragment.color, fragment.texcoord[0], 0; MAD result.depth, fragment.color, 0, fragment.texcoord[1];"
     "MAD_SAT result.texcoord[0], fragment.color, 1, fragment.texcoord[1]; MAD result.texcoord[1], fragment.color, -1, program.local[0];",
     "MUL result.color, fragment.color, fragment.texcoord[0]; MOV result.depth, fragment.texcoord[1];"
     "ADD_SAT result.texcoord[0], fragment.color, fragment.texcoord[1]; SUB result.texcoord[1], program.local[0], fragment.color;"},
    {"a product and a sum fuse",
     "MUL r1, fragment.color, program.local[0]; ADD result.color, r1, fragment.texcoord[0];",
     "MAD result.color, fragment.color, program.local[0], fragment.texcoord[0];"},
    {"a product and a difference fuse",
     "MUL r1, fragment.color, program.local[0]; SUB_SAT result.color, r1, fragment.texcoord[0];"
     "MUL r2, fragment.color, program.local[1]; SUB result.depth, fragment.texcoord[1], r2;",
     "MAD_SAT result.color, fragment.color, program.local[0], -fragment.texcoord[0];"
     "MAD result.depth, fragment.color, -program.local[1], fragment.texcoord[1];"},
    {"no fusion when the product is read twice",
     "MUL r1, fragment.color, program.local[0]; ADD result.color, r1, r1;",
     "MUL r1, fragment.color, program.local[0]; ADD result.color, r1, r1;"},
    {"a dot product plus the w of its second operand",
     "DP3 r0, fragment.color, program.local[0]; ADD result.color, r0, program.local[0].w;",
     "DPH result.color, fragment.color, program.local[0];"},
    {"a dot product plus another component stays",
     "DP3 r0, fragment.color, program.local[0]; ADD result.color, r0, program.local[0].x;",
     "DP3 r0, fragment.color, program.local[0]; ADD result.color, r0, program.local[0].x;"},
    {"negated operands",
     "SUB result.color, fragment.color, -fragment.texcoord[0]; ADD result.depth, fragment.color, -fragment.texcoord[0];"
     "ADD result.texcoord[0], -fragment.color, fragment.texcoord[0]; MUL result.texcoord[1], -fragment.color, -fragment.texcoord[0];",
     "ADD result.color, fragment.color, fragment.texcoord[0]; SUB result.depth, fragment.color, fragment.texcoord[0];"
     "SUB result.texcoord[0], fragment.texcoord[0], fragment.color; MUL result.texcoord[1], fragment.color, fragment.texcoord[0];"},
    {"two multiply-adds by constants fold", "MAD r0, fragment.color, 2, 1; MAD result.color, r0, 3, 4;",
     "MAD result.color, fragment.color, 6, 7;"},
    {"a multiply-add and a product by constants", "MAD r0, fragment.color, 2, 1; MUL result.color, r0, {3, 1, 1, 1};",
     "MAD result.color, fragment.color, {6, 2, 2, 2}, {3, 1, 1, 1};"},
    {"a multiply-add and a difference", "MAD r0, fragment.color, 2, 1; SUB_SAT result.color, r0, 3;",
     "MAD_SAT result.color, fragment.color, 2, -2;"},
    {"two products by constants", "MUL r0, fragment.color, 2; MUL result.color, r0, {1, 2, 3, 4};",
     "MUL result.color, fragment.color, {2, 4, 6, 8};"},
    {"two sums and two differences",
     "ADD r0, fragment.color, 1; ADD_SAT result.color, r0, 2; SUB r1, fragment.color, 1; SUB result.depth, r1, 2;",
     "ADD_SAT result.color, fragment.color, 3; SUB result.depth, fragment.color, 3;"},
    {"a sum and a difference stay", "ADD r0, fragment.color, 1; SUB result.color, r0, 2;",
     "ADD r0, fragment.color, 1; SUB result.color, r0, 2;"},
    {"unpremultiply of a premultiply", "MULA r0, fragment.color; DIVA result.color, r0;",
     "MOV result.color, fragment.color;"},
    {"choices decided by constants",
     "CMP result.color, -1, fragment.color, fragment.texcoord[0]; CMP result.depth.x, {1, -1, 0, 0}, fragment.color, fragment.texcoord[0];"
     "CMP result.texcoord[0], {1, -1, 0, 0}, fragment.color, fragment.texcoord[0];",
     "MOV result.color, fragment.color; MOV result.depth.x, fragment.texcoord[0];"
     "CMP result.texcoord[0], {1, -1, 0, 0}, fragment.color, fragment.texcoord[0];"},
    {"a choice between equal values", "CMP_SAT result.color, fragment.color, fragment.texcoord[0], fragment.texcoord[0];",
     "MOV_SAT result.color, fragment.texcoord[0];"},
    {"one affine map after the choice",
     "MAD r0, fragment.color, 2, 1; MAD r1, fragment.texcoord[0], 2, 1; LRP result.color, fragment.texcoord[1], r0, r1;",
     "LRP r2, fragment.texcoord[1], fragment.color, fragment.texcoord[0]; MAD result.color, r2, 2, 1;"},
    {"powers by 0, 1, 2 and 4",
     "POW result.color, fragment.color.x, 0; POW result.depth, fragment.color.x, 1; POW_SAT result.texcoord[0], fragment.color.x, 2;"
     "POW result.texcoord[1], fragment.color.x, 4;",
     "MOV result.color, 1; MOV result.depth, fragment.color.x; MUL_SAT result.texcoord[0], fragment.color.x, fragment.color.x;"
     "MUL r0, fragment.color.x, fragment.color.x; MUL result.texcoord[1], r0, r0;"},
    {"a power by 3", "POW r1, fragment.color.x, 3; MOV result.color, r1;",
     "MUL r2, fragment.color.x, fragment.color.x; MUL result.color, fragment.color.x, r2;"},
    {"a power of 2", "POW result.color, 2, fragment.color.y;", "EX2 result.color, fragment.color.y;"},
    {"a saturating move into the operation", "ADD r0, fragment.color, 1; MOV_SAT result.color, r0;",
     "ADD_SAT result.color, fragment.color, 1;"},
    {"single values lose their selections in the next instruction",
     "RCP r0, fragment.color.x; MUL result.color, r0.x, fragment.color; DP3 r1, fragment.color, fragment.texcoord[0];"
     "MUL result.depth, -r1.y, fragment.color;",
     "RCP r0, fragment.color.x; MUL result.color, r0, fragment.color; DP3 r1, fragment.color, fragment.texcoord[0];"
     "MUL result.depth, -r1, fragment.color;"},
    {"not for scalar instructions", "DP3 r1, fragment.color, fragment.texcoord[0]; RCP result.color, r1.y;",
     "DP3 r1, fragment.color, fragment.texcoord[0]; RCP result.color, r1.y;"},
    {"a read at an interpolated coordinate sinks below a read at a computed one",
     "ADD r2, fragment.texcoord[1], 0.5; TEX r0, fragment.texcoord[0], texture[0], 2D; TEX r1, r2, texture[1], 2D;"
     "ADD result.color, r0, r1;",
     "ADD r2, fragment.texcoord[1], 0.5; TEX r1, r2, texture[1], 2D; TEX r0, fragment.texcoord[0], texture[0], 2D;"
     "ADD result.color, r0, r1;"},
};

// DIVA divides colour by alpha, raised to at least 0.000001 so that RCP does not get 0; alpha
// itself is copied from the source, unless .xyz alone is written. For AST, SWZ clears z and w, so
// each DPH gives x * m.x + y * m.y + m.w. A scalar instruction on a vector becomes one instruction
// for each written component. These can build up in the destination register unless a source reads
// it: writing r1.x first would change the r1.x that the second POW needs, so r2 collects them.
const pass_case arb_lowering[] = {
    {"DIVA", "DIVA result.color, fragment.color;",
     "MAX r0.w, fragment.color, 0.000001; RCP r0.w, r0.w; MOV result.color.w, fragment.color;"
     "MUL result.color.xyz, fragment.color, r0.w;"},
    {"DIVA of colour only", "DIVA result.color.xyz, fragment.color;",
     "MAX r0.w, fragment.color, 0.000001; RCP r0.w, r0.w; MUL result.color.xyz, fragment.color, r0.w;"},
    {"MULA", "MULA result.color, fragment.color;",
     "MOV r0, fragment.color; MUL r0.xyz, r0, r0.w; MOV result.color, r0;"},
    {"AST", "AST result.color, fragment.texcoord[0], program.local[0], program.local[1];",
     "SWZ r0, fragment.texcoord[0], x, y, 0, 0; DPH r1.x, r0, program.local[0]; DPH r1.y, r0, program.local[1];"
     "MOV result.color, r1;"},
    {"MAX_", "MAX_ result.color, fragment.color, fragment.texcoord[0];",
     "MAX result.color, fragment.color, fragment.texcoord[0];"},
    {"a scalar instruction of a vector", "RCP result.color, fragment.color;",
     "RCP r0.x, fragment.color.x; RCP r0.y, fragment.color.y; RCP r0.z, fragment.color.z; RCP r0.w, fragment.color.w;"
     "MOV result.color, r0;"},
    {"in its own register", "RCP r1.xy, fragment.color; MOV result.color, r1;",
     "RCP r1.x, fragment.color.x; RCP r1.y, fragment.color.y; MOV result.color, r1;"},
    {"unless a source reads it", "MOV r1, fragment.color; POW r1.xy, r1, r1.x; MOV result.color, r1;",
     "MOV r1, fragment.color; POW r2.x, r1.x, r1.x; POW r2.y, r1.y, r1.x; MOV r1.xy, r2; MOV result.color, r1;"},
    {"DP2", "DP2 result.color, fragment.color, fragment.texcoord[0];",
     "MUL r0, fragment.color, fragment.texcoord[0]; ADD result.color, r0.x, r0.y;"},
    {"SWZ of a selection", "SWZ result.color, fragment.color.wzyx, x, -y, 0, 1;",
     "MOV r0, fragment.color.wzyx; SWZ result.color, r0, x, -y, 0, 1;"},
    {"a move forwarded into a partial write", "MOV r1, r0; ADD r1.x, r0, 1; MOV result.color, r1;",
     "MOV r1, r0; ADD r1.x, r1, 1; MOV result.color, r1;"},
};

// Runs one case with a given target and option bits. The target goes to run_cases because
// body_program picks the program header by it; the options are set in the lambda, before the pass
// reads them.
void with_options(const char *name, uint32_t target, uint32_t options, const char *in, const char *out) {
  pass_case c{name, in, out};
  run_cases(
      [&](sl_program_struct *p) {
        p->options = options;
        sl_peephole_optimize(p);
      },
      &c, 1, target);
}

}  // namespace

TEST(CompilerPeephole, Rules) { run_cases(sl_peephole_optimize, rules); }

TEST(CompilerPeephole, ArbLowering) { run_cases(sl_peephole_optimize, arb_lowering); }

TEST(CompilerPeephole, TargetFamilies) {
  // The same input fuses into a MAD in the rules table; here the target alone keeps the two
  // instructions apart.
  with_options("no fusion on the SSE family", SL_TARGET_SSEFP, 0,
               "MUL r1, fragment.color, program.local[0]; ADD result.color, r1, fragment.texcoord[0];",
               "MUL r1, fragment.color, program.local[0]; ADD result.color, r1, fragment.texcoord[0];");
  // x to the power 0.5 is computed as x * (1 / sqrt(x)): for 0.25, RSQ gives 2 and the product is
  // 0.5. MAX keeps RSQ away from 0; at x = 0, RSQ gives 1 / sqrt(0.000001) = 1000, and 1000 * 0 is
  // still 0.
  with_options("square root on the software family", SL_TARGET_JXSW, 0, "POW result.color, fragment.color.x, 0.5;",
               "MAX r0, fragment.color.x, 0.000001; RSQ r0, r0; MUL result.color, r0, fragment.color.x;");
  // The floor is 0.0001 here, so RSQ gives at most about 100. The destination's write mask carries
  // over to RSQ and MUL, while MAX still fills the whole register.
  with_options("with the large guard", SL_TARGET_JXSW, SL_OPTION_LARGE_GUARD, "POW result.color.xy, fragment.color.x, 0.5;",
               "MAX r0, fragment.color.x, 0.0001; RSQ r0.xy, r0; MUL result.color.xy, r0, fragment.color.x;");
  // MOV stands in the place of MAX, so RSQ sees the operand as it is, without a floor.
  with_options("relaxed", SL_TARGET_JXSW, SL_OPTION_RELAXED, "POW result.color, fragment.color.x, 0.5;",
               "MOV r0, fragment.color.x; RSQ r0, r0; MUL result.color, r0, fragment.color.x;");
  // DP2H reads the coordinate directly, without the SWZ that the ARB lowering puts first to clear
  // z and w.
  with_options("AST on the software family", SL_TARGET_JXSW, 0,
               "AST result.color, fragment.texcoord[0], program.local[0], program.local[1];",
               "DP2H r0.x, fragment.texcoord[0], program.local[0]; DP2H r0.y, fragment.texcoord[0], program.local[1];"
               "MOV result.color, r0;");
  // Without the SWZ, DPH also adds the coordinate's z times the local's z, so the result matches
  // the full lowering where that product is 0, for instance when both locals have a z of 0.
  with_options("relaxed AST on ARB keeps the coordinate", SL_TARGET_ARBFP, SL_OPTION_RELAXED,
               "AST result.color, fragment.texcoord[0], program.local[0], program.local[1];",
               "DPH r0.x, fragment.texcoord[0], program.local[0]; DPH r0.y, fragment.texcoord[0], program.local[1];"
               "MOV result.color, r0;");
  // No MAX comes before RCP, so alpha is inverted as it stands; an alpha of 0.5 gives 2, and the
  // colour is doubled.
  with_options("relaxed DIVA", SL_TARGET_ARBFP, SL_OPTION_RELAXED, "DIVA result.color, fragment.color;",
               "RCP r0.w, fragment.color.w; MOV result.color.w, fragment.color; MUL result.color.xyz, fragment.color, r0.w;");
  // The first operand is taken as the result and the second is not compared at all, so this agrees
  // with a real maximum only where the first is larger or equal.
  with_options("relaxed MAX_", SL_TARGET_ARBFP, SL_OPTION_RELAXED, "MAX_ result.color, fragment.color, fragment.texcoord[0];",
               "MOV result.color, fragment.color;");
  // The rules table turns this same transform into a plain MOV; the option holds that back, and
  // the AST is then lowered like any other.
  with_options("the identity AST kept", SL_TARGET_JXSW, SL_OPTION_KEEP_IDENTITY_AST,
               "AST result.color, fragment.texcoord[0], {1, 0, 0, 0}, {0, 1, 0, 0};",
               "DP2H r0.x, fragment.texcoord[0], {1, 0, 0, 0}; DP2H r0.y, fragment.texcoord[0], {0, 1, 0, 0};"
               "MOV result.color, r0;");
  // x to the power y becomes 2 to the power (y * log2 x): for 4 and 1.5, LG2 gives 2, MUL gives 3
  // and EX2 gives 8.
  with_options("POW expanded on ARB", SL_TARGET_ARBFP, SL_OPTION_POW_EXPAND,
               "POW result.color.x, fragment.color.x, fragment.color.y;",
               "LG2 r0.x, fragment.color.x; MUL r0, r0, fragment.color.y; EX2 r1.x, r0.x; MOV result.color.x, r1;");
  // The ARB target lowers this DIVA to MAX, RCP, MOV and MUL; here it must come out as written.
  with_options("pseudo-operations stay on the SSE family", SL_TARGET_SSEFP, 0, "DIVA result.color, fragment.color;",
               "DIVA result.color, fragment.color;");
}

TEST(CompilerPeephole, VertexPrograms) {
  // LRP is a * b + (1 - a) * c. With a = 0.25, b = 8 and c = 4, SUB gives 0.75, MUL gives 3 and
  // MAD gives 2 + 3 = 5. ARB vertex programs have no LRP instruction, hence the expansion.
  with_options("LRP", SL_TARGET_ARBVP, 0,
               "LRP result.texcoord[0], vertex.color, vertex.texcoord[0], vertex.texcoord[1];",
               "SUB r0, 1, vertex.color; MUL r0, r0, vertex.texcoord[1]; MAD result.texcoord[0], vertex.color, vertex.texcoord[0], r0;");
  // Vertex programs have EX2 and LG2 of their own.
  with_options("EX2 and LG2 stay", SL_TARGET_ARBVP, 0,
               "EX2 result.texcoord[0].x, vertex.color.x; LG2 result.texcoord[0].y, vertex.color.y;",
               "EX2 result.texcoord[0].x, vertex.color.x; LG2 result.texcoord[0].y, vertex.color.y;");
}

// register_dead_p looks forward from the list node it is given, so the same register can be live
// at one node and dead at a later one. A null node is the end of the program.
TEST(CompilerPeephole, DeadAfterAndMaskedConstants) {
  sl_program_struct *p = body_program("MOV r1.x, 1; ADD r2, r0, 1; MOV r0, 2; MOV result.color, r0;");
  ASSERT_NE(p, nullptr);
  sl_value_struct *r0 = sl_value_new_reg(0), *r1 = sl_value_new_reg(1), *r2 = sl_value_new_reg(2);
  EXPECT_FALSE(register_dead_p(r0, p->insns));                   // read by the ADD
  EXPECT_TRUE(register_dead_p(r0, p->insns->next->next));        // written whole before a read
  // r1 is written in x alone, and with no reader after it a partial write does not keep the
  // register live.
  EXPECT_TRUE(register_dead_p(r1, p->insns));                    // written, never read
  EXPECT_TRUE(register_dead_p(r2, nullptr));                     // the end
  sl_value_struct *out = sl_value_new_output(1);
  EXPECT_FALSE(register_dead_p(out, nullptr));                   // no register
  sl_value_struct *xy = sl_value_new_mask(r0, 3);
  sl_value_struct *k = sl_value_new_float4(1, 1, 0, 7);
  // The mask 3 selects x and y, where k is 1, so its 0 and 7 do not matter; the whole register on
  // the next line takes them in and fails.
  EXPECT_TRUE(compare_masked(xy, k, 1));
  EXPECT_FALSE(compare_masked(r0, k, 1));
  // A single float stands for all four components, so a full write matches as well.
  EXPECT_TRUE(compare_masked(r0, sl_value_new_float(1), 1));
  for (sl_value_struct *v : {xy, k}) sl_value_unref(v);
  sl_program_free(p);
}
