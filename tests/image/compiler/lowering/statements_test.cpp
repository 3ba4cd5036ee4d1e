// Statement lowering: compile-time control flow and loop limits.
#include <gtest/gtest.h>

#include "tests/image/compiler/lowering/lowering_test_util.h"

namespace {

// The loop text sits between the setup of r and the return, so a row can use r and c freely and
// may declare its own counter.
std::string loop_kernel(const std::string &loop) {
  return "kernel vec4 k(vec4 c){ vec4 r = c; " + loop + " return r; }";
}

}  // namespace

// The rows fit one rule: a condition may be evaluated 255 times. A `for` or `while` with 254
// passes evaluates it 254 times as true and once as false, which is 255. A `do` loop tests after
// the body, so 255 passes also need 255 tests and it gets one pass more. The `for` without a
// condition never ends by itself and must stop at the same limit.
TEST(LoweringStatements, LoopLimits) {
  struct row {
    const char *loop;
    bool compiles;
  } rows[] = {
      {"for (int i = 0; i < 254; i++) r = r + 1.0;", true},
      {"for (int i = 0; i < 255; i++) r = r + 1.0;", false},
      {"for (int i = 0; i < 300; i++) r = r + 1.0;", false},
      {"for (int i = 0; ; i++) r = r + 1.0;", false},
      {"int i = 0; while (i < 254) { r = r + 1.0; i++; }", true},
      {"int i = 0; while (i < 255) { r = r + 1.0; i++; }", false},
      {"int i = 0; do { r = r + 1.0; i++; } while (i < 255);", true},
      {"int i = 0; do { r = r + 1.0; i++; } while (i < 256);", false},
  };
  for (const row &r : rows) {
    compiled_source s(loop_kernel(r.loop));
    // A row that hits the limit must give no kernel and a single error, not one for each pass.
    EXPECT_EQ(s.kernels.size(), r.compiles ? 1u : 0u) << r.loop;
    if (r.compiles)
      EXPECT_TRUE(s.errors().empty()) << r.loop << testing::PrintToString(s.parser.all());
    else
      EXPECT_EQ(s.errors(), std::vector<std::string>{"too many loop iterations"}) << r.loop;
  }
}

// On entry r is only another name for the parameter, so the first multiply reads program.local[0]
// directly. The first assignment in the loop gives r its register r1, filled with the old value
// and then overwritten. From the second pass on, each pass is a copy, a multiply and a move back.
// The multiplies by 0.0 and 1.0 are kept, as lowering doesn't simplify them.
TEST(LoweringStatements, ConstantLoopUnrollsWithoutLoopCode) {
  compiled_source s("kernel vec4 k(vec4 c){ vec4 r = c; for (int i = 0; i < 4; i++) r = r * float(i); return r; }");
  ASSERT_EQ(s.kernels.size(), 1u) << testing::PrintToString(s.parser.all());
  // The loop variable is the constant 0, 1, 2, 3 in turn; reading the
  // variable r copies its register, assigning moves into r's own register.
  EXPECT_EQ(s.lines(),
            "MUL r0, program.local[0], 0.0;\n"
            "MOV r1, program.local[0];\n"
            "MOV r1, r0;\n"
            "MOV r2, r1;\n"
            "MUL r3, r2, 1.0;\n"
            "MOV r1, r3;\n"
            "MOV r4, r1;\n"
            "MUL r5, r4, 2.0;\n"
            "MOV r1, r5;\n"
            "MOV r6, r1;\n"
            "MUL r7, r6, 3.0;\n"
            "MOV r1, r7;\n"
            "MOV r8, r1;\n"
            "MOV result.color, r8;\n");
}

// Control flow is settled while compiling, so a condition that reads c has no value to decide on.
// The last row is different: its operands are constants, and it is the `||` that can't be
// evaluated.
TEST(LoweringStatements, DataDependentConditions) {
  struct row {
    const char *body;
    const char *error;
  } rows[] = {
      {"if (c.x > 0.5) c = c * 2.0;", "data-dependent if statements are unsupported"},
      {"while (c.x > 0.5) c = c * 2.0;", "data-dependent while statements are unsupported"},
      {"do c = c * 2.0; while (c.x > 0.5);", "data dependent do while statements are unsupported"},
      {"for (; c.x > 0.5; ) c = c * 2.0;", "data depdendent for statements are unsupported"},
      {"while (vec4(1.0, 0.0, 1.0, 1.0).x > 2.0 || false) c = c;", "unimplemented binary operator"},
  };
  for (const row &r : rows) {
    compiled_source s(std::string("kernel vec4 k(vec4 c){") + r.body + " return c; }");
    EXPECT_EQ(s.kernels.size(), 0u) << r.body;
    // A message may be reported as an ordinary or as an internal error. Both are gathered,
    // ordinary ones first, so the table needn't say which level a row uses.
    std::vector<std::string> all = s.errors();
    for (const std::string &e : s.internal_errors()) all.push_back(e);
    ASSERT_FALSE(all.empty()) << r.body;
    EXPECT_EQ(all[0], r.error) << r.body;
  }
}

// The error doesn't end the unrolling: the body is lowered once for each of the two passes and
// reports its break each time.
TEST(LoweringStatements, UnsupportedStatementsAndEarlyReturn) {
  compiled_source a("kernel vec4 k(vec4 c){ for (int i = 0; i < 2; i++) { break; } return c; }");
  EXPECT_EQ(a.errors(), (std::vector<std::string>{"break statements are unsupported",
                                                  "break statements are unsupported"}));
  // Statements after the return leave nothing behind: there is no multiply, and the returned value
  // is the parameter as it was.
  compiled_source b("kernel vec4 k(vec4 c){ return c; c = c * 2.0; }");
  ASSERT_EQ(b.kernels.size(), 1u);
  EXPECT_EQ(b.lines(), "MOV result.color, program.local[0];\n");
}

// Looks for bare digits in the whole program text, register and local numbers included. The kernel
// must stay so small that no index contains a 4, or the second check would fail for the wrong
// reason.
TEST(LoweringStatements, IfOnConstantsLowersOneBranch) {
  compiled_source s("kernel vec4 k(vec4 c){ if (1.0 < 2.0) c = c * 3.0; else c = c * 4.0; return c; }");
  ASSERT_EQ(s.kernels.size(), 1u) << testing::PrintToString(s.parser.all());
  EXPECT_NE(s.lines().find("3"), std::string::npos) << s.lines();
  EXPECT_EQ(s.lines().find("4"), std::string::npos) << s.lines();
}
