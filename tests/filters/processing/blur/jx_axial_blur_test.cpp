#include "filters/processing/blur/jx_axial_blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "filters/processing/blur/jx_axial_motion_blur.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/blur/blur_test_support.h"

using blur_test::n;
using blur_test::S;

namespace {

Ref<JXFilter> axial(const char* name, JXImage* image, double radius, DXPoint p0, DXPoint p1, double angle = 0) {
  JXAxialBlur::classRecord();
  JXAxialMotionBlur::classRecord();
  Ref<JXFilter> f = filter_test::make(name, {{"inputImage", image}});
  f->setValue_forKey(n(radius).get(), S(std::string(name) == "JXAxialBlur" ? "inputRadius" : "inputAmount").get());
  f->setValue_forKey(JXVector::vectorWithX(p0.x, p0.y).get(), S("inputPoint0").get());
  f->setValue_forKey(JXVector::vectorWithX(p1.x, p1.y).get(), S("inputPoint1").get());
  if (std::string(name) != "JXAxialBlur") f->setValue_forKey(n(angle).get(), S("inputAngle").get());
  return f;
}

// Radius 3: two blur1 passes per level (vertical, then horizontal) with
// steps 1, 2 and 4, each recorded once, and three accumulations: before
// passes 2 and 4 and after the lerp.
TEST(JXAxialBlur, PlansThroughThePasses) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(16, 16);
  blur_test::Run run =
      blur_test::outputOf(axial("JXAxialBlur", image.get(), 3, DXPointMake(0, 0), DXPointMake(10, 0)).get());
  const std::vector<std::string> kernels = {"blur1", "blur1", "axialAccum", "blur1", "blur1", "axialAccum",
                                            "blur1", "blur1", "lerp",       "axialAccum"};
  ASSERT_EQ(run.kernels, kernels);
  const double directions[6][2] = {{0, 1}, {1, 0}, {0, 2}, {2, 0}, {0, 4}, {4, 0}};
  int pass = 0;
  for (const JXFilterApplication& a : run.applications) {
    if (a.kernelName != "blur1") continue;
    JXVector* d = blur_test::vectorArgument(a, 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->X(), directions[pass][0]) << pass;
    EXPECT_EQ(d->Y(), directions[pass][1]) << pass;
    pass++;
  }
  // The last accumulation's band: [2.2546, 3].
  JXVector* ramp = blur_test::vectorArgument(run.applications.back(), 4);
  ASSERT_TRUE(ramp);
  const double f = 1 / (3 - 2.2546);
  EXPECT_NEAR(ramp->X(), 3 * f, 1e-2);
  EXPECT_NEAR(ramp->Y(), -2.2546 * f, 1e-2);
  EXPECT_NEAR(ramp->Z(), 0.01, 1e-7);

  // Radius 0: the identity, no accumulation.
  run = blur_test::outputOf(axial("JXAxialBlur", image.get(), 0, DXPointMake(0, 0), DXPointMake(10, 0)).get());
  EXPECT_EQ(run.kernels, (std::vector<std::string>{"id"}));
}

TEST(JXAxialMotionBlur, PlansThroughThePasses) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(16, 16);
  blur_test::Run run = blur_test::outputOf(
      axial("JXAxialMotionBlur", image.get(), 3, DXPointMake(0, 0), DXPointMake(10, 0), M_PI / 2).get());
  const std::vector<std::string> kernels = {"motionBlur", "axialAccum", "motionBlur", "axialAccum",
                                            "motionBlur", "lerp",       "axialAccum"};
  ASSERT_EQ(run.kernels, kernels);
  EXPECT_NEAR(blur_test::vectorArgument(run.applications[4], 3)->Y(), 4, 1e-6);
  // The first band: [0, 1.0408].
  JXVector* ramp = blur_test::vectorArgument(run.applications[1], 4);
  EXPECT_NEAR(ramp->X(), 3 / 1.0408, 1e-3);
  EXPECT_EQ(ramp->Y(), 0);
}

// Beyond point 1 every stage weighs fully: the whole blur. Lines show the
// spread along each axis with enough signal in the tails: the horizontal
// spread is r² less a pixel's twelfth; the vertical passes are not
// interpolated, so the vertical spread is the level's whole variance. Before
// point 0 the line stays sharp.
TEST(JXAxialBlur, SecondMomentsBeyondAndBeforeTheAxis) {
  MRAutoreleasePool pool;
  const int size = 161, mid = size / 2;
  auto line = [&](bool vertical) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size) * size * 4, 0);
    for (int k = 0; k < size; k++)
      for (int c = 0; c < 4; c++)
        bytes[((vertical ? static_cast<size_t>(k) * size + mid : static_cast<size_t>(mid) * size + k) * 4) + c] = 255;
    return blur_test::imageOf(bytes, size, size);
  };
  // The moment along x of the middle row, or along y of the middle column.
  auto moment = [&](JXImage* out, bool alongX) {
    const std::vector<float> px = blur_test::renderDeep(out, size, size);
    std::vector<float> cut;
    for (int k = 0; k < size; k++)
      for (int c = 0; c < 4; c++)
        cut.push_back(px[(alongX ? static_cast<size_t>(mid) * size + k : static_cast<size_t>(k) * size + mid) * 4 + c]);
    return blur_test::secondMoment(cut, size, 1, true);
  };
  Ref<JXImage> column = line(true), row = line(false);
  for (double r : {2.0, 5.0, 9.0}) {
    int32_t passes = 0;
    float t = 0;
    radius_to_npasses(1, &passes, &t, static_cast<float>(r));
    const double levelVariance = (std::ldexp(1.0, 2 * passes) - 1) / 3;
    Ref<JXImage> out = blur_test::outputImage(
        axial("JXAxialBlur", column.get(), r, DXPointMake(0, 0), DXPointMake(10, 0)).get());
    ASSERT_TRUE(out);
    EXPECT_NEAR(moment(out.get(), true), r * r - 1.0 / 12, 0.03 * r * r) << r;
    out = blur_test::outputImage(axial("JXAxialBlur", row.get(), r, DXPointMake(0, 0), DXPointMake(10, 0)).get());
    EXPECT_NEAR(moment(out.get(), false), levelVariance, 0.03 * levelVariance) << r;

    out = blur_test::outputImage(
        axial("JXAxialMotionBlur", column.get(), r, DXPointMake(0, 0), DXPointMake(10, 0), 0).get());
    ASSERT_TRUE(out);
    EXPECT_NEAR(moment(out.get(), true), r * r - 1.0 / 12, 0.03 * r * r) << r;
    out = blur_test::outputImage(
        axial("JXAxialMotionBlur", row.get(), r, DXPointMake(0, 0), DXPointMake(10, 0), 0).get());
    EXPECT_NEAR(moment(out.get(), false), 0, 1e-3) << r;

    // The axis the other way: the line lies before point 0.
    out = blur_test::outputImage(
        axial("JXAxialBlur", column.get(), r, DXPointMake(size, 0), DXPointMake(size + 10, 0)).get());
    EXPECT_NEAR(moment(out.get(), true), 0, 1e-3) << r;
  }
}

// Pixels against a double-precision reference running the same passes:
// the binomial vertically and horizontally at each level, each finished
// level folded in by the pixel's own radius along a slanted axis.
TEST(JXAxialBlurPixels, MatchTheReference) {
  MRAutoreleasePool pool;
  const int width = 40, height = 30, pad = 40;
  const std::vector<uint8_t> bytes = blur_test::blocks(width, height, 3);
  Ref<JXImage> image = blur_test::imageOf(bytes, width, height);
  const double p0x = 5, p0y = 3, p1x = 30, p1y = 20;
  for (double r : {1.0, 2.5, 4.0}) {
    int32_t passes = 0;
    float t = 0;
    radius_to_npasses(2, &passes, &t, static_cast<float>(r));
    const blur_test::Plane input = blur_test::planeOf(bytes, width, height, pad);
    // The ramp of one accumulation; the planes hold the rows top first, the
    // image's y grows upward.
    auto fold = [&](const blur_test::Plane& a, const blur_test::Plane& b, float m, float f) {
      return blur_test::mapPlane(a, [&](double x, double yb, int c) {
        const double y = height - yb, ax = p1x - p0x, ay = p1y - p0y;
        const double along = ((x - p0x) * ax + (y - p0y) * ay) / (ax * ax + ay * ay);
        const double w = std::clamp((along * r - m) * f, 0.0, 1.0);
        const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(yb));
        return a.at(ix, iy, c) * (1 - w) + b.at(ix, iy, c) * w;
      });
    };
    blur_test::Plane accumulated = input, current = input, previous = input;
    for (int i = 0; i < passes; i++) {
      if (i >= 2 && i % 2 == 0) {
        float m = 0, f = 0;
        calc_variable_blur_pass_info(i, &m, &f, static_cast<float>(r));
        accumulated = fold(accumulated, current, m, f);
      }
      previous = current;
      current.v = blur_test::binomialPass(current.v, current.width, current.height, 1 << (i >> 1), i % 2 == 1, false);
    }
    blur_test::Plane final = current;
    for (size_t k = 0; k < final.v.size(); k++) final.v[k] = current.v[k] * t + previous.v[k] * (1 - t);
    float m = 0, f = 0;
    calc_variable_blur_pass_info(passes, &m, &f, static_cast<float>(r));
    const blur_test::Plane want = fold(accumulated, final, m, f);

    Ref<JXImage> out = blur_test::outputImage(
        axial("JXAxialBlur", image.get(), r, DXPointMake(p0x, p0y), DXPointMake(p1x, p1y)).get());
    ASSERT_TRUE(out);
    const std::vector<uint8_t> got = filter_test::render(out.get(), width, height);
    ASSERT_FALSE(got.empty());
    EXPECT_LE(blur_test::worstError(got, width, height, want), 2) << r;
  }
}

}  // namespace
