/*
 * Checks the pass that tracks registers holding one value in all components and drops component
 * selections when they are read, as any selection gives the same result there.
 */
#include "image/compiler/passes/scalar_elim.h"

#include "tests/image/compiler/passes/pass_test.h"

namespace {

// In the third case r0.x fills r1, adding 2 keeps r2 uniform, and so r2.yzwx becomes r2. RCP keeps
// its .x because a scalar instruction must name a component.
const pass_case cases[] = {
    {"selections of a dot product are dropped except for scalar instructions",
     "DP3 r1, r0, r2; MUL r3, r1.x, r2; RCP r4, r1.x;", "DP3 r1, r0, r2; MUL r3, r1, r2; RCP r4, r1.x;"},
    {"through a negation", "DP3 r1, r0, r2; MUL r3, -r1.y, r2.wzyx;", "DP3 r1, r0, r2; MUL r3, -r1, r2.wzyx;"},
    {"component-wise operations of single values", "MOV r1, r0.x; ADD r2, r1, 2; MUL r3, r2.yzwx, r0;",
     "MOV r1, r0.x; ADD r2, r1, 2; MUL r3, r2, r0;"},
    {"a masked write ends it", "DP3 r1, r0, r2; MOV r1.x, r0; MUL r3, r1.x, r2;",
     "DP3 r1, r0, r2; MOV r1.x, r0; MUL r3, r1.x, r2;"},
    {"a full write of another value ends it", "DP3 r1, r0, r2; MUL r1, r0, r2; MUL r3, r1.x, r2;",
     "DP3 r1, r0, r2; MUL r1, r0, r2; MUL r3, r1.x, r2;"},
    {"MAD is not component-wise in this sense", "MAD r1, r0.x, r0.y, r0.z; MUL r2, r1.x, r0;",
     "MAD r1, r0.x, r0.y, r0.z; MUL r2, r1.x, r0;"},
};

}  // namespace

TEST(CompilerScalarElim, Cases) { run_cases(sl_program_scalar_elim, cases); }
