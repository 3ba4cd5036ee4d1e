// The whole preparation of a fragment program for the SSE code generator:
// the four-pixel form, binding names, the optimiser and the register
// allocation onto 16 registers, checked against the per-pixel reference.
#include "image/compiler/assembly/name_alloc.h"
#include "image/compiler/optimize.h"
#include "tests/image/compiler/sse/four_pixel_test.h"
#include "tests/image/compiler/sse/opcode_families.h"

namespace {

struct prepared {
  program_ptr program;
  sl_program_values lists{};
  bool allocated = false;

  explicit prepared(const sl_program_struct *source) : program(four_pixel_program(source)) {
    if (!program) return;
    sl_program_name_alloc(program.get(), &lists);
    sl_program_optimize(program.get());
    allocated = sl_sse_reg_alloc(program.get(), SL_SSE_REGISTER_COUNT);
  }
  ~prepared() { sl_program_values_free(&lists); }
};

}  // namespace

TEST(SseCodeGeneratorPreparation, OpcodeFamilies) {
  for (const family_case &c : opcode_families) {
    SCOPED_TRACE(c.name);
    program_ptr source = source_program(c.body, c.version);
    ASSERT_NE(source, nullptr);
    prepared p(source.get());
    ASSERT_TRUE(p.allocated);
    four_pixel_inputs in = standard_inputs();
    in.bindings = &p.lists;
    expect_like_reference(source.get(), p.program.get(), in, c.abs_tol, c.rel_tol);
    four_pixel_run run = run_four_pixel(p.program.get(), in);
    EXPECT_LT(run.max_register, SL_SSE_REGISTER_COUNT);
  }
}

TEST(SseCodeGeneratorPreparation, OptimiserDropsUnusedSplats) {
  program_ptr source = source_program("MOV r0, program.local[0].y; MOV result.color, r0;");
  prepared p(source.get());
  ASSERT_TRUE(p.allocated);
  EXPECT_EQ(count_opcode(p.program.get(), SL_OP_SPLAT), 1);
}
