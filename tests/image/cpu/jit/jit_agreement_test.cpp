// Generated code against the interpreter: every opcode family over the
// same rows, bit for bit where both compute exactly, within the estimate
// instructions' tolerance elsewhere.
#include <cmath>
#include <cstring>

#include "tests/image/cpu/jit/jit_fixture.h"

using namespace fe_jit_test;

namespace {

// Both table-driven tests below walk these records, so a new entry must be a program the generator
// accepts in each form the processor can run. The tolerance applies only against the interpreter;
// between the two generated forms the bits must agree even where it is not 0. An entry that leaves
// it out gets the bit-for-bit comparison, so bodies built on estimates (RCP, RSQ, EX2, LG2, POW,
// SIN, COS) have to give one.
struct Case {
  const char *name;
  const char *body;
  float rel_tol = 0.0f;  // 0: the same bits
};

// Texture coordinate 0 is the pixel centre (x + 0.5, 0.5); the arguments
// and colours are those of the row fixture.
const Case cases[] = {
    {"ADD SUB MUL", "TEMP r0; ADD r0, fragment.texcoord[0], program.local[1]; SUB r0, r0, fragment.color;"
                    "MUL result.color, r0, program.local[2];"},
    {"MAD", "MAD result.color, fragment.texcoord[0], program.local[3], fragment.color;"},
    {"MIN MAX", "TEMP r0; MIN r0, fragment.texcoord[0].xxxx, program.local[20]; MAX result.color, r0, fragment.color;"},
    {"ABS and negation", "TEMP r0; SUB r0, program.local[1], fragment.texcoord[0].x; ABS r0, r0;"
                         "MOV result.color, -r0.wzyx;"},
    {"saturation", "TEMP r0; MUL r0, fragment.texcoord[0].x, {0.1, -0.1, 0.05, 2}; MOV_SAT result.color, r0;"},
    {"CMP", "TEMP r0; SUB r0, fragment.texcoord[0].x, {3, 10, 20.5, 30}; CMP result.color, r0, fragment.color, program.local[0];"},
    {"SGE SLT", "TEMP r0, r1; SGE r0, fragment.texcoord[0].x, {3, 10.5, 20, 31};"
                "SLT r1, fragment.texcoord[0].x, {5, 9.5, 25, 30}; ADD result.color, r0, r1.wzyx;"},
    {"FLR FRC", "TEMP r0, r1, r2; MUL r2, fragment.texcoord[0], {0.37, -0.41, 1.3, -2.7}; FLR r0, r2; FRC r1, r2;"
                "ADD result.color, r0, r1;"},
    {"DP3 DP4 DPH", "TEMP r0; DP3 r0.x, fragment.texcoord[0], program.local[4]; DP4 r0.y, fragment.texcoord[0], fragment.color;"
                    "DPH r0.z, fragment.texcoord[0], program.local[5]; MOV r0.w, 1; MOV result.color, r0;"},
    {"DST XPD", "TEMP r0, r1; DST r0, fragment.texcoord[0], program.local[6]; MOV r1, 0.5; XPD r1.xyz, fragment.texcoord[0], fragment.color;"
                "ADD result.color, r0, r1;"},
    {"SWZ", "SWZ result.color, fragment.texcoord[0], x, -y, 0, 1;"},
    {"LRP", "LRP result.color, program.local[0], fragment.texcoord[0], fragment.color;"},
    {"secondary colour", "MUL result.color, fragment.color.secondary, fragment.texcoord[0].x;"},
    {"RCP", "TEMP r0; RCP r0, fragment.texcoord[0].x; MUL result.color, r0, program.local[7];", 1e-3f},
    {"RSQ", "TEMP r0; RSQ r0, fragment.texcoord[0].x; MUL result.color, r0, program.local[7];", 1e-3f},
    {"EX2 LG2", "TEMP r0; MUL r0, fragment.texcoord[0].x, 0.1; EX2 r0.x, r0.x; LG2 r0.y, fragment.texcoord[0].x;"
                "MOV r0.zw, 1; MOV result.color, r0;", 1e-3f},
    {"POW", "POW result.color, fragment.texcoord[0].x, 0.3;", 2e-3f},
    {"SIN COS", "TEMP r0, r1; MUL r1, fragment.texcoord[0].x, 0.05; SIN r0.x, r1.x; COS r0.y, r1.x; MOV r0.zw, 0;"
                "MOV result.color, r0;", 2e-2f},
    {"many live values spill",
     "TEMP r0, r1, r2, r3, r4, r5, r6, r7; MUL r0, fragment.texcoord[0], program.local[1];"
     "MUL r1, fragment.texcoord[0], program.local[2]; MUL r2, fragment.texcoord[0], program.local[3];"
     "MUL r3, fragment.texcoord[0], program.local[4]; MUL r4, fragment.texcoord[0], program.local[5];"
     "MUL r5, fragment.texcoord[0], program.local[6]; MUL r6, fragment.texcoord[0], program.local[7];"
     "MUL r7, fragment.texcoord[0], program.local[8]; ADD r0, r0, r1; ADD r2, r2, r3; ADD r4, r4, r5;"
     "ADD r6, r6, r7; ADD r0, r0, r2; ADD r4, r4, r6; ADD result.color, r0, r4;"},
    // Arguments by component, read from the splats the render call writes,
    // and loads folded into their one use.
    {"colour matrix of arguments", "TEMP t; MUL t, fragment.color.x, program.local[0];"
                                   "MAD t, fragment.color.y, program.local[1], t; MAD t, fragment.color.z, program.local[2], t;"
                                   "MAD_SAT result.color, fragment.color.w, program.local[3], t;"},
    {"an argument whole and by component", "TEMP r0; MUL r0, program.local[4], program.local[4].y;"
                                           "SUB r0, r0, program.local[4].wzyx; MAD result.color, r0, fragment.texcoord[0].x, program.local[4].x;"},
    {"argument components first in non-commutative operations",
     "TEMP r0, r1; SUB r0, program.local[2].z, fragment.texcoord[0]; MIN r1, program.local[3].x, fragment.color;"
     "MAX r1, program.local[5].w, r1; CMP r0, r0, program.local[6].y, -program.local[6].x; ADD result.color, r0, r1;"},
    {"constants by component and negated", "TEMP r0; PARAM k = {0.5, -2, 3, 0.25}, m = {1, 2, 3, 4};"
                                           "MUL r0, fragment.texcoord[0].x, k.y; ADD r0, -r0, m.w;"
                                           "MAD result.color, r0, -program.local[1].z, {7, 8, 9, 10};"},
    // Lane-wise operations on attributes with uniform operands, written in
    // row form where the transposes cancel, and operations that mix
    // components, which keep them.
    {"row form: sums and products with constants and arguments",
     "TEMP r0, r1; ADD r0, fragment.color, fragment.texcoord[0]; MUL r0, r0, 0.375;"
     "MAD r1, fragment.color.secondary, {0.1, -0.2, 0.3, 0.4}, r0; MUL r1, r1, program.local[2];"
     "MAD result.color, r1, program.local[3].z, -fragment.texcoord[0];"},
    {"row form: minimum, maximum, reciprocal and a copy through registers",
     "TEMP r0, r1; MAX r0, fragment.texcoord[0], program.local[1].y; MIN r0, r0, {4, 5, 6, 7};"
     "MOV r1, r0; RCP r1.x, r1.x; MOV result.color, r1;", 1e-3f},
    {"row form kept out: swizzles and mixed components",
     "TEMP r0; ADD r0, fragment.color.wzyx, fragment.texcoord[0]; MUL r0.w, r0.x, fragment.color.y;"
     "MUL result.color, r0, fragment.color.x;"},
    {"arguments either side of a texture read",
     "TEMP r0, r1; MUL r1, fragment.texcoord[0].x, program.local[2].y; TEX r0, r1, texture[0], RECT;"
     "MAD result.color, r0, program.local[2].y, program.local[3].x;"},
};

// The error allowed is relative for large values and absolute for small ones, because the scale
// never drops below 1. With rel 1e-3, a wanted 50 allows 0.05, while a wanted 0.02 still allows
// 0.001 rather than 0.00002. A NaN matches only a NaN: if just the result is NaN, the comparison
// with it is false and the value is rejected.
bool close(float got, float want, float rel) {
  if (std::isnan(want)) return std::isnan(got);
  return std::fabs(got - want) <= rel * std::fmax(1.0f, std::fabs(want));
}

}  // namespace

// Each body runs in every form that code_forms() lists, and the interpreter's row is the reference
// for both.
TEST(JitAgreement, OpcodeFamiliesMatchTheInterpreter) {
  // 1000 pixels: two chunks, of 512 and 488, and a group of four that
  // runs past the end.
  for (bool wide : code_forms())
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(wide ? "wide form" : "four-pixel form");
    SourcePtr source = parse(c.body);
    // The ASSERT checks return from the whole test, so a body that fails to parse or compile also
    // ends the cases after it. The EXPECT checks let the loop go on.
    ASSERT_NE(source, nullptr);
    CpuPtr code = jit_as(source.get(), wide), reference = interpreter(source.get());
    ASSERT_NE(code, nullptr) << "the generator refused the program";
    // Without this check, a request answered with the other form would pass unnoticed, and one
    // form would be tested twice.
    EXPECT_EQ(static_cast<fe_jit_program *>(code.get())->wide, wide);
    ASSERT_NE(reference, nullptr);
    // Two separate rows, so that neither drawing can cover up pixels the other failed to write.
    Row a(1000), b(1000);
    a.draw(code.get());
    b.draw(reference.get());
    // The limit keeps a broken opcode from flooding the log. It is looked at only between pixels,
    // so the four channels of a pixel are always finished: entering one with 7 failures can end
    // with 11.
    int bad = 0;
    for (uint32_t i = 0; i < a.count && bad < 8; i++)
      for (int ch = 0; ch < 4; ch++) {
        float got = a.at(i, ch), want = b.at(i, ch);
        // Comparing bytes is stricter than == on floats: 0 and -0 count as different, and a NaN
        // agrees with a NaN of the same bits, which == would refuse.
        bool ok = c.rel_tol == 0.0f ? std::memcmp(&got, &want, 4) == 0 : close(got, want, c.rel_tol);
        if (!ok) {
          ADD_FAILURE() << "pixel " << i << " channel " << ch << ": " << got << " want " << want;
          bad++;
        }
      }
    // Nothing past the row is written.
    EXPECT_EQ(a.pixels[4 * 1000], -7.0f);
  }
}

// The wide form does the four-pixel form's operations in every lane: the
// same bits for every case, estimates and polynomials included.
TEST(JitAgreement, WideFormGivesTheFourPixelBits) {
  // A single listed form leaves nothing to compare, so the test is skipped rather than passed.
  if (code_forms().size() < 2) GTEST_SKIP() << "the processor has no AVX2";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SourcePtr source = parse(c.body);
    ASSERT_NE(source, nullptr);
    CpuPtr four = jit_as(source.get(), false), wide = jit_as(source.get(), true);
    ASSERT_NE(four, nullptr);
    ASSERT_NE(wide, nullptr);
    Row a(1000), b(1000);
    a.draw(four.get());
    b.draw(wide.get());
    // The whole buffers are compared, including what lies after the 1000 pixels, so a stray write
    // past the row by only one form shows up too. The factor 4 turns the count of floats into
    // bytes.
    EXPECT_EQ(0, std::memcmp(a.pixels.data(), b.pixels.data(), 4 * a.pixels.size()));
  }
}

// The pixel centres less 4 run from -3.5 to 4.5 over the nine pixels, so the first four have a
// negative KIL operand and the other five do not. One row thus holds both outcomes, with the
// change falling inside a group of eight.
TEST(JitAgreement, KilledPixelsAreDrawnAsTheInterpreterDrawsThem) {
  SourcePtr source = parse("TEMP r0; SUB r0, fragment.texcoord[0].x, 4; KIL r0; MOV result.color, fragment.color;");
  ASSERT_NE(source, nullptr);
  CpuPtr code = jit(source.get()), reference = interpreter(source.get());
  ASSERT_NE(code, nullptr);
  Row a(9), b(9);
  a.draw(code.get());
  b.draw(reference.get());
  EXPECT_EQ(a.pixels, b.pixels);
}

// Comparisons with NaN follow the interpreter: CMP takes its third operand
// for a NaN first operand.
TEST(JitAgreement, CmpOfNanTakesTheThirdOperand) {
  // The NaN comes from the reciprocal of 0, infinity, multiplied by 0. NaN is not below zero, so
  // CMP goes to its third operand, and the constants 1 and 2 make the choice visible.
  SourcePtr source = parse("TEMP r0; RCP r0, 0; MUL r0, r0, 0; CMP result.color, r0, {1, 1, 1, 1}, {2, 2, 2, 2};");
  ASSERT_NE(source, nullptr);
  CpuPtr code = jit(source.get()), reference = interpreter(source.get());
  ASSERT_NE(code, nullptr);
  Row a(4), b(4);
  a.draw(code.get());
  b.draw(reference.get());
  // The red channel is enough, since all four components of each operand are equal.
  for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(a.at(i, 0), b.at(i, 0));
}

// Here the expected values are fixed numbers and the interpreter is not run.
TEST(JitAgreement, Ex2IsZeroFarBelowAndInfiniteAbove) {
  // Each lane tests one range. -1e11 does not fit a 32-bit integer, -200 lies below the smallest
  // float power of two (2^-149), 200 lies above the largest finite one (2^127), and 0.5 is an
  // ordinary input whose result is the square root of 2. EX2 works on a scalar, hence one
  // instruction per lane.
  SourcePtr source = parse("TEMP r0; MOV r0, {-1e11, -200, 200, 0.5}; EX2 r0.x, r0.x; EX2 r0.y, r0.y; EX2 r0.z, r0.z;"
                           "EX2 r0.w, r0.w; MOV result.color, r0;");
  ASSERT_NE(source, nullptr);
  CpuPtr code = jit(source.get());
  ASSERT_NE(code, nullptr);
  Row a(4);
  a.draw(code.get());
  EXPECT_EQ(a.at(0, 0), 0.0f);
  EXPECT_EQ(a.at(0, 1), 0.0f);
  // isinf holds for both signs, so the sign is checked separately.
  EXPECT_TRUE(std::isinf(a.at(0, 2)) && a.at(0, 2) > 0);
  EXPECT_NEAR(a.at(0, 3), 1.41421f, 1e-3f);
}
