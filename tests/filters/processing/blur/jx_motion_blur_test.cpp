#include "filters/processing/blur/jx_motion_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "image/api/jx_filter_shape.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/blur/blur_test_support.h"

using blur_test::n;
using blur_test::S;

namespace {

Ref<JXFilter> motion(JXImage* image, double radius, double angle, int32_t version = -1) {
  JXMotionBlur::classRecord();
  Ref<JXFilter> f = JXFilter::filterWithName(S("JXMotionBlur").get(), version);
  f->setDefaults();
  f->setValue_forKey(image, S("inputImage").get());
  f->setValue_forKey(n(radius).get(), S("inputRadius").get());
  f->setValue_forKey(n(angle).get(), S("inputAngle").get());
  return f;
}

DXRect definitionExtent(const JXFilterApplication& a) {
  auto* shape = dynamic_cast<JXFilterShape*>(blur_test::option(a, "definition"));
  return shape ? shape->extent() : DXRectMake(-1, -1, -1, -1);
}

TEST(JXMotionBlur, PlansThroughThePasses) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(8, 4);
  // Angle 0, radius 1: one pass, offsets ±1 and ±2 along x, the definition
  // grown by 2 left and right only, then the lerp with the input.
  blur_test::Run run = blur_test::outputOf(motion(image.get(), 1, 0).get());
  ASSERT_EQ(run.kernels, (std::vector<std::string>{"motionBlur", "lerp"}));
  const double offsets[4][2] = {{-2, 0}, {-1, 0}, {1, 0}, {2, 0}};
  for (int i = 0; i < 4; i++) {
    JXVector* o = blur_test::vectorArgument(run.applications[0], static_cast<size_t>(i) + 1);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->X(), offsets[i][0]);
    EXPECT_EQ(o->Y(), offsets[i][1]);
  }
  const DXRect d = definitionExtent(run.applications[0]);
  EXPECT_EQ(d.origin.x, -2);
  EXPECT_EQ(d.origin.y, 0);
  EXPECT_EQ(d.size.width, 12);
  EXPECT_EQ(d.size.height, 4);
  EXPECT_NEAR(blur_test::numberArgument(run.applications[1], 2), 1 / 1.083333, 1e-5);

  run = blur_test::outputOf(motion(image.get(), 0.5, 0).get());
  ASSERT_EQ(run.kernels, (std::vector<std::string>{"motionBlur", "lerp"}));
  EXPECT_NEAR(blur_test::numberArgument(run.applications[1], 2), 0.2308, 1e-4);

  // Radius 3: steps 1, 2 and 4, the lerp of the last two at 0.2448.
  run = blur_test::outputOf(motion(image.get(), 3, 0).get());
  ASSERT_EQ(run.kernels, (std::vector<std::string>{"motionBlur", "motionBlur", "motionBlur", "lerp"}));
  for (int pass = 0; pass < 3; pass++)
    EXPECT_EQ(blur_test::vectorArgument(run.applications[pass], 3)->X(), std::ldexp(1.0, pass));
  EXPECT_NEAR(blur_test::numberArgument(run.applications[3], 2), 0.2448, 1e-4);

  // Angle π/2: the tiny horizontal step truncates to no horizontal growth.
  run = blur_test::outputOf(motion(image.get(), 1, M_PI / 2).get());
  ASSERT_FALSE(run.applications.empty());
  EXPECT_EQ(definitionExtent(run.applications[0]).origin.x, 0);
  EXPECT_EQ(definitionExtent(run.applications[0]).origin.y, -2);

  // Radius 0: the identity over the input's definition.
  run = blur_test::outputOf(motion(image.get(), 0, 0).get());
  EXPECT_EQ(run.kernels, (std::vector<std::string>{"id"}));
}

// On an impulse, the variance of one pass along its direction is 4^pass,
// and of the whole blur r² less a pixel's own twelfth.
TEST(JXMotionBlur, SecondMomentAlongTheDirection) {
  MRAutoreleasePool pool;
  const int width = 301;
  Ref<JXImage> dot = blur_test::impulse(width, 1, width / 2, 0);
  for (double r : {2.0, 3.0, 5.5, 12.0, 30.0}) {
    Ref<JXFilter> f = motion(dot.get(), r, 0);
    Ref<JXImage> out = blur_test::outputImage(f.get());
    ASSERT_TRUE(out);
    std::vector<float> px = blur_test::renderDeep(out.get(), width, 1);
    const double m = blur_test::secondMoment(px, width, 1, true);
    EXPECT_NEAR(m, r * r - 1.0 / 12, 0.03 * r * r) << r;
  }
  Ref<JXFilter> f = motion(dot.get(), 1, 0);
  auto* blur = dynamic_cast<JXMotionBlur*>(f.get());
  ASSERT_TRUE(blur);
  Ref<JXSampler> s = JXSampler::samplerWithImage(dot.get());
  for (int pass = 0; pass < 4; pass++) {
    // Over the sampler of the previous pass only the pass's own spread
    // counts: a pass over the impulse itself.
    Ref<JXImage> one = blur->blurPass(s.get(), pass);
    const double m = blur_test::secondMoment(blur_test::renderDeep(one.get(), width, 1), width, 1, true);
    EXPECT_NEAR(m, std::ldexp(1.0, 2 * pass), 0.01 * std::ldexp(1.0, 2 * pass)) << pass;
  }
}

// Pixels against a double-precision reference running the same passes: the
// binomial along the direction with clear outside the image (version 1).
TEST(JXMotionBlurPixels, MatchTheReference) {
  MRAutoreleasePool pool;
  const int width = 36, height = 20, margin = 3;
  const std::vector<uint8_t> bytes = blur_test::blocks(width, height, margin);
  Ref<JXImage> image = blur_test::imageOf(bytes, width, height);
  for (bool horizontal : {true, false})
    for (double r : {0.7, 2.0, 4.5, 7.0}) {
      int32_t passes = 0;
      float t = 0;
      radius_to_npasses(1, &passes, &t, static_cast<float>(r));
      // A plane padded by more than any pass reaches.
      const int pad = 4 << passes, pw = width + 2 * pad, ph = height + 2 * pad;
      std::vector<double> plane(static_cast<size_t>(pw) * ph * 4, 0);
      for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
          for (int c = 0; c < 4; c++)
            plane[(static_cast<size_t>(y + pad) * pw + x + pad) * 4 + c] =
                bytes[(static_cast<size_t>(y) * width + x) * 4 + c] / 255.0;
      std::vector<double> previous = plane, current = plane;
      for (int i = 0; i < passes; i++) {
        previous = current;
        current = blur_test::binomialPass(current, pw, ph, 1 << i, horizontal, false);
      }
      Ref<JXImage> out = blur_test::outputImage(motion(image.get(), r, horizontal ? 0 : M_PI / 2).get());
      ASSERT_TRUE(out);
      const std::vector<uint8_t> got = filter_test::render(out.get(), width, height);
      ASSERT_FALSE(got.empty());
      int worst = 0;
      for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
          for (int c = 0; c < 4; c++) {
            const size_t k = (static_cast<size_t>(y + pad) * pw + x + pad) * 4 + c;
            const double want = (current[k] * t + previous[k] * (1 - t)) * 255;
            worst = std::max(worst, static_cast<int>(std::lround(std::fabs(
                                        got[(static_cast<size_t>(y) * width + x) * 4 + c] - want))));
          }
      EXPECT_LE(worst, 2) << r << (horizontal ? " horizontal" : " vertical");
    }
}

// At the border version 0 spreads the edge pixels and version 1 blends in
// clear from outside the image.
TEST(JXMotionBlurPixels, BorderByVersion) {
  MRAutoreleasePool pool;
  const int width = 12, height = 3;
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4, 0);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    bytes[i] = 200;
    bytes[i + 1] = 100;
    bytes[i + 2] = 50;
    bytes[i + 3] = 255;
  }
  Ref<JXImage> image = blur_test::imageOf(bytes, width, height);
  for (int32_t version : {0, 1}) {
    Ref<JXFilter> f = motion(image.get(), 4, 0, version);
    EXPECT_EQ(f->compatibilityVersion(), version);
    Ref<JXImage> out = blur_test::outputImage(f.get());
    ASSERT_TRUE(out);
    const std::vector<uint8_t> got = filter_test::render(out.get(), width, height);
    ASSERT_FALSE(got.empty());
    if (version == 0) {
      for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], bytes[i], 1) << i;
    } else {
      EXPECT_LT(got[3], 200);                              // the left edge
      EXPECT_LT(got[(width - 1) * 4 + 3], 200);            // the right edge
      EXPECT_NEAR(got[(width / 2) * 4 + 3], 255, 60);      // the middle keeps most
      EXPECT_EQ(got[(width / 2) * 4 + 3], got[(width + width / 2) * 4 + 3]);  // rows alike
    }
  }
}

}  // namespace
