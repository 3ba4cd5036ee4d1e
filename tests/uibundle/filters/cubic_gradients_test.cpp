// The cubic gradient generators: coefficients against a double-precision
// Hermite cubic and line, the slopes of the stops, the self-check's report,
// what each member applies, and pixels against the recorded coefficients.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/uibundle/filters/generator_test_support.h"
#include "uibundle/filters/bundle_report.h"
#include "uibundle/filters/cubic_gradients.h"

namespace {

using namespace generator_test;

std::string g_reported;
void capture(const std::string& text) { g_reported += text; }

// Captures what the bundle code reports while it lives.
struct Reported {
  bundle_report::Sink previous;
  Reported() : previous(bundle_report::setSink(&capture)) { g_reported.clear(); }
  ~Reported() { bundle_report::setSink(previous); }
};

// The Hermite cubic in u = (x − x0)/(x1 − x0) through both ends with their
// slopes, blended with the line by f, at x.
double reference(const CubicSegment& s, double f, double x) {
  const double dx = s.x1 - s.x0, u = (x - s.x0) / dx;
  const double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u;
  const double h01 = -2 * u * u * u + 3 * u * u, h11 = u * u * u - u * u;
  const double cubic = h00 * s.y0 + h10 * dx * s.slope0 + h01 * s.y1 + h11 * dx * s.slope1;
  const double line = s.y0 + (s.y1 - s.y0) * u;
  return f * cubic + (1 - f) * line;
}

CubicSegment seg(double x0, double y0, double s0, double x1, double y1, double s1) {
  return CubicSegment{x0, y0, s0, x1, y1, s1, 0, 0, 0, 0};
}

TEST(CubicCoefficients, AgreeWithHermiteAndLine) {
  struct Case {
    CubicSegment s;
    float f;
  };
  const Case cases[] = {
      {seg(0, 0, 0.5, 1, 1, 0.5), 1},       {seg(0, 0, 1, 1, 1, 1), 0.3f},     {seg(0.25, 0.2, -2, 0.75, 0.9, 3), 1},
      {seg(0.25, 0.2, -2, 0.75, 0.9, 3), 0}, {seg(0.1, 1, 0, 0.4, 0, 0), 0.5f}, {seg(-3, 2, 0.1, 5, -1, 0.4), 0.75f},
  };
  for (Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.s.x0 << ".." << c.s.x1 << " f " << c.f);
    Reported quiet;
    computeCubicCoefficients(&c.s, c.f);
    for (int i = 0; i <= 8; i++) {
      const double x = c.s.x0 + (c.s.x1 - c.s.x0) * i / 8;
      EXPECT_NEAR(cubicValue(c.s, x), reference(c.s, c.f, x), 1e-9);
    }
    const double h = 1e-6;
    EXPECT_NEAR(cubicDerivativeValue(c.s, c.s.x0 + 0.5),
                (cubicValue(c.s, c.s.x0 + 0.5 + h) - cubicValue(c.s, c.s.x0 + 0.5 - h)) / (2 * h), 1e-5);
    EXPECT_EQ(g_reported, "");
  }
}

TEST(CubicCoefficients, TheFixedExamples) {
  CubicSegment s{0, 0, 0.5, 1, 1, 0.5, 0, 0, 0, 0};
  computeCubicCoefficients(&s, 1);
  EXPECT_DOUBLE_EQ(s.a, -1);
  EXPECT_DOUBLE_EQ(s.b, 1.5);
  EXPECT_DOUBLE_EQ(s.c, 0.5);
  EXPECT_DOUBLE_EQ(s.d, 0);
  for (float f : {0.0f, 0.4f, 1.0f}) {
    CubicSegment line{0, 0, 1, 1, 1, 1, 0, 0, 0, 0};
    computeCubicCoefficients(&line, f);
    EXPECT_DOUBLE_EQ(line.a, 0);
    EXPECT_DOUBLE_EQ(line.b, 0);
    EXPECT_DOUBLE_EQ(line.c, 1);
    EXPECT_DOUBLE_EQ(line.d, 0);
  }
}

TEST(CubicCoefficients, SelfCheckReportsOnlyAtSmoothnessOne) {
  // Far from the origin the expanded cubic loses the ends to rounding.
  Reported reported;
  CubicSegment far{1e7, 0, 0.5, 1e7 + 1, 1, 0.5, 0, 0, 0, 0};
  computeCubicCoefficients(&far, 0.999f);
  EXPECT_EQ(g_reported, "");
  computeCubicCoefficients(&far, 1);
  // Each of the four checks that misses by more than 0.001, in order.
  std::string expected;
  auto line = [&](const char* what, double x, double want, double got) {
    if (std::fabs(got - want) <= 0.001) return;
    char text[200];
    std::snprintf(text, sizeof text, "cubic %.3f %.3f %.3f %.3f at %.3f should %s %.3f but it is actually %.3f\n",
                  far.a, far.b, far.c, far.d, x, what, want, got);
    expected += text;
  };
  line("be", far.x0, far.y0, cubicValue(far, far.x0));
  line("be", far.x1, far.y1, cubicValue(far, far.x1));
  line("have derivative", far.x0, far.slope0, cubicDerivativeValue(far, far.x0));
  line("have derivative", far.x1, far.slope1, cubicDerivativeValue(far, far.x1));
  ASSERT_NE(expected, "");
  EXPECT_EQ(g_reported, expected);
}

// The colour, location and spread inputs of a member of n stops.
struct StopInputs {
  std::vector<Ref<MRObject>> keep;
  std::vector<std::pair<const char*, MRObject*>> inputs;
  void add(const char* key, Ref<MRObject> v) {
    keep.push_back(v);
    inputs.emplace_back(key, v.get());
  }
};

const char* const kColourKeys[] = {"inputColor0", "inputColor1", "inputColor2", "inputColor3", "inputColor4"};
const char* const kLocationKeys[] = {"inputLocation0", "inputLocation1", "inputLocation2", "inputLocation3",
                                     "inputLocation4"};
const char* const kSpreadKeys[] = {"inputSpread0", "inputSpread1", "inputSpread2", "inputSpread3", "inputSpread4"};

Ref<JXFilter> gradient(int n, const std::vector<Pixel>& colours, const std::vector<double>& locations,
                       const std::vector<double>& spreads, double f, Pixel axis = {0, 0, 32, 0}) {
  StopInputs in;
  in.add("inputPoint0", vec(axis[0], axis[1]));
  in.add("inputPoint1", vec(axis[2], axis[3]));
  in.add("inputSmoothness", num(f));
  for (int k = 0; k < n; k++) {
    const Pixel& c = colours[static_cast<size_t>(k)];
    in.add(kColourKeys[k], colour(c[0], c[1], c[2], c[3]));
    in.add(kLocationKeys[k], num(locations[static_cast<size_t>(k)]));
    in.add(kSpreadKeys[k], num(spreads[static_cast<size_t>(k)]));
  }
  Ref<JXFilter> filter = make(("JXCubicGradientGenerator" + std::to_string(n)).c_str());
  for (const auto& [key, value] : in.inputs) filter->setValue_forKey(value, S(key).get());
  return filter;
}

TEST(JXCubicGradientGenerators, ArgumentsAndStopSlopes) {
  const std::vector<Pixel> colours = {{0, 0, 0, 1}, {0.25, 0.25, 0.25, 0.5}, {0, 0, 0, 0}, {1, 0, 0, 1}, {1, 1, 1, 1}};
  for (int n = 2; n <= 5; n++) {
    SCOPED_TRACE(n);
    std::vector<double> locations, spreads(static_cast<size_t>(n), 1.0);
    for (int k = 0; k < n; k++) locations.push_back(static_cast<double>(k) / (n - 1));
    Ref<JXFilter> f = gradient(n, colours, locations, spreads, 1);
    Output out = read(f.get());
    ASSERT_NE(out.image(), nullptr);
    ASSERT_EQ(out.applications.size(), 1u);
    const JXFilterApplication& a = out.last();
    EXPECT_EQ(a.kernelName, "cubicGradient" + std::to_string(n));
    ASSERT_EQ(a.arguments.size(), static_cast<size_t>(5 * n));
    // The objects as they were set: the points, the end colours, every
    // location.
    EXPECT_EQ(a.arguments[2].get(), f->valueForKey(S("inputColor0").get()).get());
    EXPECT_EQ(a.arguments[3].get(), f->valueForKey(S(kColourKeys[n - 1]).get()).get());
    EXPECT_EQ(a.arguments[4].get(), f->valueForKey(S("inputLocation0").get()).get());
    EXPECT_FALSE(a.regionSelector);
    EXPECT_EQ(a.options ? a.options->objectForKey(S("definition").get()) : nullptr, nullptr);
    // Segment 0's constant vector gives the first stop's value at x0 = 0;
    // the second stop (0.25, 0.25, 0.25, 0.5) enters as 0.5 per channel.
    JXVector* d0 = vector(a, 4 + n + 3);
    ASSERT_NE(d0, nullptr);
    EXPECT_DOUBLE_EQ(d0->W(), 1);
    const double x1 = locations[1];
    double value[4];
    for (int ch = 0; ch < 4; ch++) {
      double sum = 0;
      for (int c = 0; c < 4; c++) sum = sum * x1 + vector(a, static_cast<size_t>(4 + n + c))->valueAtIndex(static_cast<size_t>(ch));
      value[ch] = sum;
    }
    for (double v : value) EXPECT_NEAR(v, 0.5, 1e-6);
  }
}

TEST(JXCubicGradientGenerators, InnerStopUsesBothNeighbours) {
  // Stops 0, 0.5, 1 with values 0, 1, 0: the middle slope is 0, so both
  // segments' derivatives vanish at 0.5.
  Ref<JXFilter> f = gradient(3, {{0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}}, {0, 0.5, 1}, {1, 1, 1}, 1);
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  for (int seg = 0; seg < 2; seg++) {
    CubicSegment s{};
    const size_t base = 7 + 4 * static_cast<size_t>(seg);
    s.a = vector(out.last(), base)->X();
    s.b = vector(out.last(), base + 1)->X();
    s.c = vector(out.last(), base + 2)->X();
    EXPECT_NEAR(cubicDerivativeValue(s, 0.5), 0, 1e-9) << seg;
  }
}

TEST(JXCubicGradientGenerators, AtSmoothnessZeroEverySegmentIsItsChord) {
  Ref<JXFilter> f = gradient(4, {{0, 0, 0, 1}, {1, 0.5, 0, 1}, {0.2, 1, 0.4, 1}, {1, 1, 1, 1}}, {0, 0.2, 0.7, 1},
                             {1, 0.5, 2, 1}, 0);
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  for (size_t seg = 0; seg < 3; seg++)
    for (size_t ch = 0; ch < 4; ch++) {
      EXPECT_EQ(vector(out.last(), 8 + 4 * seg)->valueAtIndex(ch), 0);
      EXPECT_EQ(vector(out.last(), 9 + 4 * seg)->valueAtIndex(ch), 0);
    }
}

TEST(JXCubicGradientGenerators, UnsetObjectsGiveNil) {
  // Before, a nil point, end colour or location raised out of outputImage.
  Ref<JXFilter> full = gradient(3, {{0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}}, {0, 0.5, 1}, {1, 1, 1}, 1);
  for (const char* key : {"inputPoint0", "inputPoint1", "inputColor0", "inputColor2", "inputLocation1"}) {
    SCOPED_TRACE(key);
    Ref<JXFilter> f = gradient(3, {{0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}}, {0, 0.5, 1}, {1, 1, 1}, 1);
    f->setValue_forKey(nullptr, S(key).get());
    Output out;
    EXPECT_NO_THROW(out = read(f.get()));
    EXPECT_EQ(out.object.get(), nullptr);
  }
  // The inner colour and the spreads are only read: unset, they read 0.
  full->setValue_forKey(nullptr, S("inputColor1").get());
  full->setValue_forKey(nullptr, S("inputSpread1").get());
  EXPECT_NE(read(full.get()).image(), nullptr);
}

// The pixel a member should draw at x along an axis from (0, 0) to (32, 0):
// the recorded coefficients of the segment holding t, premultiplied; the
// end colours beyond the locations.
Pixel expectedPixel(const JXFilterApplication& a, int n, const std::vector<double>& locations,
                    const std::vector<Pixel>& colours, double x) {
  const double t = x / 32;
  if (t < locations.front()) return colours.front();
  if (t > locations.back()) return colours.back();
  int seg = 0;
  for (int j = 1; j + 1 < n; j++)
    if (t >= locations[static_cast<size_t>(j)] && locations[static_cast<size_t>(j + 1)] > locations[static_cast<size_t>(j)]) seg = j;
  double v[4];
  for (size_t ch = 0; ch < 4; ch++) {
    double sum = 0;
    for (size_t c = 0; c < 4; c++) sum = sum * t + vector(a, 4 + static_cast<size_t>(n) + 4 * static_cast<size_t>(seg) + c)->valueAtIndex(ch);
    v[ch] = std::fmin(std::fmax(sum, 0.0), 1.0);
  }
  return {v[0] * v[3], v[1] * v[3], v[2] * v[3], v[3]};
}

TEST(JXCubicGradientPixels, EveryMemberFollowsItsCoefficients) {
  // Premultiplied stop colours, as the bundle passes them.
  const std::vector<Pixel> colours = {{0.08, 0.16, 0.24, 0.8}, {0.5, 0.1, 0, 0.6}, {0.9, 0.9, 0.2, 1}, {0, 0.4, 0.4, 0.8},
                                      {1, 1, 1, 1}};
  for (int n = 2; n <= 5; n++)
    for (double f : {0.0, 1.0, 0.5}) {
      SCOPED_TRACE(testing::Message() << n << " stops, f " << f);
      std::vector<Pixel> c(colours.begin(), colours.begin() + n);
      c.back() = colours.back();
      std::vector<double> locations, spreads;
      for (int k = 0; k < n; k++) {
        locations.push_back(0.1 + 0.8 * k / (n - 1));
        spreads.push_back(k % 2 ? 0.7 : 1.0);
      }
      Ref<JXFilter> filter = gradient(n, c, locations, spreads, f);
      Output out = read(filter.get());
      ASSERT_NE(out.image(), nullptr);
      Render r = render(out.image(), 32, 4);
      EXPECT_LE(worstError(r, [&](double x, double) { return expectedPixel(out.last(), n, locations, c, x); }), 2.0);
      // Beyond the ends: the first and last colours.
      EXPECT_NEAR(r.at(0, 0)[0], c.front()[0], 1.0 / 255);
      EXPECT_NEAR(r.at(31, 0)[1], c.back()[1], 1.0 / 255);
    }
}

TEST(JXCubicGradientPixels, EmptySegmentsAndZeroSpreadsStayClean) {
  // The default locations (0, 1, 1, 1) leave empty segments with infinite
  // coefficients; a spread of 0 makes every slope infinite.
  Ref<JXFilter> defaults = gradient(4, {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {1, 1, 1, 1}}, {0, 1, 1, 1},
                                    {1, 1, 1, 1}, 1);
  Render r = render(read(defaults.get()).image(), 40, 2);
  ASSERT_FALSE(r.empty());
  EXPECT_TRUE(clean(r));
  // Past the last location the last colour.
  EXPECT_NEAR(r.at(36, 0)[0], 1, 1e-3);
  Ref<JXFilter> zero = gradient(2, {{0, 0, 0, 1}, {1, 1, 1, 1}}, {0, 1}, {0, 0}, 1);
  Render z = render(read(zero.get()).image(), 40, 2);
  ASSERT_FALSE(z.empty());
  EXPECT_TRUE(clean(z));
  Ref<JXFilter> same = gradient(3, {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 1, 1}}, {0.5, 0.5, 0.5}, {1, 1, 1}, 1);
  Render s = render(read(same.get()).image(), 32, 2);
  ASSERT_FALSE(s.empty());
  EXPECT_TRUE(clean(s));
  EXPECT_NEAR(s.at(2, 0)[0], 0, 1e-3);
  EXPECT_NEAR(s.at(30, 0)[0], 1, 1e-3);
}

}  // namespace
