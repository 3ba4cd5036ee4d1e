// Which fragment programs generated code draws as fused tap sums: weighted
// sums of rectangle reads at texture coordinate sets of their own, summed
// in order; anything else keeps the generated code's own loop.
#include <gtest/gtest.h>

#include <string>

#include "image/cpu/jit/tap_sum.h"
#include "tests/image/cpu/jit/jit_fixture.h"

namespace {

// p0 and p1 are locals 2 and 3, not 0 and 1, so a term that records local 2 shows that the
// program's own index is kept and not the order of declaration. Attribute a0 is set 1, and so on
// up to a3 at set 4.
const char kHeader[] =
    "PARAM p0 = program.local[2];\n"
    "PARAM p1 = program.local[3];\n"
    "ATTRIB a0 = fragment.texcoord[1];\n"
    "ATTRIB a1 = fragment.texcoord[2];\n"
    "ATTRIB a2 = fragment.texcoord[3];\n"
    "ATTRIB a3 = fragment.texcoord[4];\n"
    "OUTPUT o0 = result.color;\n"
    "TEMP r0, r1, r2;\n";

// Two pairs: the form of a narrow blur pass.
const char kPairs[] =
    "TEX r0, a0, texture[0], RECT;\n"
    "TEX r1, a1, texture[0], RECT;\n"
    "ADD r2, r0, r1;\n"
    "MUL r1, p0.x, r2;\n"
    "TEX r0, a2, texture[0], RECT;\n"
    "TEX r2, a3, texture[0], RECT;\n"
    "ADD r2, r0, r2;\n"
    "MAD o0, p0.y, r2, r1;\n";

// A body is appended to kHeader before parsing, and matches is the answer expected for the
// complete program.
struct Case {
  const char *name;
  const char *body;
  bool matches;
};

// The accepted forms show that a term may hold one tap or a pair, and that the weight may stand on
// either side of the product. The rejected ones include programs of equal arithmetic value, such
// as two pairs added before one shared weight, because the order of the operations has to be kept.
TEST(TapSumMatch, TellsTapSumsFromOtherPrograms) {
  const Case cases[] = {
      {"pairs", kPairs, true},
      {"a centre tap first, weights after the taps",
       "TEX r0, a0, texture[0], RECT;\n"
       "MUL r1, r0, p1.w;\n"
       "TEX r0, a1, texture[0], RECT;\n"
       "TEX r2, a2, texture[0], RECT;\n"
       "ADD r2, r0, r2;\n"
       "MAD o0, p0.z, r2, r1;\n",
       true},
      {"one tap", "TEX r0, a0, texture[0], RECT;\nMUL o0, p0.x, r0;\n", false},
      {"saturated sum",
       "TEX r0, a0, texture[0], RECT;\nTEX r1, a1, texture[0], RECT;\nADD r2, r0, r1;\nMUL_SAT o0, p0.x, r2;\n", false},
      {"two units",
       "TEX r0, a0, texture[0], RECT;\nTEX r1, a1, texture[1], RECT;\nADD r2, r0, r1;\nMUL o0, p0.x, r2;\n", false},
      {"one coordinate set read twice",
       "TEX r0, a0, texture[0], RECT;\nTEX r1, a0, texture[0], RECT;\nADD r2, r0, r1;\nMUL o0, p0.x, r2;\n", false},
      {"a read at a computed coordinate",
       "ADD r2, a0, p1;\nTEX r0, r2, texture[0], RECT;\nTEX r1, a1, texture[0], RECT;\nADD r2, r0, r1;\n"
       "MUL o0, p0.x, r2;\n",
       false},
      {"a sum of pairs before the weight",
       "TEX r0, a0, texture[0], RECT;\nTEX r1, a1, texture[0], RECT;\nADD r2, r0, r1;\nTEX r0, a2, texture[0], RECT;\n"
       "TEX r1, a3, texture[0], RECT;\nADD r1, r0, r1;\nADD r2, r2, r1;\nMUL o0, p0.x, r2;\n",
       false},
      {"a tap left out of the sum",
       "TEX r0, a0, texture[0], RECT;\nTEX r1, a1, texture[0], RECT;\nTEX r2, a2, texture[0], RECT;\nADD r2, r0, r1;\n"
       "MUL o0, p0.x, r2;\n",
       false},
      {"a weight that is not an argument",
       "TEX r0, a0, texture[0], RECT;\nTEX r1, a1, texture[0], RECT;\nADD r2, r0, r1;\nMUL o0, r0.x, r2;\n", false},
      {"the colour written before the last term",
       "TEX r0, a0, texture[0], RECT;\nTEX r1, a1, texture[0], RECT;\nADD r2, r0, r1;\nMUL o0, p0.x, r2;\n"
       "MOV r0, r2;\n",
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fe_jit_test::SourcePtr source = fe_jit_test::parse(std::string(kHeader) + c.body);
    // A syntax slip in a body would otherwise pass for a correct rejection.
    ASSERT_NE(source, nullptr);
    fe_jit_tap_sum sum{};
    EXPECT_EQ(fe_jit_match_tap_sum(source.get(), &sum), c.matches);
  }
}

// kPairs computes p0.x * (t0 + t1) and then adds p0.y * (t2 + t3). The match must hold that as two
// terms: taps 0 and 1 with component 0, then taps 2 and 3 with component 1.
TEST(TapSumMatch, KeepsTheTermsAndTheirOrder) {
  fe_jit_test::SourcePtr source = fe_jit_test::parse(std::string(kHeader) + kPairs);
  ASSERT_NE(source, nullptr);
  fe_jit_tap_sum sum{};
  ASSERT_TRUE(fe_jit_match_tap_sum(source.get(), &sum));
  EXPECT_EQ(sum.unit, 0u);
  // The counts are asserted, not just expected, because the lines after them index the arrays by
  // these numbers.
  ASSERT_EQ(sum.taps, 4u);
  for (uint32_t t = 0; t < 4; t++) EXPECT_EQ(sum.coord[t], t + 1);
  ASSERT_EQ(sum.terms, 2u);
  EXPECT_EQ(sum.term[0].a, 0);
  EXPECT_EQ(sum.term[0].b, 1);
  EXPECT_EQ(sum.term[0].local, 2);
  EXPECT_EQ(sum.term[0].component, 0);
  // kPairs writes the product as "p0.x, r2", with the weight as the first operand, and the term
  // has to remember that side.
  EXPECT_TRUE(sum.term[0].weight_first);
  EXPECT_EQ(sum.term[1].a, 2);
  EXPECT_EQ(sum.term[1].b, 3);
  EXPECT_EQ(sum.term[1].component, 1);
}

}  // namespace
