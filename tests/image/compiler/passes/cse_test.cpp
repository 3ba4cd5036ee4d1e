/*
 * Checks the pass that propagates copies and constants and turns a repeated computation into a
 * move from the register that already holds the result. The table covers what is reused and which
 * writes end a reuse. The other tests cover the copies-only mode, how far back a result may lie,
 * the hash and comparison behind the lookup, and a long program that keeps entering and dropping
 * expressions.
 */
#include "image/compiler/passes/cse.h"

#include <string>

#include "tests/image/compiler/passes/pass_test.h"

namespace {

// Selections compose by lookup: with r1 = r0.yxzw, reading r1.wzyx takes r0's w, z, x, y, hence
// r0.wzxy. When r0 is overwritten after MOV r1, r0, later reads of r1 must stay, since r0 no
// longer holds that value.
const pass_case cases[] = {
    {"a constant moved in and folded", "MOV r1, {1, 2, 3, 4}; ADD r2, r1, {1, 1, 1, 1};",
     "MOV r1, {1, 2, 3, 4}; MOV r2, {2, 3, 4, 5};"},
    {"copies are propagated", "MOV r1, fragment.color; ADD r2, r1, r1;",
     "MOV r1, fragment.color; ADD r2, fragment.color, fragment.color;"},
    {"copies compose with selections", "MOV r1, r0.yxzw; MUL r2, r1.x, 2; ADD r3, -r1, r1.wzyx;",
     "MOV r1, r0.yxzw; MUL r2, r0.y, 2; ADD r3, -r0.yxzw, r0.wzxy;"},
    {"a copy ends when its source is written", "MOV r1, r0; MOV r0, 2; ADD r2, r1, r0;",
     "MOV r1, r0; MOV r0, 2; ADD r2, r1, 2;"},
    {"a move that reads its own destination is no copy",
     "ADD r1, r0, 1; MOV r1, r1.yxzw; ADD r2, r1, 1;", "ADD r1, r0, 1; MOV r1, r1.yxzw; ADD r2, r1, 1;"},
    {"a recomputation becomes a move, and the move a copy",
     "ADD r1, r0, 2; ADD r2, r0, 2; MUL result.color, r2, r2;",
     "ADD r1, r0, 2; MOV r2, r1; MUL result.color, r1, r1;"},
    {"a texture read is reused", "TEX r1, fragment.texcoord[0], texture[0], 2D; TEX r2.xy, fragment.texcoord[0], texture[0], 2D;",
     "TEX r1, fragment.texcoord[0], texture[0], 2D; MOV r2.xy, r1;"},
    {"an instruction that reads its destination never enters the table", "ADD r1, r1, r2; ADD r3, r1, r2;",
     "ADD r1, r1, r2; ADD r3, r1, r2;"},
    {"a source written again", "ADD r1, r0, 2; MUL r0, r0, 3; ADD r2, r0, 2;", "ADD r1, r0, 2; MUL r0, r0, 3; ADD r2, r0, 2;"},
    {"the result written again", "ADD r1, r0, 2; MUL r1, r0, 3; ADD r2, r0, 2;", "ADD r1, r0, 2; MUL r1, r0, 3; ADD r2, r0, 2;"},
    {"the result partly written", "ADD r1, r0, 2; MOV r1.x, 0; ADD r2, r0, 2;", "ADD r1, r0, 2; MOV r1.x, 0; ADD r2, r0, 2;"},
    {"opcode and operand order count", "ADD r1, r0, 2; SUB r2, r0, 2; ADD r3, 2, r0;",
     "ADD r1, r0, 2; SUB r2, r0, 2; ADD r3, 2, r0;"},
};

// A program with the same ADD at the start and after gap other
// instructions.
std::string spaced(int gap, const char *last) {
  std::string body = "ADD r1, r0, 2;";
  // The constants 3, 4, 5 and so on make each filler a different expression, so none is reused.
  // They write r3 alone, leaving r0 and r1 intact.
  for (int n = 0; n < gap; n++) body += "MUL r3, fragment.color, " + std::to_string(n + 3) + ";";
  return body + last;
}

}  // namespace

TEST(CompilerCSE, Cases) { run_cases(sl_cse_optimize, cases); }

TEST(CompilerCSE, CopyOnlyMode) {
  // With true passed, the constant still replaces r1, but the ADD is not folded and the repeated
  // ADD is not turned into a move.
  run_cases([](sl_program_struct *p) { _sl_cse_optimize(p, true); },
            {{"copies only", "MOV r1, {1, 2, 3, 4}; ADD r2, r1, 1; ADD r3, r0, 2; ADD r4, r0, 2;",
              "MOV r1, {1, 2, 3, 4}; ADD r2, {1, 2, 3, 4}, 1; ADD r3, r0, 2; ADD r4, r0, 2;"}});
}

TEST(CompilerCSE, ReuseWindow) {
  // The two gaps sit on either side of the limit: the last ADD has index gap + 1, so it lies 63 or
  // 64 instructions after the first.
  for (int gap : {62, 63}) {
    SCOPED_TRACE(gap);
    sl_program_struct *p = body_program(spaced(gap, "ADD r2, r0, 2;"));
    ASSERT_NE(p, nullptr);
    sl_cse_optimize(p);
    sl_insn_struct *last = insn_at(p, gap + 1);
    // 63 instructions after the first (gap 62) it is reused; at 64 it is
    // computed again.
    EXPECT_EQ(last->opcode, gap == 62 ? SL_OP_MOV : SL_OP_ADD);
    sl_program_free(p);
  }
}

TEST(CompilerCSE, ReuseRenewsTheWindow) {
  // The equal additions land at indexes 0, 41 and 82. The third is too far from the first to reuse
  // it directly, but only 41 after the second, whose reuse keeps the entry alive.
  std::string body = spaced(40, "ADD r2, r0, 2;");
  // Constants from 50 up stay clear of the 3 to 42 used by the first stretch, so these fillers are
  // new expressions too.
  for (int n = 0; n < 40; n++) body += "MUL r4, fragment.color, " + std::to_string(n + 50) + ";";
  body += "ADD r5, r0, 2;";
  sl_program_struct *p = body_program(body);
  ASSERT_NE(p, nullptr);
  sl_cse_optimize(p);
  EXPECT_EQ(insn_at(p, 41)->opcode, SL_OP_MOV);
  EXPECT_EQ(insn_at(p, 82)->opcode, SL_OP_MOV);
  // The last move reads r1, where the value was first computed, and not r2, the copy made in
  // between.
  EXPECT_EQ(sl_value_reg_index(insn_at(p, 82)->src[0]), 1);
  sl_program_free(p);
}

TEST(CompilerCSE, HashAndCompareIgnoreDestinations) {
  sl_program_struct *p = body_program("ADD r1, r0, 2; ADD r2.x, r0, 2; ADD r3, r0, 3; MASK r4, r0, r1, 1; MASK r5, r0, r1, 2;");
  ASSERT_NE(p, nullptr);
  // These two differ in destination register and write mask only, so they must compare equal and
  // hash alike, or the lookup would miss the match. The MASK pair differs in its last operand as
  // well, which does count.
  EXPECT_EQ(compare_insns(insn_at(p, 0), insn_at(p, 1)), 0);
  EXPECT_EQ(hash_insns(insn_at(p, 0)), hash_insns(insn_at(p, 1)));
  EXPECT_NE(compare_insns(insn_at(p, 0), insn_at(p, 2)), 0);
  EXPECT_NE(compare_insns(insn_at(p, 3), insn_at(p, 4)), 0);
  sl_program_free(p);
}

// Many expressions entered, forgotten when an operand is written and entered
// again, so that the table grows and reuses removed places: each run of
// equal additions keeps its first and moves from it after.
TEST(CompilerCse, ExpressionsForgottenAndEnteredAgainAtLength) {
  std::string in = "ADD r0, fragment.color, fragment.texcoord[0]; ADD r1, fragment.color, fragment.texcoord[1];"
                   "ADD r2, fragment.color, fragment.texcoord[2];";
  std::string out = in;
  int first = -1;
  for (int k = 0; k < 400; k++) {
    const std::string r = "r" + std::to_string(3 + k);
    // Every tenth step rewrites r0, an operand of both expressions, so their entries become stale
    // and must be computed anew. For k = 0 the ADD into r3 stays, and k = 1 to 9 become moves from
    // r3. A run is 12 instructions long, well inside the reuse window.
    if (k % 10 == 0) {
      in += "MUL r0, r0, r2;";
      out += "MUL r0, r0, r2;";
      first = 3 + k;
      in += "ADD " + r + ", r0, r1;";
      out += "ADD " + r + ", r0, r1;";
      // A second kind of expression per run, entered and forgotten alike.
      in += "MAD r" + std::to_string(1000 + k) + ", r0, r1, r2;";
      // Destinations from r1000 up cannot collide with r3 to r402, which the additions write.
      out += "MAD r" + std::to_string(1000 + k) + ", r0, r1, r2;";
    } else {
      in += "ADD " + r + ", r0, r1;";
      out += "MOV " + r + ", r" + std::to_string(first) + ";";
    }
  }
  sl_program_struct *p = body_program(in);
  ASSERT_NE(p, nullptr);
  sl_cse_optimize(p);
  EXPECT_TRUE(same_program(p, out));
  sl_program_free(p);
}
