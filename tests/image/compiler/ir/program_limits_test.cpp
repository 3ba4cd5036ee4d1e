/*
 * Finds the smallest limits under which short assembly programs still pass sl_program_check_limits
 * and compares them with expected counts. Each test parses a program body through program_holder,
 * then lets needed() tighten one limit while the others stay at 1000. The locals test also calls
 * the check directly on both sides of a boundary.
 */
#include "image/compiler/ir/program_limits.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/read_program.h"

namespace {

using limits_array = std::array<int32_t, SL_LIMIT_COUNT>;

limits_array generous() {
  limits_array l;
  l.fill(1000);
  return l;
}

// The smallest value of one limit that the program still fits.
int32_t needed(const sl_program_struct *p, int which) {
  limits_array l = generous();
  // Counting up from 0 makes the first value that passes the minimum. 1000 itself is not tried, so
  // -1 means that no smaller value was enough.
  for (int32_t v = 0; v < 1000; v++) {
    l[which] = v;
    if (sl_program_check_limits(p, l.data())) return v;
  }
  return -1;
}

struct program_holder {
  sl_program_struct *p;
  explicit program_holder(const std::string &body, const char *header = "!!ARBfp1.0") {
    std::string error;
    p = read_program(std::string(header) + "\n" + body + "\nEND\n", &error);
    EXPECT_NE(p, nullptr) << error;
  }
  ~program_holder() { sl_program_free(p); }
};

}  // namespace

TEST(CompilerProgramLimits, TextureIndirections) {
  program_holder direct("TEX result.color, fragment.texcoord[0], texture[0], 2D;");
  EXPECT_EQ(needed(direct.p, SL_LIMIT_TEX_INDIRECTIONS), 1);
  EXPECT_EQ(needed(direct.p, SL_LIMIT_TEX_INSNS), 1);
  EXPECT_EQ(needed(direct.p, SL_LIMIT_ALU_INSNS), 0);
  EXPECT_EQ(needed(direct.p, SL_LIMIT_TEXCOORDS), 1);
  EXPECT_EQ(needed(direct.p, SL_LIMIT_TEXUNITS), 1);
  // The coordinate is computed in r0 before the TEX reads it, which adds a second indirection. The
  // coordinate and unit limits follow the highest index, not how many are used: texcoord[2] needs
  // 3 and texture[4] needs 5.
  program_holder computed("TEMP r0;\nADD r0, fragment.texcoord[2], 1;\nTEX result.color, r0, texture[4], 2D;");
  EXPECT_EQ(needed(computed.p, SL_LIMIT_TEX_INDIRECTIONS), 2);
  EXPECT_EQ(needed(computed.p, SL_LIMIT_TEXCOORDS), 3);
  EXPECT_EQ(needed(computed.p, SL_LIMIT_TEXUNITS), 5);
  EXPECT_EQ(needed(computed.p, SL_LIMIT_TEMPS), 1);
  // Other targets start counting indirections at 0.
  program_holder vp("TEX result.color, vertex.texcoord[0], texture[0], 2D;", "!!JXfp1.0");
  EXPECT_EQ(needed(vp.p, SL_LIMIT_TEX_INDIRECTIONS), 0);
}

TEST(CompilerProgramLimits, InstructionCosts) {
  struct {
    const char *body;
    int32_t insns;
  } cases[] = {
      {"TEMP r0;\nSIN_SAT r0, r0.x;", 11},
      {"TEMP r0, a, b;\nMUL r0, a.yxzw, b;", 4},
      {"TEMP r0, a;\nMUL r0, -a.yxzw, a;", 1},  // a swizzle under a negation costs nothing extra
      {"TEMP r0;\nSCS r0, r0.x;", 7},
      {"TEMP r0;\nLIT_SAT r0, r0;", 7},
      {"TEMP r0;\nPOW r0, r0.x, r0.y;", 3},
      {"TEMP r0;\nSWZ r0, r0, x, y, 0, 1;", 3},
      {"TEMP r0;\nFLR r0, r0;\nNOP;\nXPD r0, r0, r0;", 4},
  };
  // No body here samples a texture, so the total and the ALU count must agree. A MUL costs 1 by
  // itself; the bare swizzle a.yxzw raises it to 4.
  for (auto &c : cases) {
    program_holder h(c.body);
    EXPECT_EQ(needed(h.p, SL_LIMIT_INSNS), c.insns) << c.body;
    EXPECT_EQ(needed(h.p, SL_LIMIT_ALU_INSNS), c.insns) << c.body;
  }
}

TEST(CompilerProgramLimits, LocalsOutputsAndTemporaries) {
  program_holder h("TEMP r0, r1, r2;\nMOV r0, program.local[7];\nMOV result.texcoord[5], r0;");
  limits_array l = generous();
  l[SL_LIMIT_LOCALS] = 7;
  EXPECT_FALSE(sl_program_check_limits(h.p, l.data()));
  l[SL_LIMIT_LOCALS] = 8;
  EXPECT_TRUE(sl_program_check_limits(h.p, l.data()));
  EXPECT_EQ(needed(h.p, SL_LIMIT_TEXCOORDS), 6);
  // All three declared temporaries count, although only r0 is used.
  EXPECT_EQ(needed(h.p, SL_LIMIT_TEMPS), 3);
  // The attribute and parameter limits are the writer's to test.
  l = generous();
  l[SL_LIMIT_ATTRIBS] = 0;
  l[SL_LIMIT_PARAMS] = 0;
  EXPECT_TRUE(sl_program_check_limits(h.p, l.data()));
}
