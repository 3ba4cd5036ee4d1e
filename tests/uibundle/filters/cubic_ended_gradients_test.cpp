// The cubic-ended gradient generators: their coefficients, what they apply
// (an unset gamma as 1), and pixels against a double-precision reference.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/uibundle/filters/generator_test_support.h"

namespace {

using namespace generator_test;

// The order is that of the components in the coefficient vectors, so index ch means the same
// channel in both.
const char* const kChannels[] = {"Red", "Green", "Blue", "Alpha"};

// Builds names such as inputRedSlope0.
std::string key(const char* channel, const char* what) { return std::string("input") + channel + what; }

// A filter with usable points and colours already set; a test changes only what it is about. The
// points lie 32 apart on the x axis, so column x sits at t = x / 32. The values are also held in
// keep, which is declared before the filter and therefore destroyed after it, so they outlive it.
// The colours are repeated in blend() and must agree with it.
struct Inputs {
  std::vector<Ref<MRObject>> keep;
  Ref<JXFilter> filter;
  explicit Inputs(const char* name) : filter(make(name)) {
    set("inputPoint0", vec(0, 0));
    set("inputPoint1", vec(32, 0));
    set("inputColor0", colour(0.1, 0.2, 0.9, 1));
    set("inputColor1", colour(0.9, 0.6, 0.1, 0.5));
  }
  void set(const std::string& k, Ref<MRObject> v) {
    keep.push_back(v);
    filter->setValue_forKey(v.get(), S(k.c_str()).get());
  }
  // Gives all four channels the same number.
  void channels(const char* what, double v) {
    for (const char* c : kChannels) set(key(c, what), num(v));
  }
};

TEST(JXCubicGradientGenerator, CoefficientsAndArguments) {
  struct Case {
    double s0, s1, A, B, C;
  };
  // The cubic runs from 0 to 1 with slopes s0 and s1 at its ends: A = s0 + s1 - 2, B = 3 - 2 * s0
  // - s1, C = s0. For 0.5 and -1 that is -2.5, 3 and 0.5, which add up to 1; slopes of 1 and 1
  // leave the straight line.
  for (const Case c : {Case{0, 0, -2, 3, 0}, Case{1, 1, 0, 0, 1}, Case{0.5, -1, -2.5, 3, 0.5}}) {
    SCOPED_TRACE(testing::Message() << c.s0 << " " << c.s1);
    Inputs in("JXCubicGradientGenerator");
    in.channels("Slope0", c.s0);
    in.channels("Slope1", c.s1);
    Output out = read(in.filter.get());
    ASSERT_NE(out.image(), nullptr);
    const JXFilterApplication& a = out.last();
    EXPECT_EQ(a.kernelName, "cubicGradient");
    // Points and colours come first, then four coefficient vectors with one component per channel,
    // then gamma.
    ASSERT_EQ(a.arguments.size(), 9u);
    for (size_t ch = 0; ch < 4; ch++) {
      EXPECT_DOUBLE_EQ(vector(a, 4)->valueAtIndex(ch), c.A);
      EXPECT_DOUBLE_EQ(vector(a, 5)->valueAtIndex(ch), c.B);
      EXPECT_DOUBLE_EQ(vector(a, 6)->valueAtIndex(ch), c.C);
      EXPECT_DOUBLE_EQ(vector(a, 7)->valueAtIndex(ch), 0);
    }
    // inputGamma unset: 1, no shaping (before, the kernel raised).
    EXPECT_EQ(number(a, 8), 1);
  }
}

TEST(JXLinearGradientWithCubicEndsGenerator, CoefficientsAndArguments) {
  Inputs in("JXLinearGradientWithCubicEndsGenerator");
  in.channels("Break0", 0.25);
  in.channels("Break1", 0.75);
  in.channels("LinearSlope", 1);
  in.channels("LinearBias", 0);
  in.channels("Slope0", 0);
  in.channels("Slope1", 1);
  Ref<MRNumber> gamma = num(2.2);
  in.filter->setValue_forKey(gamma.get(), S("inputGamma").get());
  Output out = read(in.filter.get());
  ASSERT_NE(out.image(), nullptr);
  const JXFilterApplication& a = out.last();
  EXPECT_EQ(a.kernelName, "linearWithCubicEndsGradient");
  ASSERT_EQ(a.arguments.size(), 17u);
  // A gamma that is set is passed on as the same object.
  EXPECT_EQ(a.arguments[16].get(), gamma.get());
  EXPECT_DOUBLE_EQ(vector(a, 4)->X(), 0.25);   // Break0
  EXPECT_DOUBLE_EQ(vector(a, 5)->X(), 0.75);   // Break1
  // The start piece must meet the line at t = 0.25 in value and slope. With -16 and 8 the value is
  // -0.25 + 0.5 = 0.25 and the slope -3 + 4 = 1, both equal to the line's.
  EXPECT_DOUBLE_EQ(vector(a, 6)->X(), -16);    // A0
  EXPECT_DOUBLE_EQ(vector(a, 7)->X(), 8);      // B0
  EXPECT_DOUBLE_EQ(vector(a, 8)->X(), 0);      // C0 = s0
  EXPECT_DOUBLE_EQ(vector(a, 9)->X(), 0);      // D0
  // With s1 = m = 1, c = 0 the end piece is the line itself.
  EXPECT_NEAR(vector(a, 10)->X(), 0, 1e-6);
  EXPECT_NEAR(vector(a, 11)->X(), 0, 1e-6);
  EXPECT_NEAR(vector(a, 12)->X(), 1, 1e-6);
  EXPECT_NEAR(vector(a, 13)->X(), 0, 1e-6);
  EXPECT_DOUBLE_EQ(vector(a, 14)->X(), 1);     // LinearSlope
  EXPECT_DOUBLE_EQ(vector(a, 15)->X(), 0);     // LinearBias
}

TEST(JXCubicEndedGradients, UnsetPointsOrColoursGiveNil) {
  for (const char* name : {"JXCubicGradientGenerator", "JXLinearGradientWithCubicEndsGenerator"})
    for (const char* missing : {"inputPoint0", "inputPoint1", "inputColor0", "inputColor1"}) {
      SCOPED_TRACE(std::string(name) + " " + missing);
      Inputs in(name);
      // Setting null clears the value the constructor put there.
      in.filter->setValue_forKey(nullptr, S(missing).get());
      Output out;
      // The output is declared outside the macro because the statement inside has a scope of its
      // own.
      EXPECT_NO_THROW(out = read(in.filter.get()));
      EXPECT_EQ(out.object.get(), nullptr);
    }
}

// The blend of the unpremultiplied colours by h(t)^gamma per channel,
// premultiplied.
Pixel blend(const double h[4], double gamma, double x) {
  (void)x;
  // The same end colours that the Inputs constructor sets.
  const double c0[4] = {0.1, 0.2, 0.9, 1}, c1[4] = {0.9, 0.6, 0.1, 0.5};
  double v[4];
  for (int ch = 0; ch < 4; ch++) {
    // Clamping comes before the power, since steep slopes leave the range: slopes 2 and -1 give
    // 1.088 at t = 0.8. A negative base with gamma 0.5 would be NaN.
    const double f = std::pow(std::fmin(std::fmax(h[ch], 0.0), 1.0), gamma);
    v[ch] = c0[ch] + (c1[ch] - c0[ch]) * f;
  }
  // Colours are mixed unpremultiplied and multiplied by the mixed alpha last. Halfway, red is 0.5
  // and alpha 0.75, so red comes out as 0.375.
  return {v[0] * v[3], v[1] * v[3], v[2] * v[3], v[3]};
}

TEST(JXCubicEndedGradientPixels, FollowTheirPolynomials) {
  // Each channel has its own pair of slopes, so a mix-up between channels would show.
  const double slopes0[4] = {0, 1, 2, -1}, slopes1[4] = {0, 1, -1, 0.5};
  for (double gamma : {1.0, 2.0, 0.5}) {
    SCOPED_TRACE(gamma);
    Inputs in("JXCubicGradientGenerator");
    for (int ch = 0; ch < 4; ch++) {
      in.set(key(kChannels[ch], "Slope0"), num(slopes0[ch]));
      in.set(key(kChannels[ch], "Slope1"), num(slopes1[ch]));
    }
    in.set("inputGamma", num(gamma));
    Render r = render(read(in.filter.get()).image(), 32, 2);
    EXPECT_LE(worstError(r, [&](double x, double) {
                const double t = x / 32;
                double h[4];
                for (int ch = 0; ch < 4; ch++) {
                  const double s0 = slopes0[ch], s1 = slopes1[ch];
                  h[ch] = (s0 + s1 - 2) * t * t * t + (3 - 2 * s0 - s1) * t * t + s0 * t;
                }
                return blend(h, gamma, x);
              }),
              2.0);
  }
  // Pieces: the start cubic, the line, the end cubic; the defaults' Break0
  // 0 and Break1 1 (infinite coefficients) never reach a pixel.
  struct Ends {
    double b0, b1, m, c, s0, s1;
  };
  for (const Ends e : {Ends{0.25, 0.75, 1, 0, 0, 1}, Ends{0.3, 0.6, 0.8, 0.1, 2, 0}, Ends{0, 1, 1, 0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << e.b0 << " " << e.b1);
    Inputs in("JXLinearGradientWithCubicEndsGenerator");
    in.channels("Break0", e.b0);
    in.channels("Break1", e.b1);
    in.channels("LinearSlope", e.m);
    in.channels("LinearBias", e.c);
    in.channels("Slope0", e.s0);
    in.channels("Slope1", e.s1);
    Render r = render(read(in.filter.get()).image(), 32, 2);
    ASSERT_FALSE(r.empty());
    EXPECT_TRUE(clean(r));
    EXPECT_LE(worstError(r, [&](double x, double) {
                const double t = x / 32, b0 = e.b0, b1 = e.b1, m = e.m, c = e.c, s0 = e.s0, s1 = e.s1;
                double v;
                if (t < b0) {
                  // Starts at 0 with slope s0 and joins the line at b0. In the second case it
                  // reaches 0.34 at t = 0.3, the line's 0.8 * 0.3 + 0.1.
                  v = -(b0 * (m - s0) + 2 * c) / (b0 * b0 * b0) * t * t * t + (2 * b0 * (m - s0) + 3 * c) / (b0 * b0) * t * t + s0 * t;
                } else if (t > b1) {
                  // The end piece is a cubic in t - 1 with value 1 and slope s1 at t = 1. R is how
                  // far the line at b1 lies from the tangent there, and M is the difference of the
                  // slopes.
                  const double q = b1 - 1, R = m * b1 + c - 1 - s1 * q, M = m - s1;
                  const double al = (M * q - 2 * R) / (q * q * q), be = (3 * R - M * q) / (q * q);
                  // The same cubic expanded into powers of t. In the second case al is -8.125 and
                  // be -5.875, which gives 0.58 at t = 0.6, where the line also has 0.58.
                  v = al * t * t * t + (be - 3 * al) * t * t + (3 * al - 2 * be + s1) * t + (be - al - s1 + 1);
                } else {
                  // Both breaks belong to the line, so with breaks 0 and 1 neither division by
                  // zero above is reached for t from 0 to 1.
                  v = m * t + c;
                }
                const double h[4] = {v, v, v, v};
                // Gamma is left unset in this loop, so the reference uses 1.
                return blend(h, 1, x);
              }),
              2.0);
  }
}

}  // namespace
