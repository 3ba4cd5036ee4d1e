/*
 * Checks the zoom blur at three levels: the kernel applications it plans, the rectangles it asks
 * for and defines, and the rendered pixels. The plan tests read scale vectors, lerp fractions and
 * definition extents from recorded applications, with finite and infinite inputs. The region test
 * calls the arithmetic directly with a hand-made info vector. The pixel test takes its pass count
 * and blend fraction from radius_to_npasses, repeats the passes in double precision, and compares
 * the result with the render.
 */
#include "filters/processing/blur/jx_zoom_blur.h"

#include <gtest/gtest.h>

#include <cmath>

#include "image/api/jx_color.h"
#include "image/api/jx_filter_shape.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/blur/blur_test_support.h"

using blur_test::n;
using blur_test::S;

namespace {

// The centre is given in image coordinates, with y growing upward; the pixel test has to turn it
// over for its planes.
Ref<JXFilter> zoom(JXImage* image, double amount, double cx, double cy) {
  JXZoomBlur::classRecord();
  Ref<JXFilter> f = filter_test::make("JXZoomBlur", {{"inputImage", image}});
  f->setValue_forKey(n(amount).get(), S("inputAmount").get());
  f->setValue_forKey(JXVector::vectorWithX(cx, cy).get(), S("inputCenter").get());
  return f;
}

// A missing definition, or one of another type, gives a rectangle of negative size, which the
// expectations below cannot mistake for a real extent.
DXRect definitionExtent(const JXFilterApplication& a) {
  auto* shape = dynamic_cast<JXFilterShape*>(blur_test::option(a, "definition"));
  return shape ? shape->extent() : DXRectMake(-1, -1, -1, -1);
}

TEST(JXZoomBlur, PlansThroughThePasses) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(100, 50);
  blur_test::Run run = blur_test::outputOf(zoom(image.get(), 1, 50, 25).get());
  ASSERT_EQ(run.kernels, (std::vector<std::string>{"zoomBlur", "lerp"}));
  // X holds the pass's factor s and W its fourth power: 0.995⁴ = 0.98015.
  JXVector* scale = blur_test::vectorArgument(run.applications[0], 2);
  ASSERT_TRUE(scale);
  EXPECT_FLOAT_EQ(static_cast<float>(scale->X()), 0.995f);
  EXPECT_NEAR(scale->W(), 0.98015, 1e-5);
  EXPECT_NEAR(blur_test::numberArgument(run.applications[1], 2), 1 / 1.083333, 1e-5);
  // A centre inside: the definition grows on every side by 1/s⁴ about it.
  const DXRect d = definitionExtent(run.applications[0]);
  // The left edge lies 50 from the centre and moves out to 50 / 0.98015 = 51.01, so x is about
  // -1.01. The tolerances leave room for rounding to whole pixels.
  EXPECT_NEAR(d.origin.x, 50 - 50 / 0.98015, 1);
  EXPECT_NEAR(d.size.width, 100 / 0.98015, 2);
  EXPECT_NEAR(d.origin.y, 25 - 25 / 0.98015, 1);

  run = blur_test::outputOf(zoom(image.get(), 3, -100, 25).get());
  ASSERT_EQ(run.kernels, (std::vector<std::string>{"zoomBlur", "zoomBlur", "zoomBlur", "lerp"}));
  // Each pass squares the factor of the one before: 0.995² = 0.990025, and that squared is
  // 0.980150.
  const double s[] = {0.995, 0.990025, 0.980150};
  for (int pass = 0; pass < 3; pass++)
    EXPECT_NEAR(blur_test::vectorArgument(run.applications[pass], 2)->X(), s[pass], 1e-6) << pass;
  // A centre to the left: the definition grows to the right only.
  EXPECT_EQ(definitionExtent(run.applications[0]).origin.x, 0);
  // The right edge is 200 from the centre, so it moves to -100 + 200 / 0.98015 = 104.05. The left
  // edge would move to 2.03, but the definition still keeps the input's own edge at 0.
  EXPECT_GT(definitionExtent(run.applications[0]).size.width, 100);
}

TEST(JXZoomBlur, InfiniteDefinitions) {
  MRAutoreleasePool pool;
  // An input of infinite extent.
  Ref<JXImage> image = api_test::image(10, 10);
  Ref<JXImage> endless = JXImage::imageWithColor(JXColor::colorWithRed(0.5, 0.2, 0.1, 1).get());
  ASSERT_TRUE(endless);
  blur_test::Run run = blur_test::outputOf(zoom(endless.get(), 2, 5, 5).get());
  ASSERT_FALSE(run.applications.empty());
  EXPECT_TRUE(DXRectIsInfinite(definitionExtent(run.applications[0])));
  // A pass whose s⁴ underflows to 0 maps the edges to infinity.
  Ref<JXFilter> f = zoom(image.get(), 2, 5, 5);
  auto* blur = dynamic_cast<JXZoomBlur*>(f.get());
  Ref<JXSampler> s = JXSampler::samplerWithImage(image.get());
  JXFilterApplyRecorder recorder;
  // Pass 30 is asked for directly, since an amount of 2 plans just two passes. Its factor would be
  // 0.995 to the power 2³⁰, far below the smallest double.
  ASSERT_TRUE(blur->blurPass(s.get(), 30));
  ASSERT_EQ(recorder.applications().size(), 1u);
  EXPECT_TRUE(DXRectIsInfinite(definitionExtent(recorder.applications()[0])));
}

TEST(JXZoomBlur, RegionPullsTowardTheCentre) {
  MRAutoreleasePool pool;
  JXZoomBlur::classRecord();
  Ref<JXZoomBlur> f = MRMake<JXZoomBlur>();
  Ref<JXVector> info = JXVector::vectorWithX(0, 0, 0.5);
  // The info vector holds the centre (0, 0) and the factor 0.5. The result covers both the
  // rectangle and its copy pulled toward the centre, because the samples lie between the two.
  const DXRect r = f->regionOf(0, DXRectMake(10, -20, 10, 10), info.get());
  EXPECT_EQ(r.origin.x, 5);   // min(10, 10 × 0.5)
  EXPECT_EQ(r.origin.y, -20);
  EXPECT_EQ(r.size.width, 15);   // max(20 × 0.5, 20) − 5
  EXPECT_EQ(r.size.height, 15);  // max(−10 × 0.5, −10) + 20
}

// Pixels against a double-precision reference running the same passes:
// the binomial over the five scale factors, linear filtering, clear outside.
TEST(JXZoomBlurPixels, MatchTheReference) {
  MRAutoreleasePool pool;
  const int width = 40, height = 30;
  const std::vector<uint8_t> bytes = blur_test::blocks(width, height, 3);
  Ref<JXImage> image = blur_test::imageOf(bytes, width, height);
  const double cx = 17.3, cy = 12.6;
  // The planes hold the rows top first, and the image's y grows upward.
  const double rx = cx, ry = height - cy;
  for (double amount : {0.8, 2.0, 5.0}) {
    int32_t passes = 0;
    float t = 0;
    // Amounts 0.8, 2 and 5 give 1, 2 and 4 passes. For 5, 25 lies past the bound 21.083334, so t =
    // (25 - 21.083334) / 64, about 0.061.
    radius_to_npasses(1, &passes, &t, static_cast<float>(amount));
    blur_test::Plane current = blur_test::planeOf(bytes, width, height, 8), previous = current;
    for (int i = 0; i < passes; i++) {
      const double s = static_cast<float>(std::pow(0.995, std::ldexp(1.0, i)));
      const double f[5] = {1, s, s * s, s * s * s, s * s * s * s}, w[5] = {1, 4, 6, 4, 1};
      // Keeps the pass before the last for the final blend; with a single pass that is the input
      // itself.
      previous = current;
      current = blur_test::mapPlane(previous, [&](double x, double y, int c) {
        double sum = 0;
        for (int k = 0; k < 5; k++) {
          // Factors up to 1 pull the sample toward the centre. As the centre lies inside, a pixel
          // of the image samples within the image, however many passes run.
          const double px = rx + (x - rx) * f[k], py = ry + (y - ry) * f[k];
          sum += w[k] / 16 * previous.bilinear(px, py, c);
        }
        return sum;
      });
    }
    blur_test::Plane want = blur_test::mapPlane(current, [&](double x, double y, int c) {
      // Floor, not a bare cast, finds the pixel: a cast would turn -0.5 in the padding into 0
      // instead of -1.
      const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
      return current.at(ix, iy, c) * t + previous.at(ix, iy, c) * (1 - t);
    });
    Ref<JXImage> out = blur_test::outputImage(zoom(image.get(), amount, cx, cy).get());
    ASSERT_TRUE(out);
    const std::vector<uint8_t> got = filter_test::render(out.get(), width, height);
    ASSERT_FALSE(got.empty());
    EXPECT_LE(blur_test::worstError(got, width, height, want), 2) << amount;
  }
}

}  // namespace
