/*
 * Runs the whole optimiser on short programs and checks how version and options change its result.
 * optimize_with sets both fields before the run and compares through run_cases, as a table of one
 * case. The last test goes through sl_kernel_optimize, with a null kernel, a kernel without a
 * program and a kernel with one.
 */
#include "image/compiler/optimize.h"

#include "tests/image/compiler/passes/pass_test.h"

namespace {

// A copy into a register that is then written in part: only coalescing
// removes the copy.
const char *const copy_then_partial_write =
    "TEX r0, fragment.texcoord[0], texture[0], 2D; MUL r3, r0, 2; MOV r1, r0; MOV r1.x, 0.5; ADD result.color, r1, r3;";
const char *const coalesced =
    "TEX r0, fragment.texcoord[0], texture[0], 2D; MUL r3, r0, 2; MOV r0.x, 0.5; ADD result.color, r0, r3;";

void optimize_with(uint32_t version, uint32_t options, const char *in, const char *out) {
  pass_case c{"", in, out};
  run_cases(
      [&](sl_program_struct *p) {
        p->version = version;
        p->options = options;
        sl_program_optimize(p);
      },
      &c, 1);
}

}  // namespace

TEST(CompilerOptimize, CoalescingOnlyForVersionsOtherThanZero) {
  optimize_with(0, 0, copy_then_partial_write, copy_then_partial_write);
  optimize_with(1, 0, copy_then_partial_write, coalesced);
}

TEST(CompilerOptimize, TheRepetitionCoalescesEvenForVersionZero) {
  optimize_with(0, SL_OPTION_REPEAT, copy_then_partial_write, coalesced);
}

TEST(CompilerOptimize, ScalarEliminationFirst) {
  const char *in = "DP3 r1, fragment.color, fragment.texcoord[0]; RCP r2, r1.x; MUL result.color, r1.x, r2;";
  optimize_with(0, 0, in, in);
  // DP3 gives all components the same value, so MUL may read r1 for r1.x; RCP, a scalar
  // instruction, keeps its selection.
  optimize_with(0, SL_OPTION_SCALAR_ELIM_FIRST, in,
                "DP3 r1, fragment.color, fragment.texcoord[0]; RCP r2, r1.x; MUL result.color, r1, r2;");
}

TEST(CompilerOptimize, PassesTogether) {
  // r0 + 1 folds to {2, 3, 4, 5}, r4 becomes r2 because the two products are equal, and the final
  // move into result.color merges with the ADD.
  optimize_with(0, 0,
                "MOV r0, {1, 2, 3, 4}; ADD r1, r0, 1; MUL r2, fragment.color, r1; MUL r4, fragment.color, r1;"
                "ADD r3, r2, fragment.texcoord[0]; MOV result.color, r3; MOV result.depth, r4;",
                "MUL r2, fragment.color, {2, 3, 4, 5}; ADD result.color, r2, fragment.texcoord[0]; MOV result.depth, r2;");
}

TEST(CompilerOptimize, KernelWithoutProgram) {
  sl_kernel_struct *k = sl_kernel_new();
  ASSERT_NE(k, nullptr);
  sl_kernel_optimize(k);
  EXPECT_EQ(k->program, nullptr);
  sl_kernel_optimize(nullptr);
  k->program = body_program("MOV r0, {1, 2, 3, 4}; ADD result.color, r0, 1;");
  sl_kernel_optimize(k);
  EXPECT_TRUE(same_program(k->program, "MOV result.color, {2, 3, 4, 5};"));
  sl_kernel_free(k);
}
