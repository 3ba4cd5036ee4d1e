// Expression, operator, constructor and built-in lowering.
#include <gtest/gtest.h>

#include "tests/image/compiler/lowering/lowering_test_util.h"

namespace {

// Returns the parser's messages in place of the program when there isn't exactly one kernel, so a
// broken row shows its cause in the comparison and the rows after it still run.
std::string body_lines(const std::string &params, const std::string &body) {
  compiled_source s("kernel vec4 k(" + params + "){" + body + "}");
  if (s.kernels.size() != 1) return "<no kernel> " + testing::PrintToString(s.parser.all());
  return s.lines();
}

}  // namespace

// The swizzles can be read letter by letter. For `v.zx = a.xy` the mask xz takes letters one and
// three of yxxx, so x gets a.y and z gets a.x. In the constructor row, yzw takes x, y and z of r1,
// and the second move then replaces w, so those two moves can't change places. CMP picks its
// second operand when the first is below zero, which is why `c.x > 0.0` tests -c.x.
TEST(LoweringExpressions, Table) {
  struct row {
    const char *params;
    const char *body;
    const char *lines;
  } rows[] = {
      // A constant assigned to a whole variable only rebinds it.
      {"", "float x = 2.0; x = x * 3.0; return vec4(x);", "MOV result.color, 6.0;\n"},
      // Assigning to a selection moves in one masked instruction.
      {"vec4 a", "vec4 v = vec4(0.0); v.zx = a.xy; return v;",
       "MOV r0, 0.0;\nMOV r0.xz, program.local[0].yxxx;\nMOV r1, r0;\nMOV result.color, r1;\n"},
      // A vec4 from 1.0, the x and y of a register and 0.0.
      {"vec4 a", "vec4 v = a * 2.0; return vec4(1.0, v.xy, 0.0);",
       "MUL r0, program.local[0], 2.0;\nMOV r1, r0;\nMOV r2.yzw, r1.wxyz;\nMOV r2.xw, {1.0, 0.0, 0.0, 0.0};\n"
       "MOV result.color, r2;\n"},
      {"float a", "return vec4(clamp(a, 0.0, 1.0));", "MOV_SAT r0, program.local[0];\nMOV result.color, r0.x;\n"},
      {"vec4 a, float b", "return max(a, b);",
       "MAX r0, program.local[0], program.local[1].x;\nMOV result.color, r0;\n"},
      {"vec4 c", "return c.x > 0.0 ? c : vec4(0.0);",
       "CMP r0, -program.local[0].x, program.local[0], 0.0;\nMOV result.color, r0;\n"},
      {"", "return vec4(vec3(2.0), 1.0);", "MOV result.color, {2.0, 2.0, 2.0, 1.0};\n"},
      {"vec4 a", "return vec4(a[1]);", "MOV result.color, program.local[0].y;\n"},
  };
  // The full text is compared, so register numbering, the copies and the printed form of constants
  // are all part of what is expected.
  for (const row &r : rows) EXPECT_EQ(body_lines(r.params, r.body), r.lines) << r.body;
}

// Each row breaks one rule: a constant index must be 0 to 3 for a vec4, an index must be a
// constant, a constructor must fill all four elements, and an arm of `?:` may not assign to an
// outer variable. A conditional becomes a CMP that selects between two values, not a branch, so
// such an assignment would not depend on the condition.
TEST(LoweringExpressions, Errors) {
  struct row {
    const char *body;
    const char *error;
  } rows[] = {
      {"vec4 v = c; return vec4(v[4]);", "invalid vector index"},
      {"int i = int(c.x); return vec4(c[i]);", "array indices must be known at compile time"},
      {"return vec4(c.x, c.y);", "vector constructor doesn't define all elements"},
      {"float x = 0.0; vec4 r = c.x > 0.5 ? vec4(x = 1.0) : c; return r;",
       "assigning to variables defined outside conditionals is unsupported: x"},
  };
  for (const row &r : rows) {
    compiled_source s(std::string("kernel vec4 k(vec4 c){") + r.body + "}");
    EXPECT_EQ(s.kernels.size(), 0u) << r.body;
    ASSERT_FALSE(s.errors().empty()) << r.body << testing::PrintToString(s.parser.all());
    // Only the first error is compared; later ones may follow from it.
    EXPECT_EQ(s.errors()[0], r.error) << r.body;
  }
}

// The out parameter b has to reach the caller's r, and the call must leave its multiply in the
// kernel's own code. The function none ends without a return; this gives one warning for its one
// call, and the kernel still compiles.
TEST(LoweringExpressions, FunctionsExpandInPlace) {
  compiled_source s("void twice(in vec4 a, out vec4 b) { b = a * 2.0; }"
                    "float none(float x) { x = x; }"
                    "kernel vec4 k(vec4 c){ vec4 r; twice(c, r); return r + vec4(none(1.0)); }");
  ASSERT_EQ(s.kernels.size(), 1u) << testing::PrintToString(s.parser.all());
  EXPECT_NE(s.lines().find("MUL r0, program.local[0], 2.0;"), std::string::npos) << s.lines();
  EXPECT_EQ(s.warnings(), std::vector<std::string>{"control reaches end of non-void function"});
}

// A call's own variables may be assigned in a conditional arm, and a name
// is found in the bindings of the call that is running, calls nested or not.
TEST(LoweringExpressions, CallsInConditionalsBindTheirOwnNames) {
  // The name t stands for one variable in the kernel and another in each running call. The true
  // arm amounts to c * 2 and the false arm to c * 4, with one call as the argument of the other.
  compiled_source s("vec4 scaled(vec4 a) { vec4 t = a; t = t * 2.0; return t; }"
                    "kernel vec4 k(vec4 c){ vec4 t = c; vec4 r = c.x > 0.5 ? scaled(t) : scaled(scaled(c));"
                    " t = r; return t; }");
  ASSERT_EQ(s.kernels.size(), 1u) << testing::PrintToString(s.parser.all());
  EXPECT_TRUE(s.errors().empty()) << testing::PrintToString(s.parser.all());
  EXPECT_NE(s.lines().find("CMP"), std::string::npos) << s.lines();
}

// A built-in that isn't implemented doesn't stop the kernel; the warning is the only sign of it.
TEST(LoweringExpressions, UnimplementedBuiltinWarns) {
  compiled_source s("kernel vec4 k(vec4 c){ return vec4(dFdY(c.x)); }");
  ASSERT_EQ(s.kernels.size(), 1u) << testing::PrintToString(s.parser.all());
  EXPECT_EQ(s.warnings(), std::vector<std::string>{"builtin function `dFdY' unimplemented"});
}

// Bit n of direct_texunits stands for sampler n. Two reads at the plain coordinate keep bit 0 set,
// while one read at a shifted coordinate leaves it clear.
TEST(LoweringExpressions, SamplerReadAtAnOffsetIsIndirect) {
  compiled_source direct("kernel vec4 k(sampler s){ return sample(s, samplerCoord(s)) + sample(s, samplerCoord(s)); }");
  ASSERT_EQ(direct.kernels.size(), 1u);
  EXPECT_EQ(direct.kernel()->direct_texunits, 1u);
  compiled_source offset("kernel vec4 k(sampler s){ return sample(s, samplerCoord(s) + vec2(1.0)); }");
  ASSERT_EQ(offset.kernels.size(), 1u);
  EXPECT_EQ(offset.kernel()->direct_texunits, 0u);
  compiled_source size("kernel vec4 k(sampler s){ return vec4(samplerSize(s), destCoord()); }");
  ASSERT_EQ(size.kernels.size(), 1u) << testing::PrintToString(size.parser.all());
  // No transform is needed here, so the sampler's size takes the first local vector, 0.
  EXPECT_EQ(size.kernel()->sampler_extent[0], 0);
  // The result depends on destCoord(), so the kernel isn't position invariant. It is still linear
  // although it has a sampler parameter, since it asks for the size and never samples.
  EXPECT_FALSE(size.kernel()->attributes & SL_KERNEL_POSITION_INVARIANT);
  EXPECT_TRUE(size.kernel()->attributes & SL_KERNEL_LINEAR);
}
