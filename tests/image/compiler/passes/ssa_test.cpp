/*
 * Checks the conversion into SSA form and back. On the way in, full writes get registers of their
 * own, and a masked write of a register is split into a full write of a temporary and a MASK that
 * merges it with the old value. On the way out, each MASK turns into a copy of the old value
 * followed by a masked write. The flag in the program records which form it is in, and the way
 * back depends on it.
 */
#include "image/compiler/passes/from_ssa.h"
#include "image/compiler/passes/to_ssa.h"

#include "tests/image/compiler/passes/pass_test.h"

namespace {

// MASK takes the old value, the new value and the component bits, with x as 1, y as 2, z as 4 and
// w as 8. In the first case the mask .xy gives 3, and r1 stands for what r0 held before, which
// this body never writes.
const pass_case to_cases[] = {
    {"a masked write becomes a write of a temporary and a merge",
     "ADD r0.xy, fragment.texcoord[0], fragment.texcoord[1]; MUL result.color, r0, program.local[0];",
     "ADD r0, fragment.texcoord[0], fragment.texcoord[1]; MASK r2, r1, r0, 3; MUL r3, r2, program.local[0];"
     "MOV result.color, r3;"},
    {"an output written by an operation other than MOV goes through a register", "MUL result.color, fragment.color, 2;",
     "MUL r0, fragment.color, 2; MOV result.color, r0;"},
    {"moves into outputs and masked writes of outputs stay",
     "MOV result.color.xyz, fragment.color; MOV result.color.w, 1; MOV result.depth, fragment.position;",
     "MOV result.color.xyz, fragment.color; MOV result.color.w, 1; MOV result.depth, fragment.position;"},
    {"every full write gets its own register", "MOV r0, fragment.color; ADD r0, r0, r0; MOV result.color, r0;",
     "MOV r0, fragment.color; ADD r1, r0, r0; MOV result.color, r1;"},
};

// The copy of the old value has to come first, or it would overwrite the new components. In the
// first case the ADD can then write r2.xy itself and r0 disappears. That works only if the merge
// directly follows the ADD and nothing reads r0 later; the other two cases each break one of these
// conditions and keep r0.
const pass_case from_cases[] = {
    {"the merge takes over the operation that computed its temporary",
     "ADD r0, fragment.texcoord[0], fragment.texcoord[1]; MASK r2, r1, r0, 3; MUL r3, r2, program.local[0];"
     "MOV result.color, r3;",
     "MOV r2, r1; ADD r2.xy, fragment.texcoord[0], fragment.texcoord[1]; MUL r3, r2, program.local[0];"
     "MOV result.color, r3;"},
    {"a temporary read later stays and is moved in masked",
     "ADD r0, fragment.color, 1; MASK r2, r1, r0, 1; ADD result.color, r2, r0;",
     "ADD r0, fragment.color, 1; MOV r2, r1; MOV r2.x, r0; ADD result.color, r2, r0;"},
    {"a merge not directly after its temporary's write",
     "ADD r0, fragment.color, 1; MOV r3, r0; MASK r2, r1, r0, 8; MOV result.color, r2;",
     "ADD r0, fragment.color, 1; MOV r3, r0; MOV r2, r1; MOV r2.w, r0; MOV result.color, r2;"},
};

void from_ssa(sl_program_struct *p) {
  // A parsed body does not carry the flag, and without it the conversion would leave the MASK in
  // place.
  p->flags |= SL_FLAG_SSA;
  sl_program_from_ssa(p);
  EXPECT_FALSE(p->flags & SL_FLAG_SSA);
}

}  // namespace

TEST(CompilerSSA, ToSSA) {
  run_cases(
      [](sl_program_struct *p) {
        sl_program_to_ssa(p);
        EXPECT_TRUE(p->flags & SL_FLAG_SSA);
      },
      to_cases);
}

TEST(CompilerSSA, FromSSA) { run_cases(from_ssa, from_cases); }

TEST(CompilerSSA, RoundTripOfAMaskedWrite) {
  sl_program_struct *p = body_program("ADD r0.xy, fragment.texcoord[0], fragment.texcoord[1];"
                                      "MUL result.color, r0, program.local[0];");
  ASSERT_NE(p, nullptr);
  sl_program_to_ssa(p);
  // The temporary, the old value, the merged value and the product take r0 to r3.
  EXPECT_EQ(p->reg_count, 4);
  sl_program_from_ssa(p);
  EXPECT_TRUE(same_program(p,
                           "MOV r2, r1; ADD r2.xy, fragment.texcoord[0], fragment.texcoord[1];"
                           "MUL r3, r2, program.local[0]; MOV result.color, r3;"));
  sl_program_free(p);
}

// The body contains a MASK but the flag is not set, so the text must come back unchanged.
TEST(CompilerSSA, FromSSALeavesOtherProgramsAlone) {
  sl_program_struct *p = body_program("MASK r2, r1, r0, 3; MOV result.color, r2;");
  ASSERT_NE(p, nullptr);
  sl_program_from_ssa(p);
  EXPECT_TRUE(same_program(p, "MASK r2, r1, r0, 3; MOV result.color, r2;"));
  sl_program_free(p);
}
