/*
 * Runs dead code elimination on short programs and compares what is left with the expected
 * instructions. The table's lambda drops the pass's return value, so a separate test checks it on
 * a program with nothing to remove and on one with a dead move. Further tests check value_mask and
 * registers above the program's count.
 */
#include "image/compiler/passes/dead_code_elim.h"

#include "tests/image/compiler/passes/pass_test.h"

namespace {

// Reads by KIL and by writes of results keep a temporary alive; a value still held at the end does
// not count as read. In the swizzle row, r0.yyxx reads x and y alone, so the write of r0.zw goes.
const pass_case cases[] = {
    {"a component nobody reads", "MOV r0.x, fragment.color; MOV r0.y, fragment.texcoord[0]; MOV result.color, r0.x;",
     "MOV r0.x, fragment.color; MOV result.color, r0.x;"},
    {"KIL has no destination and stays", "SUB r0, fragment.color, 0.5; KIL r0; MOV r1, r0;",
     "SUB r0, fragment.color, 0.5; KIL r0;"},
    {"chains of dead writes", "ADD r0, fragment.color, 1; MUL r1, r0, 2; MOV result.color, fragment.color;",
     "MOV result.color, fragment.color;"},
    {"NOPs go", "NOP; MOV result.color, fragment.color; NOP;", "MOV result.color, fragment.color;"},
    {"a full write ends the liveness of the components it covers",
     "MOV r0, fragment.color; MOV r0, fragment.texcoord[0]; MOV result.color, r0;",
     "MOV r0, fragment.texcoord[0]; MOV result.color, r0;"},
    {"swizzled reads keep the selected components",
     "MOV r0.x, 1; MOV r0.y, 2; MOV r0.zw, 3; MOV result.color, r0.yyxx;",
     "MOV r0.x, 1; MOV r0.y, 2; MOV result.color, r0.yyxx;"},
};

}  // namespace

TEST(CompilerDeadCode, Cases) { run_cases([](sl_program_struct *p) { sl_program_dead_code_elim(p); }, cases); }

TEST(CompilerDeadCode, ReportsWhetherItRemovedAnything) {
  sl_program_struct *p = body_program("MOV r0, fragment.color; MOV result.color, r0;");
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(sl_program_dead_code_elim(p));
  sl_program_free(p);
  p = body_program("MOV r0, fragment.color; MOV result.color, fragment.color;");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(sl_program_dead_code_elim(p));
  EXPECT_EQ(insn_count(p), 1);
  sl_program_free(p);
}

TEST(CompilerDeadCode, ValueMask) {
  sl_value_struct *r = sl_value_new_reg(3);
  sl_value_struct *s = sl_value_new_scalar(r, 2);
  sl_value_struct *w = sl_value_new_swizzle(r, 1, 1, 3, 1);
  sl_value_struct *n = sl_value_new_negate(w);
  sl_value_struct *m = sl_value_new_mask(r, 9);
  // Bit k stands for component k, so x is 1, y 2, z 4 and w 8. The swizzle 1, 1, 3, 1 reads y and
  // w, 2 + 8 = 10, and negation leaves the mask as it was.
  EXPECT_EQ(value_mask(r), 15u);
  EXPECT_EQ(value_mask(s), 4u);
  EXPECT_EQ(value_mask(w), 10u);
  EXPECT_EQ(value_mask(n), 10u);
  EXPECT_EQ(value_mask(m), 9u);
  for (sl_value_struct *v : {s, w, n, m}) sl_value_unref(v);
}

// Registers beyond the program's register count (a count left low) are
// followed as any other: read ones stay, unread ones go.
TEST(CompilerDeadCode, RegistersBeyondTheCount) {
  sl_program_struct *p = body_program(
      "MOV r0, fragment.color; MOV r7, r0; MOV r9, fragment.texcoord[0]; ADD r8, r7, r0; MOV result.color, r8;");
  ASSERT_NE(p, nullptr);
  // The text names r9, so ten registers were declared; with the count at 1, r7, r8 and r9 lie
  // beyond it.
  p->reg_count = 1;
  EXPECT_TRUE(sl_program_dead_code_elim(p));
  EXPECT_TRUE(same_program(p, "MOV r0, fragment.color; MOV r7, r0; ADD r8, r7, r0; MOV result.color, r8;"));
  sl_program_free(p);
}
