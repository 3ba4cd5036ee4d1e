/*
 * Splits fragment programs into constant, vertex and fragment parts and compares the parts with
 * expected text. The splitting tests build a hoisted on the stack, which reads the body, runs
 * sl_program_hoist at once and keeps the outputs until it goes out of scope. A value moved out is
 * written to a free texture coordinate or program local, and the fragment program reads it back
 * from there. Some tests also check that the input is unchanged when no split happens.
 */
#include "image/compiler/passes/hoist.h"

#include "tests/image/compiler/passes/pass_test.h"

namespace {

// Owns the input and the outputs and frees them together, so it must not be copied.
struct hoisted {
  sl_program_struct *input = nullptr;
  sl_program_struct *programs[3] = {nullptr, nullptr, nullptr};
  bool split = false;
  int locals = -1;
  // Starts as true so that a later check for false shows that the pass stored a result.
  bool texture_class = true;

  hoisted(const char *body, int max_texcoords, int max_locals, bool claim = true) {
    input = body_program(body);
    if (input) split = sl_program_hoist(input, programs, max_texcoords, max_locals, &locals, &texture_class, claim);
  }
  ~hoisted() {
    sl_program_free(input);
    for (sl_program_struct *p : programs) sl_program_free(p);
  }
  sl_program_struct *constant() const { return programs[SL_HOIST_CONSTANT]; }
  sl_program_struct *vertex() const { return programs[SL_HOIST_VERTEX]; }
  sl_program_struct *fragment() const { return programs[SL_HOIST_FRAGMENT]; }
};

const char *const coordinate_map =
    "MAD r0, fragment.texcoord[0], program.local[0], program.local[1]; TEX r1, r0, texture[0], 2D;"
    "MOV result.color, r1;";

}  // namespace

TEST(CompilerHoist, AffineCoordinateMovesToTheVertexProgram) {
  hoisted h(coordinate_map, 4, 8);
  ASSERT_TRUE(h.split);
  EXPECT_EQ(h.constant(), nullptr);
  EXPECT_TRUE(same_program(h.vertex(),
                           "MAD r0, vertex.texcoord[0], program.local[0], program.local[1]; MOV result.texcoord[1], r0;"));
  EXPECT_TRUE(same_program(h.fragment(), "MOV r0, fragment.texcoord[1]; TEX r1, r0, texture[0], 2D; MOV result.color, r1;"));
  EXPECT_EQ(h.vertex()->target, SL_TARGET_ARBVP);
  EXPECT_TRUE(h.vertex()->flags & SL_FLAG_POSITION_INVARIANT);
  EXPECT_EQ(h.fragment()->target, SL_TARGET_ARBFP);
  EXPECT_EQ(h.input->reg_count, 3);
  EXPECT_EQ(h.vertex()->reg_count, 3);
  EXPECT_EQ(h.locals, 2);
  // Texture reads count as per-pixel work, so no output is of the texture
  // class.
  EXPECT_FALSE(h.texture_class);
}

TEST(CompilerHoist, NothingMovesWithoutAFreeCoordinate) {
  // The body already reads texcoord[0], so a limit of 0 or 1 leaves no room for the result, which
  // needs texcoord[1].
  for (int t : {0, 1}) {
    SCOPED_TRACE(t);
    hoisted h(coordinate_map, t, 8);
    EXPECT_FALSE(h.split);
    EXPECT_EQ(h.vertex(), nullptr);
    EXPECT_EQ(h.fragment(), nullptr);
    EXPECT_TRUE(same_program(h.input, coordinate_map));
  }
}

TEST(CompilerHoist, AProductOfAttributesStaysPerPixel) {
  // Interpolating a product is not the product of interpolated values: with both factors running
  // from 0 to 1, the middle should be 0.25, while interpolating between the end products gives
  // 0.5.
  const char *body = "MUL r0, fragment.texcoord[0], fragment.texcoord[1]; TEX r1, r0, texture[0], 2D; MOV result.color, r1;";
  hoisted h(body, 8, 8);
  EXPECT_FALSE(h.split);
  EXPECT_TRUE(same_program(h.input, body));
}

TEST(CompilerHoist, AProductOfLocalsMovesToTheConstantProgram) {
  hoisted h("MUL r0, program.local[0], program.local[1]; TEX r1, fragment.texcoord[0], texture[0], 2D;"
            "MUL result.color, r1, r0;",
            8, 8);
  ASSERT_TRUE(h.split);
  // The product depends on no interpolated value, so it needs no per-pixel work. It is stored in
  // local 2, the first after the two in use.
  EXPECT_TRUE(same_program(h.constant(), "MUL r0, program.local[0], program.local[1]; MOV program.local[2], r0;"));
  EXPECT_EQ(h.vertex(), nullptr);
  EXPECT_TRUE(same_program(h.fragment(),
                           "MOV r0, program.local[2]; TEX r1, fragment.texcoord[0], texture[0], 2D; MUL r2, r1, r0;"
                           "MOV result.color, r2;"));
  EXPECT_EQ(h.constant()->target, 0x10014u);
  EXPECT_EQ(h.locals, 3);
}

TEST(CompilerHoist, LocalsRunOut) {
  hoisted h("MUL r0, program.local[0], program.local[1]; TEX r1, fragment.texcoord[0], texture[0], 2D;"
            "MUL result.color, r1, r0;",
            8, 2);
  // The two factors take both locals allowed, so the product has no slot to go to; the count
  // reported is still 2.
  EXPECT_FALSE(h.split);
  EXPECT_EQ(h.locals, 2);
}

TEST(CompilerHoist, ClaimingCoordinates) {
  const char *body = "SUB r0, fragment.texcoord[0], program.local[0]; KIL r0; MOV result.color, fragment.color;";
  {
    hoisted h(body, 8, 8, true);
    ASSERT_TRUE(h.split);
    EXPECT_TRUE(same_program(h.vertex(), "SUB r0, vertex.texcoord[0], program.local[0]; MOV result.texcoord[1], r0;"));
    // KIL stays in the fragment program.
    EXPECT_TRUE(same_program(h.fragment(), "MOV r0, fragment.texcoord[1]; KIL r0; MOV result.color, fragment.color;"));
  }
  {
    // The last argument alone differs from the block above: eight coordinates are allowed, yet
    // without claiming, none is taken.
    hoisted h(body, 8, 8, false);
    EXPECT_FALSE(h.split);
  }
}

TEST(CompilerHoist, CoordinatesTheFragmentProgramStillReadsPassThrough) {
  hoisted h("MAD r0, fragment.texcoord[0], program.local[0], program.local[1]; TEX r1, r0, texture[0], 2D;"
            "TEX r2, fragment.texcoord[2], texture[1], 2D; ADD result.color, r1, r2;",
            4, 8);
  ASSERT_TRUE(h.split);
  // texcoord[2] is copied because the second TEX still reads it; texcoord[0] is not, since its one
  // reader moved. The computed value goes to texcoord[1], which the body leaves unused.
  EXPECT_TRUE(same_program(h.vertex(),
                           "MOV result.texcoord[2], vertex.texcoord[2];"
                           "MAD r0, vertex.texcoord[0], program.local[0], program.local[1]; MOV result.texcoord[1], r0;"));
  EXPECT_TRUE(same_program(h.fragment(),
                           "MOV r0, fragment.texcoord[1]; TEX r1, r0, texture[0], 2D;"
                           "TEX r2, fragment.texcoord[2], texture[1], 2D; ADD r3, r1, r2; MOV result.color, r3;"));
  EXPECT_EQ(h.input->reg_count, 5);
}

TEST(CompilerHoist, Vertexify) {
  sl_program_struct *p = body_program("MAD r0, fragment.position, fragment.color.x, -fragment.texcoord[3].wzyx;");
  ASSERT_NE(p, nullptr);
  insn_vertexify(insn_at(p, 0));
  EXPECT_TRUE(same_program(p, "MAD r0, vertex.position, vertex.color.x, -vertex.texcoord[3].wzyx;"));
  sl_program_free(p);
}
