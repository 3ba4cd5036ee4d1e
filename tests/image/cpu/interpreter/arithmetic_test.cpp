// One-instruction programs run by the interpreter: each operation is run with
// its sources uniform (program parameters) and per pixel (temporaries), and
// both forms must give the same bits.

#include <gtest/gtest.h>

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <limits>

#include "image/cpu/fp_control.h"
#include "image/cpu/interpreter/arithmetic.h"
#include "row_fixture.h"

namespace {

using fe_test::bits_of;
using fe_test::Row;
using fe_test::Vec;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

Vec splat(float f) { return {f, f, f, f}; }

// Runs "op result.color, s0, s1, ..." over a row of 3 pixels with the
// sources as parameters and again copied into temporaries; checks that every
// pixel of both runs holds the same bits and returns the result.
Vec eval(const char *op, std::initializer_list<Vec> sources) {
  Row uniform(3), vector(3);
  std::string args, temps, moves;
  int n = 0;
  for (const Vec &s : sources) {
    for (Row *r : {&uniform, &vector}) std::memcpy(r->params[n], s.data(), 16);
    args += std::string(", ") + "program.local[" + std::to_string(n) + "]";
    temps += (n ? ", t" : "TEMP t") + std::to_string(n);
    moves += "MOV t" + std::to_string(n) + ", program.local[" + std::to_string(n) + "];\n";
    n++;
  }
  std::string targs;
  for (int i = 0; i < n; i++) targs += ", t" + std::to_string(i);
  uniform.run(fe_test::program(std::string(op) + " result.color" + args + ";\n"));
  vector.run(fe_test::program(temps + ";\n" + moves + op + " result.color" + targs + ";\n"));
  Vec r = uniform.at(0);
  for (uint32_t i = 0; i < 3; i++)
    for (int c = 0; c < 4; c++) {
      EXPECT_EQ(bits_of(uniform.at(i)[c]), bits_of(r[c])) << op << " pixel " << i;
      EXPECT_EQ(bits_of(vector.at(i)[c]), bits_of(r[c])) << op << " per-pixel form, pixel " << i;
    }
  return r;
}

float eval_x(const char *op, std::initializer_list<Vec> sources) { return eval(op, sources)[0]; }

TEST(InterpreterArithmetic, TranscendentalsAtTheirEdges) {
  EXPECT_EQ(bits_of(eval_x("COS", {splat(0)})), 0x3F7FA4B1u);
  EXPECT_EQ(eval_x("SIN", {splat(0)}), 0.0f);
  EXPECT_NEAR(eval_x("COS", {splat(3.14159265f)}), -1.0014f, 1e-4);
  EXPECT_NEAR(eval_x("SIN", {splat(1.57079633f)}), 1.0038f, 1e-4);
  EXPECT_NEAR(eval_x("EX2", {splat(0.5f)}), 1.4142122f, 1e-6);
  EXPECT_EQ(eval_x("EX2", {splat(-130)}), 0.0f);
  EXPECT_EQ(eval_x("EX2", {splat(3)}), 8.0f);
  // Far below, the fraction no longer overflows the polynomial into NaN;
  // above 128 the exponent does not wrap.
  EXPECT_EQ(eval_x("EX2", {splat(-2e10f)}), 0.0f);
  EXPECT_EQ(eval_x("EX2", {splat(-kInf)}), 0.0f);
  EXPECT_EQ(eval_x("EX2", {splat(200)}), kInf);
  EXPECT_EQ(eval_x("EX2", {splat(128)}), kInf);
  EXPECT_EQ(eval_x("LG2", {splat(-8)}), 3.0f);
  EXPECT_EQ(eval_x("LG2", {splat(0)}), -127.0f);
  EXPECT_EQ(eval_x("LG2", {splat(kInf)}), 128.0f);
  EXPECT_NEAR(eval_x("RSQ", {splat(-4)}), 0.5f, 1e-6);
  EXPECT_NEAR(eval_x("RCP", {splat(3)}), 1.0f / 3, 1e-6);
  // SCS: the sine polynomial at a.x + pi/2 in x, at a in the other lanes.
  Vec scs = eval("SCS", {splat(0)});
  EXPECT_EQ(bits_of(scs[0]), bits_of(eval_x("SIN", {splat(std::bit_cast<float>(0x3FC90FDBu))})));
  EXPECT_NEAR(scs[0], 1.0038f, 1e-4);
  EXPECT_EQ(scs[1], 0.0f);
  EXPECT_EQ(scs[3], 0.0f);
}

TEST(InterpreterArithmetic, PowerTable) {
  struct Case {
    float a, b, expected, tolerance;
  } cases[] = {
      {0, 2, 0, 0}, {-2, 2, 0, 0}, {kNaN, 1, 0, 0}, {7, 0, 1, 0},
      {2, 10, 1024, 1e-2f}, {9, 0.5f, 3, 1e-3f},
  };
  for (const Case &c : cases) {
    float r = eval_x("POW", {splat(c.a), splat(c.b)});
    EXPECT_NEAR(r, c.expected, c.tolerance) << c.a << " ^ " << c.b;
    if (c.tolerance == 0) {
      EXPECT_EQ(bits_of(r), bits_of(c.expected)) << c.a << " ^ " << c.b;
    }
  }
}

TEST(InterpreterArithmetic, FloorMinMaxAndComparisons) {
  EXPECT_EQ(eval_x("FLR", {splat(3e9f)}), -2147483648.0f);
  EXPECT_EQ(eval_x("FLR", {splat(-0.5f)}), -1.0f);
  EXPECT_EQ(eval_x("FRC", {splat(-0.25f)}), 0.75f);
  EXPECT_EQ(eval_x("MIN", {splat(kNaN), splat(1)}), 1.0f);
  EXPECT_TRUE(std::isnan(eval_x("MIN", {splat(1), splat(kNaN)})));
  EXPECT_EQ(eval_x("MAX", {splat(kNaN), splat(1)}), 1.0f);
  EXPECT_TRUE(std::isnan(eval_x("MAX", {splat(1), splat(kNaN)})));
  EXPECT_EQ(eval_x("CMP", {splat(-0.0f), splat(5), splat(6)}), 6.0f);
  EXPECT_EQ(eval_x("CMP", {splat(-1), splat(5), splat(6)}), 5.0f);
  EXPECT_EQ(eval_x("CMP", {splat(kNaN), splat(5), splat(6)}), 6.0f);
  EXPECT_EQ(eval_x("SGE", {splat(1), splat(1)}), 1.0f);
  EXPECT_EQ(eval_x("SGE", {splat(kNaN), splat(1)}), 0.0f);
  EXPECT_EQ(eval_x("SLT", {splat(0), splat(1)}), 1.0f);
  Vec abs = eval("ABS", {{-0.0f, -2, kNaN, 3}});
  EXPECT_FALSE(std::signbit(abs[0]));
  EXPECT_EQ(abs[1], 2.0f);
  EXPECT_FALSE(std::signbit(abs[2]));
}

TEST(InterpreterArithmetic, SaturationClampsAndTurnsNaNToOne) {
  EXPECT_EQ(eval("MOV_SAT", {{kNaN, -3, 0.5f, 7}}), (Vec{1, 0, 0.5f, 1}));
}

TEST(InterpreterArithmetic, VectorOperationsAndTheirSummationOrder) {
  Vec a{1, 2, 3, 4}, b{5, 6, 7, 8};
  EXPECT_EQ(eval("DP2", {a, b}), splat(17));
  EXPECT_EQ(eval("DP3", {a, b}), splat(38));
  EXPECT_EQ(eval("DP4", {a, b}), splat(70));
  // DPH ignores a.w; DP2H ignores a.z, a.w and b.z.
  EXPECT_EQ(eval("DPH", {a, b}), splat(46));
  EXPECT_EQ(eval("DPH", {{1, 2, 3, 999}, b}), splat(46));
  EXPECT_EQ(eval("DP2H", {{1, 2, 999, 999}, {5, 6, 999, 8}}), splat(25));
  EXPECT_EQ(eval("XPD", {{1, 0, 0, 1}, {0, 1, 0, 1}}), (Vec{0, 0, 1, 0}));
  EXPECT_EQ(eval("DST", {a, b}), (Vec{1, 12, 3, 8}));
  EXPECT_EQ(eval("LRP", {splat(0.25f), splat(8), splat(4)}), splat(5));
  EXPECT_EQ(eval("MAD", {a, b, splat(1)}), (Vec{6, 13, 22, 33}));
  // DP4 adds (z + w) + y before x: with these values a left-to-right sum
  // gives a different last bit under rounding toward minus infinity.
  Vec big{1.0f, 1e-8f, 1e-8f, 1e-8f}, ones{1, 1, 1, 1};
  float expected = 1.0f + ((1e-8f + 1e-8f) + 1e-8f);
  EXPECT_EQ(bits_of(eval_x("DP4", {big, ones})), bits_of(expected));
}

TEST(InterpreterArithmetic, LitTable) {
  EXPECT_EQ(eval("LIT", {{0.5f, 0, 0, 0}}), (Vec{1, 0.5f, 1, 1}));  // pow(0, 0) = 1
  EXPECT_EQ(eval("LIT", {{0, 2, 0, 2}}), (Vec{1, 0, 0, 1}));
  EXPECT_EQ(eval("LIT", {{-1, 2, 0, 2}}), (Vec{1, 0, 0, 1}));
  EXPECT_NEAR(eval("LIT", {{1, 2, 0, 3}})[2], 8.0f, 1e-5);
}

// The interpreter rounds toward minus infinity, whatever mode the caller
// runs in, and gives the caller's mode back.
TEST(InterpreterArithmetic, AdditionRoundsDownAndTheCallersModeSurvives) {
  const uint32_t saved = _mm_getcsr();
  // Round toward plus infinity in the caller.
  _mm_setcsr((saved & ~0x6000u) | 0x4000u);
  const uint32_t caller = _mm_getcsr();
  float r = eval_x("ADD", {splat(-1.0f), splat(-1e-8f)});
  // The control bits come back; the exception flags are sticky and may have
  // been raised by the test itself meanwhile.
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, caller & ~0x3Fu);
  _mm_setcsr(saved);
  EXPECT_EQ(static_cast<double>(r), -1.0000001192092896);
}

TEST(InterpreterArithmetic, ControlScopeRestoresTheModeWhenAnExceptionLeaves) {
  const uint32_t saved = _mm_getcsr();
  try {
    fe_pixel::ScopedControl control(fe_pixel::kControlFloor);
    EXPECT_EQ(_mm_getcsr(), (saved & fe_pixel::kControlKeep) | 0xBFC0u);
    throw std::runtime_error("raised inside");
  } catch (const std::runtime_error &) {
  }
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, saved & ~0x3Fu);
}

TEST(InterpreterArithmetic, NamedRoutinesMatchTheHandlers) {
  fe_pixel::ScopedControl control(fe_pixel::kControlFloor);
  __m128 a = _mm_setr_ps(1, 2, 3, 4), b = _mm_setr_ps(5, 6, 7, 8);
  alignas(16) float r[4];
  _mm_store_ps(r, insn_DP3(a, b));
  EXPECT_EQ(r[3], 38.0f);
  _mm_store_ps(r, insn_CMP(_mm_setr_ps(-1, 1, -0.0f, 0), a, b));
  EXPECT_EQ((Vec{r[0], r[1], r[2], r[3]}), (Vec{1, 6, 7, 8}));
  _mm_store_ps(r, insn_COS(_mm_setzero_ps()));
  EXPECT_EQ(bits_of(r[0]), 0x3F7FA4B1u);
}

}  // namespace
