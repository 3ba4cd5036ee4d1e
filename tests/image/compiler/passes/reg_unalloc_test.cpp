/*
 * Checks the pass that gives each full write a fresh register number, counted from 0 in order of
 * first appearance, while later reads follow the newest number.
 */
#include "image/compiler/passes/reg_unalloc.h"

#include "tests/image/compiler/passes/pass_test.h"

namespace {

// Sources are numbered before the destination. In the first case the read of r5 takes 0 and the
// write of r1 takes 1; the write of r5 then takes 2, and the ADD takes 3.
const pass_case cases[] = {
    {"reads before the write keep the old number", "MOV r1, r5; MOV r5, r1; ADD r0, r5, r1;",
     "MOV r1, r0; MOV r2, r1; ADD r3, r2, r1;"},
    {"a read of register 5 before its write gets the lower number", "ADD r2, r5, 1; MOV r5, r2; MUL result.color, r5, r2;",
     "ADD r1, r0, 1; MOV r2, r1; MUL result.color, r2, r1;"},
    {"masked writes keep the current number", "MOV r3.x, 1; MOV r3.y, 2; MOV result.color, r3;",
     "MOV r0.x, 1; MOV r0.y, 2; MOV result.color, r0;"},
    {"wrappers are kept", "MOV r7, fragment.color; ADD r7, -r7.wzyx, r7.x; MOV result.color.xy, r7;",
     "MOV r0, fragment.color; ADD r1, -r0.wzyx, r0.x; MOV result.color.xy, r1;"},
};

}  // namespace

TEST(CompilerRegUnalloc, Cases) { run_cases(sl_program_reg_unalloc, cases); }

TEST(CompilerRegUnalloc, RegisterCountIsTheNumberUsed) {
  sl_program_struct *p = body_program("MOV r9, fragment.color; MOV r4, r9; MOV result.color, r4;");
  ASSERT_NE(p, nullptr);
  // The parsed count is the highest register number plus one, here r9, not the number of registers
  // in use.
  EXPECT_EQ(p->reg_count, 10);
  sl_program_reg_unalloc(p);
  EXPECT_EQ(p->reg_count, 2);
  sl_program_free(p);
}
