/*
 * Runs register allocation over short program texts and compares the rewritten text, with separate
 * checks of the final register count and of the lookup in a list of register records. The inputs
 * use scattered register numbers while the expected outputs count from 0. A change in the order in
 * which numbers are handed out therefore breaks cases even if the program still computes the same.
 */
#include "image/compiler/passes/reg_alloc.h"

#include "tests/image/compiler/passes/pass_test.h"

namespace {

// The expected numbers fit a walk from the last instruction up to the first. In the last case the
// final ADD gives r1 the number 0 and r2 the number 1. Further up, the write of r1 frees 0 and
// then the write of r2 frees 1, so r3 and r4 of the first ADD take 0 and 1 in that order. A
// last-in, first-out pool would swap them.
const pass_case cases[] = {
    {"registers never live at once share one",
     "MOV r3, fragment.color; MOV result.color.x, r3; MOV r5, fragment.texcoord[0]; MOV result.color.y, r5;",
     "MOV r0, fragment.color; MOV result.color.x, r0; MOV r0, fragment.texcoord[0]; MOV result.color.y, r0;"},
    {"a write of all components covers an earlier one", "MOV result.color, fragment.color; MOV result.color, 1;",
     "MOV result.color, 1;"},
    {"a partial later write does not", "MOV result.color, fragment.color; MOV result.color.x, 1;",
     "MOV result.color, fragment.color; MOV result.color.x, 1;"},
    {"KIL stays", "SUB r4, fragment.color, 0.5; KIL r4; MOV result.color, fragment.color;",
     "SUB r0, fragment.color, 0.5; KIL r0; MOV result.color, fragment.color;"},
    {"dead writes and self-moves go",
     "MOV r1, fragment.color; MOV r2, fragment.texcoord[0]; MOV r1, r1; MOV result.color, r1;",
     "MOV r0, fragment.color; MOV result.color, r0;"},
    {"live at once", "MOV r7, fragment.color; MOV r8, fragment.texcoord[0]; ADD result.color, r7, r8;",
     "MOV r0, fragment.color; MOV r1, fragment.texcoord[0]; ADD result.color, r0, r1;"},
    {"a register stays live until all needed components are written",
     "MOV r4.x, fragment.color; MOV r6, fragment.texcoord[0]; MOV r4.y, r6; MOV result.color.xy, r4;",
     "MOV r0.x, fragment.color; MOV r1, fragment.texcoord[0]; MOV r0.y, r1; MOV result.color.xy, r0;"},
    {"freed registers are reused first in, first out",
     "MOV r3, fragment.color; MOV r4, fragment.texcoord[0]; ADD result.color.z, r3, r4;"
     "MOV r2, fragment.texcoord[1]; MOV r1, fragment.texcoord[2]; ADD result.color.xy, r1, r2;",
     "MOV r0, fragment.color; MOV r1, fragment.texcoord[0]; ADD result.color.z, r0, r1;"
     "MOV r1, fragment.texcoord[1]; MOV r0, fragment.texcoord[2]; ADD result.color.xy, r0, r1;"},
};

}  // namespace

TEST(CompilerRegAlloc, Cases) { run_cases(sl_program_reg_alloc, cases); }

TEST(CompilerRegAlloc, RegisterCount) {
  sl_program_struct *p = body_program(cases[0].in);
  ASSERT_NE(p, nullptr);
  sl_program_reg_alloc(p);
  // The input goes up to r5, but r3 is dead before r5 is written, so one register is enough.
  EXPECT_EQ(p->reg_count, 1);
  sl_program_free(p);
  p = body_program("MOV result.color, fragment.color;");
  ASSERT_NE(p, nullptr);
  sl_program_reg_alloc(p);
  EXPECT_EQ(p->reg_count, 0);
  sl_program_free(p);
}

// The lookup goes by the first field of the record and returns the very record that was put in the
// list, or null for a number between the two present.
TEST(CompilerRegAlloc, NeededAssq) {
  sl_reg_record a{3, 0, nullptr, 1}, b{5, 1, nullptr, 2};
  x_list_struct *l = x_list_prepend_(x_list_prepend_(nullptr, &a, nullptr), &b, nullptr);
  EXPECT_EQ(needed_assq(3, l), &a);
  EXPECT_EQ(needed_assq(5, l), &b);
  EXPECT_EQ(needed_assq(4, l), nullptr);
  x_list_free_(l, nullptr);
}
