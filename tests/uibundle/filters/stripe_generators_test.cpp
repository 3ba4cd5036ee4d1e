// The stripe, strip and grid generators and the transfer curve: the numbers
// they hand their kernels, the kernel each picks, and pixels against
// double-precision references.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/uibundle/filters/generator_test_support.h"

namespace {

using namespace generator_test;

// Builds a stripes generator with black as colour 1 and white as colour 2, so a pixel's grey level
// is directly the weight of colour 2. A null linear leaves inputLinear unset rather than setting
// it to zero, which lets the tests tell the two cases apart.
Ref<JXFilter> stripes(double angle, double width, double softness, double phase, MRNumber* linear) {
  Ref<JXVector> centre = vec(0, 0);
  Ref<JXColor> c1 = colour(0, 0, 0), c2 = colour(1, 1, 1);
  Ref<MRNumber> a = num(angle), w = num(width), s = num(softness), p = num(phase);
  Ref<JXFilter> f = make("JXUIStripesGenerator", {{"inputCenter", centre.get()},
                                                  {"inputColor1", c1.get()},
                                                  {"inputColor2", c2.get()},
                                                  {"inputWidth", w.get()},
                                                  {"inputAngle", a.get()},
                                                  {"inputSoftness", s.get()},
                                                  {"inputPhase", p.get()}});
  if (linear) f->setValue_forKey(linear, S("inputLinear").get());
  return f;
}

TEST(JXUIStripesGenerator, DirectionEdgeAndKernel) {
  struct Case {
    double softness, ex, ey;
  };
  // The expected edge vector is (2 / softness, 0.5 - 0.5 / softness), a scale and an offset
  // applied to the stripe profile. Softness 0.5 gives 2 / 0.5 = 4 and 0.5 - 1 = -0.5; softness 1
  // gives 2 and 0.
  for (const Case c : {Case{0.5, 4, -0.5}, Case{1, 2, 0}}) {
    Output out = read(stripes(0, 10, c.softness, 0.25, nullptr).get());
    ASSERT_NE(out.image(), nullptr);
    const JXFilterApplication& a = out.last();
    EXPECT_EQ(a.kernelName, "uistripes");
    // Fatal, because the lines below index into the arguments.
    ASSERT_EQ(a.arguments.size(), 5u);
    // The first two components are the stripe direction divided by the width, here (1, 0) / 10,
    // and the third carries the phase. A pixel's stripe coordinate is then one dot product plus Z.
    EXPECT_NEAR(vector(a, 1)->X(), 0.1, 1e-12);
    EXPECT_EQ(vector(a, 1)->Y(), 0);
    EXPECT_EQ(vector(a, 1)->Z(), 0.25);
    EXPECT_EQ(vector(a, 2)->X(), c.ex);
    EXPECT_EQ(vector(a, 2)->Y(), c.ey);
  }
  // The flag is 3 rather than 1 to pin that a nonzero number other than one also selects the
  // linear kernel. An explicit zero must pick the same kernel as the unset input above.
  Ref<MRNumber> yes = num(3), no = num(0);
  EXPECT_EQ(read(stripes(0, 10, 1, 0, yes.get()).get()).last().kernelName, "uistripeslinear");
  EXPECT_EQ(read(stripes(0, 10, 1, 0, no.get()).get()).last().kernelName, "uistripes");
}

TEST(JXStripAndRectsGenerators, Numbers) {
  Ref<JXVector> centre = vec(0, 0);
  Ref<JXColor> white = colour(1, 1, 1);
  Ref<MRNumber> phase = num(0), w = num(80);
  struct Case {
    double thickness, edge;
  };
  // The expected edge is (1 - (1 - thickness) * width) / 2 with width 80. Thickness 1 leaves 0.5,
  // and thickness 0.5 gives (1 - 40) / 2 = -19.5. The pixel test further down uses the same term
  // for its reference.
  for (const Case c : {Case{1, 0.5}, Case{0.5, -19.5}}) {
    Ref<MRNumber> t = num(c.thickness);
    Output strip = read(make("JXStripGenerator", {{"inputCenter", centre.get()}, {"inputColor", white.get()},
                                                  {"inputWidth", w.get()}, {"inputThickness", t.get()},
                                                  {"inputPhase", phase.get()}})
                            .get());
    ASSERT_NE(strip.image(), nullptr);
    EXPECT_EQ(strip.last().kernelName, "strips");
    // Compares pointers, not values: the kernel must receive the very number object that was set
    // as the phase.
    EXPECT_EQ(strip.last().arguments[2].get(), phase.get());
    // 1/80 has no exact binary form, so the reciprocal is compared at float precision; the width
    // and the edge are exact and compared as such.
    EXPECT_FLOAT_EQ(static_cast<float>(number(strip.last(), 3)), 1.0f / 80);
    EXPECT_EQ(number(strip.last(), 4), 80);
    EXPECT_EQ(number(strip.last(), 5), c.edge);
    Ref<MRNumber> xp = num(0.25), yp = num(0.5);
    Output rects = read(make("JXRectsGenerator", {{"inputCenter", centre.get()}, {"inputColor", white.get()},
                                                  {"inputWidth", w.get()}, {"inputThickness", t.get()},
                                                  {"inputXPhase", xp.get()}, {"inputYPhase", yp.get()}})
                            .get());
    ASSERT_NE(rects.image(), nullptr);
    EXPECT_EQ(rects.last().kernelName, "rects");
    // Both phases travel in one vector, in the argument position where the strip kernel takes its
    // single phase number.
    EXPECT_EQ(vector(rects.last(), 2)->X(), 0.25);
    EXPECT_EQ(vector(rects.last(), 2)->Y(), 0.5);
    EXPECT_EQ(number(rects.last(), 5), c.edge);
  }
}

TEST(JXTransferImage, Coefficients) {
  Picture p = picture(4, 4, [](double, double) { return Pixel{0.5, 0.5, 0.5, 1}; });
  struct Case {
    double k1, k2, c2, c1;
  };
  // The curve is the parabola through zero that peaks at value K2 where the input equals K1, so c2
  // = -K2 / K1² and c1 = 2 * K2 / K1. For K1 = 2 and K2 = 3 that is -3/4 and 3, and the constant
  // term stays 0.
  for (const Case c : {Case{1, 1, -1, 2}, Case{2, 3, -0.75, 3}}) {
    Ref<MRNumber> k1 = num(c.k1), k2 = num(c.k2);
    Output out = read(make("JXTransferImage", {{"inputImage", p.image.get()}, {"inputK1", k1.get()}, {"inputK2", k2.get()}}).get());
    ASSERT_NE(out.image(), nullptr);
    EXPECT_EQ(out.last().kernelName, "transferImage");
    EXPECT_EQ(number(out.last(), 1), c.c2);
    EXPECT_EQ(number(out.last(), 2), c.c1);
    EXPECT_EQ(number(out.last(), 3), 0);
  }
}

TEST(JXStripeGenerators, UnsetObjectsGiveNil) {
  Ref<JXVector> centre = vec(0, 0);
  Ref<JXColor> white = colour(1, 1, 1);
  Ref<MRNumber> one = num(1);
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, MRObject*>> inputs;
  };
  // Each row leaves out at least one object input, such as a centre, a colour, the strip's phase
  // or the source image. The expected outcome is a nil output image, not an exception.
  const Case cases[] = {
      {"JXUIStripesGenerator", {{"inputCenter", centre.get()}, {"inputColor1", white.get()}}},
      {"JXUIStripesGenerator", {{"inputColor1", white.get()}, {"inputColor2", white.get()}}},
      {"JXStripGenerator", {{"inputCenter", centre.get()}, {"inputColor", white.get()}}},
      {"JXStripGenerator", {{"inputCenter", centre.get()}, {"inputPhase", one.get()}}},
      {"JXRectsGenerator", {{"inputColor", white.get()}}},
      {"JXTransferImage", {{"inputK1", one.get()}, {"inputK2", one.get()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<JXFilter> f = make(c.name, {});
    for (const auto& [key, value] : c.inputs) f->setValue_forKey(value, S(key).get());
    // Declared outside the macro so that the result is still in scope for the nil check.
    Output out;
    EXPECT_NO_THROW(out = read(f.get()));
    EXPECT_EQ(out.object.get(), nullptr);
  }
}

TEST(JXStripeGeneratorPixels, StripesAcrossTheirDirection) {
  // Angle 0, width 8, phase 0.25: u = x/8 + 0.25; the hard profile is
  // colour 2 where |2·fract(u) − 1| > 0.5, softened over the softness.
  for (double softness : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(softness);
    Render r = render(read(stripes(0, 8, softness, 0.25, nullptr).get()).image(), 32, 2);
    ASSERT_FALSE(r.empty());
    EXPECT_TRUE(clean(r));
    EXPECT_LE(worstError(r, [&](double x, double) {
                const double u = x / 8 + 0.25, h = std::fabs(2 * (u - std::floor(u)) - 1);
                // Softness 0 needs its own branch because the ramp divides by the softness. At
                // softness 1 the ramp is 2h clamped to 1: x = 0.5 gives u = 0.3125, h = 0.375 and
                // a grey of 0.75.
                const double m = softness == 0 ? (h < 0.5 ? 0 : 1)
                                               : std::fmin(std::fmax(h * 2 / softness + 0.5 - 0.5 / softness, 0.0), 1.0);
                return Pixel{m, m, m, 1};
              }),
              2.0);
  }
  Ref<MRNumber> yes = num(1);
  Render lin = render(read(stripes(0, 8, 1, 0, yes.get()).get()).image(), 32, 2);
  EXPECT_LE(worstError(lin, [](double x, double) {
              // Softness 1: the edge vector (2, 0) on the rising profile.
              const double u = x / 8, m = std::fmin(2 * (u - std::floor(u)), 1.0);
              return Pixel{m, m, m, 1};
            }),
            2.0);
}

TEST(JXStripeGeneratorPixels, StripsCoverTheirLines) {
  // Width 8, thickness 0.25: lines 2 units wide on every multiple of 8 from
  // the centre (3, 0).
  Ref<JXVector> centre = vec(3, 0);
  Ref<JXColor> c = colour(1, 0.5, 0.25, 1);
  Ref<MRNumber> w = num(8), t = num(0.25), phase = num(0), yphase = num(0.5);
  Render strips = render(read(make("JXStripGenerator", {{"inputCenter", centre.get()}, {"inputColor", c.get()},
                                                        {"inputWidth", w.get()}, {"inputThickness", t.get()},
                                                        {"inputPhase", phase.get()}})
                                  .get())
                             .image(),
                         32, 2);
  auto coverage = [](double d) {
    // The gap is the distance from the middle between two lines, so it is largest, 4, on a line.
    // Subtracting the floor keeps the fraction in 0 to 1 for negative distances too, which occur
    // left of the centre.
    const double u = d / 8, gap = std::fabs((u - std::floor(u)) * 8 - 4);
    // The offset is (1 - 6) / 2 = -2.5. A distance of 0 gives 4 - 2.5, clamped to 1; a distance of
    // 1 gives 3 - 2.5 = 0.5, the middle of the one-unit edge ramp; from 1.5 to the next line's
    // ramp it is 0.
    return std::fmin(std::fmax(gap + (1 - 0.75 * 8) * 0.5, 0.0), 1.0);
  };
  EXPECT_LE(worstError(strips, [&](double x, double) {
              const double k = coverage(x - 3);
              // The expected pixel is premultiplied: coverage scales the colour channels as well
              // as alpha.
              return Pixel{k, 0.5 * k, 0.25 * k, k};
            }),
            2.0);
  Render grid = render(read(make("JXRectsGenerator", {{"inputCenter", centre.get()}, {"inputColor", c.get()},
                                                      {"inputWidth", w.get()}, {"inputThickness", t.get()},
                                                      {"inputXPhase", phase.get()}, {"inputYPhase", yphase.get()}})
                                .get())
                           .image(),
                       32, 32);
  EXPECT_LE(worstError(grid, [&](double x, double y) {
              // The Y phase of 0.5 is half of the width 8, hence the shift by 4. The larger of the
              // two coverages is taken, not their sum, so a crossing is no denser than a single
              // line.
              const double k = std::fmax(coverage(x - 3), coverage(y + 4));
              return Pixel{k, 0.5 * k, 0.25 * k, k};
            }),
            2.0);
}

TEST(JXStripeGeneratorPixels, TransferCurvePerPixel) {
  Picture p = picture(16, 4, [](double x, double y) {
    // Alpha starts at 0.5 and varies by row, so the reference can divide by it, and a curve
    // applied to premultiplied values would show up. Across a row, red rises while green falls, so
    // the curve is sampled on both sides of its peak.
    const double a = 0.5 + y / 8;
    return Pixel{a * x / 16, a * (1 - x / 16), a * 0.5, a};
  });
  Ref<MRNumber> k1 = num(0.6), k2 = num(0.9);
  Render r = render(read(make("JXTransferImage", {{"inputImage", p.image.get()}, {"inputK1", k1.get()},
                                                  {"inputK2", k2.get()}})
                             .get())
                        .image(),
                    16, 4);
  EXPECT_LE(worstError(r, [&](double x, double y) {
              const Pixel s = p.at(static_cast<int>(x), static_cast<int>(y));
              Pixel out{};
              for (int k = 0; k < 3; k++) {
                // The curve acts on unpremultiplied colour; the result is multiplied by alpha
                // again below.
                const double v = s[k] / s[3];
                // With these inputs the curve is -2.5v² + 3v. It peaks at 0.9 where v = 0.6, and v
                // = 0.5 gives 0.875.
                const double q = -0.9 / (0.6 * 0.6) * v * v + 2 * 0.9 / 0.6 * v;
                out[static_cast<size_t>(k)] = std::fmin(std::fmax(q, 0.0), 1.0) * s[3];
              }
              // Alpha is not put through the curve.
              out[3] = s[3];
              return out;
            }),
            2.0);
}

}  // namespace
