/*
 * Checks a pass that drops a whole-register move by letting later instructions use the move's
 * source in place of its destination. The table pairs each input program with the expected text,
 * equal to the input where renaming would change a value. The cases go through a wrapper that runs
 * the pass and sweeps out the NOPs it leaves, and a second test calls the pass's constraint check
 * directly.
 */
#include "image/compiler/passes/coalesce_registers.h"

#include "tests/image/compiler/passes/pass_test.h"

namespace {

const pass_case cases[] = {
    {"refused: the move's destination is read after its source is written",
     "MOV r2, r1; ADD r3, r2, r2; MUL r1, r1, program.local[0]; ADD r4, r2, r3;",
     "MOV r2, r1; ADD r3, r2, r2; MUL r1, r1, program.local[0]; ADD r4, r2, r3;"},
    {"refused: the source is read after the destination is written in part",
     "MOV r1, r0; MOV r1.x, 0.5; ADD r3, r1, r0;", "MOV r1, r0; MOV r1.x, 0.5; ADD r3, r1, r0;"},
    {"refused: the source is written in part after the destination is written",
     "MOV r1, r0; MOV r1, 2; MOV r0.x, 1; ADD r3, r1, r0;", "MOV r1, r0; MOV r1, 2; MOV r0.x, 1; ADD r3, r1, r0;"},
    {"renamed, with a masked write of the destination",
     "TEX r0, fragment.texcoord[0], texture[0], 2D; MUL r3, r0, 2; MOV r1, r0; MOV r1.x, 0.5; ADD result.color, r1, r3;",
     "TEX r0, fragment.texcoord[0], texture[0], 2D; MUL r3, r0, 2; MOV r0.x, 0.5; ADD result.color, r0, r3;"},
    {"renaming stops at the destination's next full write",
     "MOV r1, r0; ADD r2, r1, 1; MOV r1, 3; MUL result.color, r1, r2;",
     "ADD r2, r0, 1; MOV r1, 3; MUL result.color, r1, r2;"},
    {"a move that renaming makes a self-move goes", "MOV r1, r0; ADD r2, r1, 1; MOV r0, r1; MUL result.color, r0, r2;",
     "ADD r2, r0, 1; MUL result.color, r0, r2;"},
    {"masked moves and moves from other kinds stay", "MOV r1.x, r0; MOV r2, fragment.color; ADD result.color, r1, r2;",
     "MOV r1.x, r0; MOV r2, fragment.color; ADD result.color, r1, r2;"},
};

}  // namespace

TEST(CompilerCoalesce, Cases) {
  run_cases(
      [](sl_program_struct *p) {
        sl_coalesce_registers(p);
        // The removed moves are NOPs until dead-code elimination.
        x_list_struct *kept = nullptr;
        // Only the instruction is freed inside the loop, not its list cell, so l->next stays
        // readable. Prepending collects the survivors backwards, hence the reversal at the end.
        for (x_list_struct *l = p->insns; l; l = l->next) {
          auto *i = static_cast<sl_insn_struct *>(l->data);
          if (i->opcode == SL_OP_NOP)
            sl_insn_free(i);
          else
            kept = x_list_prepend_(kept, i, nullptr);
        }
        // Frees the old cells alone: the surviving instructions now hang from kept.
        x_list_free_(p->insns, nullptr);
        p->insns = x_list_reverse(kept);
      },
      cases);
}

TEST(CompilerCoalesce, Constraint) {
  // Much the same instructions as follow the move in the table's first case. For destination r2
  // and source r1 the check fails, because r1 is overwritten while r2 is still to be read; with
  // the roles swapped it passes.
  sl_program_struct *p = body_program("ADD r3, r2, r2; MUL r1, r1, 2; ADD r4, r2, r3;");
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(check_coalesce_constraint(p->insns, 2, 1));
  EXPECT_TRUE(check_coalesce_constraint(p->insns, 1, 2));
  EXPECT_TRUE(check_coalesce_constraint(p->insns, 4, 3));
  sl_program_free(p);
}
