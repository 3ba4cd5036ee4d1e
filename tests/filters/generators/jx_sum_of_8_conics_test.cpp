/*
 * Checks a generator that draws conic curves over a base colour, at three levels: the conversion
 * of points to coefficients, the kernel application it plans and the pixels it renders. The first
 * test calls the conversion directly and evaluates the polynomial it returns. The others make the
 * filter by name, set inputs by key and read the output again after a change, so one filter object
 * shows both kernels as inputNV34 switches between them.
 */
#include "filters/generators/jx_sum_of_8_conics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/distortion_test_support.h"

using namespace distortion_test;

namespace {

struct Coefficients {
  float A, B, C, D, E, F, k, H, I, J;
  double conic(double x, double y) const { return A * x * x + B * x * y + C * y * y + D * x + E * y + F; }
};

Coefficients convert(float a, float b, float c, float d, float e, float f, float g) {
  // Zeroed first, so a coefficient the call left unwritten would read 0 and not an indeterminate
  // value.
  Coefficients o{};
  convertPointsToCoefficients(&o.A, &o.B, &o.C, &o.D, &o.E, &o.F, &o.k, &o.H, &o.I, &o.J, a, b, c, d, e, f, g);
  return o;
}

}  // namespace

// The focal parameter: (2L)²/0.1 for linear 0 (L = 0.01 for coincident
// points), 50 otherwise; the conic vanishes at its vertex and the cross
// line on the axis.
TEST(JXSumOf8Conics, CoefficientsOfTheCurve) {
  EXPECT_FLOAT_EQ(convert(0, 0, 0, 0, 0.1f, 0.1f, 0).k, static_cast<float>(0.02f * 0.02f / 0.1));
  EXPECT_EQ(convert(3, 4, 30, 9, 0.1f, 0.1f, 1).k, 50);
  EXPECT_EQ(convert(3, 4, 30, 9, 0.1f, 0.1f, -0.5f).k, 50);
  for (float f : {0.0f, 0.5f, 1.0f, 2.0f}) {
    const Coefficients c = convert(12, -7, 20, 3, 0.5f, f, 1);
    // Dividing by 100 lets the raw polynomial be off by 0.1: x² alone is 144 here, which magnifies
    // the rounding of float coefficients.
    EXPECT_NEAR(c.conic(12, -7) / 100, 0, 1e-3) << f;
    EXPECT_NEAR(c.H * 12 + c.I * -7 + c.J, 0, 1e-4) << f;
  }
}

TEST(JXSumOf8Conics, KernelsAndArgumentCounts) {
  MRAutoreleasePool pool;
  Ref<JXFilter> f = filter_test::make("JXSumOf8Conics", {});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  EXPECT_EQ(out.only().kernelName, "add8conics");
  EXPECT_EQ(out.only().arguments.size(), 31u);
  EXPECT_TRUE(DXRectIsInfinite(out.image()->extent()));
  // The attenuation 0.5 is the exponent 1.
  EXPECT_FLOAT_EQ(vectorArgument(out.only(), 29)->X(), 1);
  Ref<MRNumber> yes = number(1);
  f->setValue_forKey(yes.get(), S("inputNV34").get());
  out = read(f.get());
  EXPECT_EQ(out.only().kernelName, "add8conicsNV34");
  EXPECT_EQ(out.only().arguments.size(), 15u);
}

// A parabola in curve colour over the base; with inputNV34 the curves 5 to
// 8 and the noise play no part; lengths and antialias values of 0 keep
// every pixel finite.
TEST(JXSumOf8ConicsPixels, CurveOverBaseAndNV34) {
  MRAutoreleasePool pool;
  // Pixels at 0.01 units: the vertex at pixel 16, the focus 10 pixels to
  // the right, the curve a few pixels wide (antialias 0.05).
  Ref<JXVector> one = vec(0.01, 0.01), centre = vec(0.16, 0.16), focus = vec(0.26, 0.16), far = vec(0.05, 0.05);
  Ref<JXVector> antialias = JXVector::vectorWithX(0.05, 0.05, 0.05, 0.05);
  Ref<JXColor> base = JXColor::colorWithRed(0, 0, 0), curve = JXColor::colorWithRed(1, 1, 1);
  Ref<JXVector> ecc = JXVector::vectorWithX(1, 1, 1, 1);
  Ref<JXVector> length = JXVector::vectorWithX(0.1, 0, 0, 0), falloff = JXVector::vectorWithX(5, 5, 5, 5);
  Ref<MRNumber> noNoise = number(0), yes = number(1), noise = number(1);
  Ref<JXFilter> f = filter_test::make(
      "JXSumOf8Conics", {{"inputScreenScaling", one.get()}, {"inputBaseColor", base.get()},
                         {"inputCurveColor", curve.get()}, {"inputNoiseAmount", noNoise.get()},
                         {"inputCenter1", centre.get()}, {"inputFocus1", focus.get()}, {"inputEccentricity1", ecc.get()},
                         {"inputAntialias1", antialias.get()}, {"inputFalloff1", falloff.get()}});
  std::vector<uint8_t> r = filter_test::render(read(f.get()).image(), 32, 32);
  // At four bytes a pixel, row 15, column 16 starts at byte 1984, and row 31, column 31 at 4092,
  // the last pixel. Red alone is enough for a white curve on black.
  const size_t vertex = (15 * 32 + 16) * 4, corner = (31 * 32 + 31) * 4;
  EXPECT_GT(r[vertex], 100);
  EXPECT_LT(r[corner], 5);
  f->setValue_forKey(yes.get(), S("inputNV34").get());
  // Taken with the flag already on, so the comparison below sees only the three inputs changed
  // afterwards, not the change of kernel.
  std::vector<uint8_t> before = filter_test::render(read(f.get()).image(), 32, 32);
  f->setValue_forKey(far.get(), S("inputCenter6").get());
  f->setValue_forKey(noise.get(), S("inputNoiseAmount").get());
  f->setValue_forKey(ecc.get(), S("inputAttenuation2").get());
  EXPECT_EQ(filter_test::render(read(f.get()).image(), 32, 32), before);
  // Each key gets (0.1, 0, 0, 0) on a fresh filter, which puts one non-zero value beside three
  // zeros. Rendering to floats keeps a NaN or infinity visible that 8-bit pixels would hide.
  for (const char* key : {"inputLength1", "inputAntialias1", "inputFalloff1", "inputAttenuation1"})
    for (double nv : {0.0, 1.0}) {
      Ref<JXFilter> g = filter_test::make("JXSumOf8Conics", {{"inputScreenScaling", one.get()}, {key, length.get()}});
      Ref<MRNumber> flag = number(nv);
      g->setValue_forKey(flag.get(), S("inputNV34").get());
      std::vector<float> px = filter_test::renderFloat(read(g.get()).image(), 16, 16);
      for (float v : px) ASSERT_TRUE(std::isfinite(v)) << key;
    }
}
