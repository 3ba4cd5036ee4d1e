/*
 * Checks two passes that change the order of instructions. Grouping moves arithmetic out from
 * between texture reads where no dependency forbids it, and keeps the register numbers. Reordering
 * goes by the depth of the operands, drops work that no output or KIL needs, and leaves the
 * program out of SSA form with new register numbers.
 */
#include "image/compiler/passes/group_texrefs.h"
#include "image/compiler/passes/reorder.h"

#include "tests/image/compiler/passes/pass_test.h"

namespace {

// The third case shows the limit of the grouping: r1 needs the first read and feeds the second, so
// the ADD can go neither above nor below and the reads stay apart.
const pass_case grouping[] = {
    {"a feeder of a read moves above the read before it",
     "TEX r0, fragment.texcoord[0], texture[0], 2D; ADD r1, fragment.texcoord[1], fragment.texcoord[2];"
     "TEX r2, r1, texture[1], 2D; ADD result.color, r0, r2;",
     "ADD r1, fragment.texcoord[1], fragment.texcoord[2]; TEX r0, fragment.texcoord[0], texture[0], 2D;"
     "TEX r2, r1, texture[1], 2D; ADD result.color, r0, r2;"},
    {"a consumer of a read moves below the read after it",
     "TEX r0, fragment.texcoord[0], texture[0], 2D; MUL r1, r0, 2; TEX r2, fragment.texcoord[1], texture[1], 2D;"
     "ADD result.color, r1, r2;",
     "TEX r0, fragment.texcoord[0], texture[0], 2D; TEX r2, fragment.texcoord[1], texture[1], 2D; MUL r1, r0, 2;"
     "ADD result.color, r1, r2;"},
    {"dependent instructions keep their order",
     "TEX r0, fragment.texcoord[0], texture[0], 2D; ADD r1, r0, fragment.texcoord[2]; TEX r2, r1, texture[1], 2D;"
     "MOV result.color, r2;",
     "TEX r0, fragment.texcoord[0], texture[0], 2D; ADD r1, r0, fragment.texcoord[2]; TEX r2, r1, texture[1], 2D;"
     "MOV result.color, r2;"},
};

// The expected register numbers still tell the original order of the writes, so r1 ahead of r0 in
// an output means that the two were swapped. In the second case the chain ADD, MUL is two deep and
// comes before the single ADD, though that one is the first operand. In the masked case the value
// 1 had the number r1 until it was merged back into r2, which explains the gap. A MOV into the
// output is added where another operation wrote it directly.
const pass_case depth[] = {
    {"equal depths keep the operand order",
     "ADD r1, fragment.texcoord[0], fragment.texcoord[1]; MUL r2, fragment.texcoord[2], fragment.texcoord[3];"
     "MAD result.color, r2, r2, r1;",
     "MUL r1, fragment.texcoord[2], fragment.texcoord[3]; ADD r0, fragment.texcoord[0], fragment.texcoord[1];"
     "MAD r2, r1, r1, r0; MOV result.color, r2;"},
    {"deeper operands first",
     "ADD r2, fragment.texcoord[1], 1; ADD r0, fragment.texcoord[0], 1; MUL r1, r0, 2; ADD result.color, r2, r1;",
     "ADD r1, fragment.texcoord[0], 1; MUL r2, r1, 2; ADD r0, fragment.texcoord[1], 1; ADD r3, r0, r2;"
     "MOV result.color, r3;"},
    {"a last read keeps only the read and its coordinate",
     "ADD r0, fragment.texcoord[0], 1; MUL r1, fragment.color, 2; TEX r2, r0, texture[0], 2D; MOV result.color, r2;",
     "ADD r0, fragment.texcoord[0], 1; TEX r2, r0, texture[0], 2D; MOV result.color, r2;"},
    {"masked writes come back", "MOV r0, fragment.color; MOV r0.x, 1; MOV result.color, r0;",
     "MOV r0, fragment.color; MOV r2, r0; MOV r2.x, 1; MOV result.color, r2;"},
    // Every output write and every KIL is kept, not only what the last
    // instruction depends on.
    {"an output written in parts", "MOV result.color.xyz, fragment.color; MOV result.color.w, 1;",
     "MOV result.color.xyz, fragment.color; MOV result.color.w, 1;"},
    {"KIL", "SUB r0, fragment.color, 0.5; KIL r0; MOV result.color, fragment.color;",
     "SUB r0, fragment.color, 0.5; KIL r0; MOV result.color, fragment.color;"},
};

}  // namespace

TEST(CompilerGroupTexrefs, Cases) { run_cases(sl_program_group_texrefs, grouping); }

TEST(CompilerReorder, Cases) {
  run_cases(
      [](sl_program_struct *p) {
        // The SSA flag must be clear afterwards, since masked writes such as the one of r2.x
        // assign a register twice.
        sl_program_reorder(p);
        EXPECT_FALSE(p->flags & SL_FLAG_SSA);
      },
      depth);
}
