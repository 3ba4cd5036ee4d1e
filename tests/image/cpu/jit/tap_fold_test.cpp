// Which fragment programs generated code draws as fused tap folds: reads
// at texture coordinate sets of their own, folded by MIN or by MAX into
// the colour, each read once; anything else keeps the generated code's own
// loop. A fold whose taps do not step along the texels draws the code's
// attribute buffers, folded.
#include <gtest/gtest.h>

#include <string>

#include <cstring>

#include "image/cpu/jit/tap_fold.h"
#include "tests/image/cpu/jit/jit_fixture.h"
#include "tests/image/cpu/jit/sampler_texture.h"

namespace {

// Sets 1 to 3 are bound to a0 to a2, so a program that reads them in that order has tap t at
// coordinate set t + 1. The bodies below are appended to this text and use only the names it
// declares.
const char kHeader[] =
    "ATTRIB a0 = fragment.texcoord[1];\n"
    "ATTRIB a1 = fragment.texcoord[2];\n"
    "ATTRIB a2 = fragment.texcoord[3];\n"
    "PARAM p0 = program.local[2];\n"
    "OUTPUT o0 = result.color;\n"
    "TEMP r0, r1, r2;\n";

// The form of a morphology pass that reads the running result (unit 1).
const char kAddPass[] =
    "TEX r0, a0, texture[1], RECT;\n"
    "TEX r1, a1, texture[0], RECT;\n"
    "MIN r1, r0, r1;\n"
    "TEX r0, a2, texture[0], RECT;\n"
    "MIN o0, r1, r0;\n";

// One body to append to kHeader, with the answer the matcher must give for the whole program.
struct Case {
  const char *name;
  const char *body;
  bool matches;
};

// The accepted pair shows that reads may use different units and that the fold may be a chain or
// start from a later tap. "One tap" folds r0 with itself, which leaves a single read and therefore
// no match.
TEST(TapFoldMatch, TellsTapFoldsFromOtherPrograms) {
  const Case cases[] = {
      {"a pass with the running result", kAddPass, true},
      {"maxima folded as a tree",
       "TEX r0, a0, texture[0], RECT;\nTEX r1, a1, texture[0], RECT;\nMAX r2, r0, r1;\nTEX r0, a2, texture[0], RECT;\n"
       "MAX o0, r0, r2;\n",
       true},
      {"one tap", "TEX r0, a0, texture[0], RECT;\nMIN o0, r0, r0;\n", false},
      {"minima and maxima",
       "TEX r0, a0, texture[0], RECT;\nTEX r1, a1, texture[0], RECT;\nMIN r2, r0, r1;\nTEX r0, a2, texture[0], RECT;\n"
       "MAX o0, r2, r0;\n",
       false},
      {"saturated", "TEX r0, a0, texture[0], RECT;\nTEX r1, a1, texture[0], RECT;\nMIN_SAT o0, r0, r1;\n", false},
      {"a negated operand", "TEX r0, a0, texture[0], RECT;\nTEX r1, a1, texture[0], RECT;\nMIN o0, r0, -r1;\n", false},
      {"a swizzled operand", "TEX r0, a0, texture[0], RECT;\nTEX r1, a1, texture[0], RECT;\nMIN o0, r0, r1.yxzw;\n",
       false},
      {"one coordinate set read twice",
       "TEX r0, a0, texture[0], RECT;\nTEX r1, a0, texture[1], RECT;\nMIN o0, r0, r1;\n", false},
      {"a tap folded twice",
       "TEX r0, a0, texture[0], RECT;\nTEX r1, a1, texture[0], RECT;\nMIN r2, r0, r1;\nMIN o0, r2, r1;\n", false},
      {"a tap left out of the fold",
       "TEX r0, a0, texture[0], RECT;\nTEX r1, a1, texture[0], RECT;\nTEX r2, a2, texture[0], RECT;\n"
       "MIN o0, r0, r1;\n",
       false},
      {"a read at a computed coordinate",
       "ADD r2, a0, p0;\nTEX r0, r2, texture[0], RECT;\nTEX r1, a1, texture[0], RECT;\nMIN o0, r0, r1;\n", false},
      {"an argument in the fold", "TEX r0, a0, texture[0], RECT;\nTEX r1, a1, texture[0], RECT;\nMIN r2, r0, r1;\n"
                                  "MIN o0, r2, p0;\n",
       false},
      {"the colour written before the end",
       "TEX r0, a0, texture[0], RECT;\nTEX r1, a1, texture[0], RECT;\nMIN o0, r0, r1;\nMOV r0, r1;\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fe_jit_test::SourcePtr source = fe_jit_test::parse(std::string(kHeader) + c.body);
    // A body that failed to parse must stop the test here, or its rejection could not be told from
    // the matcher's own answer.
    ASSERT_NE(source, nullptr);
    fe_jit_tap_fold fold{};
    EXPECT_EQ(fe_jit_match_tap_fold(source.get(), &fold), c.matches);
  }
}

// Entries are expected in the order the program reads them, not the order it folds them. kAddPass
// reads a0 from unit 1, then a1 and a2 from unit 0, which gives units 1, 0, 0 and coordinate sets
// 1, 2, 3.
TEST(TapFoldMatch, KeepsEachTapsUnitAndCoordinateSet) {
  fe_jit_test::SourcePtr source = fe_jit_test::parse(std::string(kHeader) + kAddPass);
  ASSERT_NE(source, nullptr);
  fe_jit_tap_fold fold{};
  ASSERT_TRUE(fe_jit_match_tap_fold(source.get(), &fold));
  EXPECT_FALSE(fold.max);
  ASSERT_EQ(fold.taps, 3u);
  const uint32_t units[] = {1, 0, 0};
  for (uint32_t t = 0; t < 3; t++) {
    EXPECT_EQ(fold.unit[t], units[t]);
    EXPECT_EQ(fold.coord[t], t + 1);
  }
  // The compiled program finds every tap among its attributes.
  fe_jit_test::CpuPtr code = fe_jit_test::jit(source.get());
  ASSERT_NE(code, nullptr);
  // The handle is opaque to callers. The cast reaches the fold kept with the compiled program, and
  // a null there means that no fused draw was chosen.
  const auto *program = static_cast<const fe_jit_program *>(code.get());
  ASSERT_NE(program->tap_fold, nullptr);
  EXPECT_EQ(program->tap_fold->taps, 3u);
}

// Restores the fused loop's switch.
struct TapFoldsSwitch {
  // Running in a destructor covers the early return of a failed ASSERT as well, so later tests in
  // the process do not inherit a switch left off. It sets the switch on and does not bring back an
  // earlier value.
  ~TapFoldsSwitch() { fe_jit_set_tap_folds_enabled(true); }
};

// Each program is compiled once per code form and drawn twice, with the fused loop off and then
// on, so the switch is the only difference between the two pictures.
TEST(TapFoldRender, ChunksOffTheTexelStepsFoldTheAttributeBuffers) {
  TapFoldsSwitch restore;
  // Set 0 holds each pixel's centre, set 1 does not move along the row.
  for (const char *op : {"MIN", "MAX"}) {
    SCOPED_TRACE(op);
    fe_jit_test::SourcePtr source = fe_jit_test::parse(
        std::string("TEMP r0, r1;\nTEX r0, fragment.texcoord[0], texture[1], RECT;\n"
                    "TEX r1, fragment.texcoord[1], texture[1], RECT;\n") +
        op + " result.color, r0, r1;\n");
    ASSERT_NE(source, nullptr);
    fe_jit_test::Texture rect(FE_FORMAT_RGBA_8, 40, 6, 1, FE_WRAP_BLACK);
    // A zero border makes any read outside the texture give the same known colour in both draws.
    for (float &c : rect.unit.border) c = 0;
    for (bool wide : fe_jit_test::code_forms()) {
      SCOPED_TRACE(wide ? "wide form" : "four-pixel form");
      fe_jit_test::CpuPtr code = fe_jit_test::jit_as(source.get(), wide);
      ASSERT_NE(code, nullptr);
      // Without a fold in the program both draws would take the code's own loop, and the
      // comparison would pass without testing anything.
      ASSERT_NE(static_cast<const fe_jit_program *>(code.get())->tap_fold, nullptr);
      std::vector<float> pictures[2];
      for (int fused = 0; fused < 2; fused++) {
        fe_jit_set_tap_folds_enabled(fused != 0);
        fe_jit_test::Row row(45);
        // The program samples texture[1] for both taps, so the texture has to sit in unit 1.
        row.state.units[1] = &rect.unit;
        row.draw(code.get(), 2);
        pictures[fused] = row.pixels;
      }
      // Index 3 is the alpha of the first pixel. If it still held -7, two untouched rows would
      // compare equal below.
      ASSERT_NE(pictures[0][3], -7.0f) << "nothing was drawn";
      // The comparison is of bits, four bytes to a float, so a zero of the other sign or a
      // different NaN counts as a difference.
      EXPECT_EQ(0, std::memcmp(pictures[0].data(), pictures[1].data(), 4 * pictures[0].size()));
    }
  }
}

}  // namespace
