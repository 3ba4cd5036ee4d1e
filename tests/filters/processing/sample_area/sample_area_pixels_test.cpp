// The sample-area filters rendered through the CPU back end against
// double-precision references: convolutions with negative weights and
// partial sums beyond [0, 1], the disc blur's two variants against a
// direct disc average, erosion and dilation against a direct disc minimum
// and maximum.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filters/processing/sample_area/jx_disc_blur.h"
#include "filters/processing/sample_area/jx_windowed_sinc_convolution.h"
#include "image/api/jx_vector.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/sample_area/neighbourhood_reference.h"

using api_test::S;
using neighbourhood_test::Tap;

namespace {

// Points and weights are filled in step, so both lists have the same length, without which the
// filter gives no output. The result is null when there is no output or it is not an image, since
// the cast of null is null.
Ref<JXImage> convolved(JXImage* image, const std::vector<Tap>& taps, bool linear) {
  Ref<MRMutableArray> points = MRMutableArray::array(), weights = MRMutableArray::array();
  for (const Tap& t : taps) {
    points->addObject(JXVector::vectorWithX(t.x, t.y).get());
    weights->addObject(MRNumber::numberWithFloat(static_cast<float>(t.weight)).get());
  }
  Ref<JXFilter> f = filter_test::make("JXConvolution", {{"inputImage", image},
                                                        {"inputPoints", points.get()},
                                                        {"inputWeights", weights.get()},
                                                        {"inputLinearFilterModeEnabled",
                                                         MRNumber::numberWithBool(linear).get()}});
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  return Ref<JXImage>(dynamic_cast<JXImage*>(out.get()));
}

// Renders the convolution and compares it with the same weighted sum taken directly in double
// precision. The y offset is subtracted because image space runs y upward while the pattern's rows
// run downward.
int convolutionError(const filter_test::Pattern& p, const std::vector<Tap>& taps, bool linear) {
  Ref<JXImage> out = convolved(p.image.get(), taps, linear);
  // A missing image counts as the largest possible byte error, so it fails the callers' limits of
  // 0 and 1 instead of crashing the render.
  if (!out) return 255;
  return neighbourhood_test::worstError(p, filter_test::render(out.get(), p.width, p.height), [&](int x, int y, int c) {
    double s = 0;
    for (const Tap& t : taps) s += t.weight * neighbourhood_test::bilinear(p, x + t.x, y - t.y, c);
    return s;
  });
}

TEST(JXSampleAreaPixels, ConvolutionMatchesTheWeightedSum) {
  MRAutoreleasePool pool;
  const filter_test::Pattern p = filter_test::pattern(17, 13, false, 3);
  // One point of weight 1 reproduces the source.
  EXPECT_EQ(convolutionError(p, {{0, 0, 1}}, false), 0);
  // A sinc kernel whose weights turn negative between r/3 and 2r/3.
  std::vector<Tap> sinc;
  // r * r is 12.96, so (3, 1) with 10 is inside and (3, 2) with 13 is not. Offsets of 4 would give
  // at least 16, which is why the loops can stop at 3.
  const double r = 3.6;
  double total = 0;
  for (int y = -3; y <= 3; y++)
    for (int x = -3; x <= 3; x++)
      if (r * r > x * x + y * y) {
        const double w = JXWindowedSincConvolution::windowedSinc(std::sqrt(x * x + y * y), r);
        sinc.push_back({double(x), double(y), w});
        total += w;
      }
  bool negative = false;
  // The weights can be divided only now, once their total is complete. After this they sum to 1,
  // so a flat area keeps its value.
  for (Tap& t : sinc) {
    t.weight /= total;
    negative = negative || t.weight < 0;
  }
  // Makes sure the kernel really has a negative weight; without one the comparison below would not
  // cover that case.
  ASSERT_TRUE(negative);
  EXPECT_LE(convolutionError(p, sinc, false), 1);
  // 25 points in four chained passes whose running sums leave [0, 1]: 8
  // times the source, back to 0, then the right neighbour's mean of 8
  // reads. The sums must be kept beyond the source's 8-bit depth and range.
  std::vector<Tap> wide;
  for (int i = 0; i < 8; i++) wide.push_back({0, 0, 1});
  for (int i = 0; i < 8; i++) wide.push_back({0, 0, -1});
  for (int i = 0; i < 8; i++) wide.push_back({1, 0, 0.125});
  // A weight of 0 leaves the result unchanged, but as the 25th point it forces a fourth pass after
  // three full ones of 8.
  wide.push_back({-1, 0, 0});
  EXPECT_LE(convolutionError(p, wide, false), 1);
  // Half-pixel points read the mean of their neighbours with linear
  // sampling.
  EXPECT_LE(convolutionError(p, {{0.5, 0, 0.5}, {-0.5, 0.5, 0.5}}, true), 1);
}

// The disc average with the rim weights of the disc blur, normalised.
double discAverage(const filter_test::Pattern& p, int x, int y, int c, double r) {
  // Rounded up, so that the square covers the whole disc: 3.3 scans -4 to 4, and the distance test
  // then drops what lies outside. The comparison is strict, so at radius 5 the point (3, 4) does
  // not count.
  const int n = static_cast<int>(std::ceil(std::fabs(r)));
  double s = 0, total = 0;
  for (int dy = -n; dy <= n; dy++)
    for (int dx = -n; dx <= n; dx++)
      if (static_cast<float>(r * r) > static_cast<float>(dx * dx + dy * dy)) {
        const double w = JXDiscBlur::disc(dx, dy, r, 0, 1);
        // The rows need no flip here: the square of offsets is symmetric, and dy and -dy are both
        // visited.
        s += w * neighbourhood_test::at(p, x + dx, y + dy, c);
        total += w;
      }
  return s / total;
}

TEST(JXSampleAreaPixels, DiscBlurMatchesADirectDiscAverage) {
  MRAutoreleasePool pool;
  const filter_test::Pattern p = filter_test::pattern(40, 34, false, 5);
  // The radii lie on both sides of 5, where the blur changes from separate points to a box with a
  // residual; 4.99 and 5.0 test the two methods right at the switch.
  for (double r : {1.5, 3.3, 4.99, 5.0, 8.0, 11.7}) {
    Ref<JXFilter> f =
        filter_test::make("JXDiscBlur", {{"inputImage", p.image.get()}, {"inputRadius", MRNumber::numberWithDouble(r).get()}});
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    auto* image = dynamic_cast<JXImage*>(out.get());
    ASSERT_TRUE(image) << r;
    const std::vector<uint8_t> got = filter_test::render(image, p.width, p.height);
    EXPECT_LE(neighbourhood_test::worstError(p, got, [&](int x, int y, int c) { return discAverage(p, x, y, c, r); }),
              2)
        << "radius " << r;
  }
}

// The sign of the radius picks the operation, positive for minimum and negative for maximum, while
// its square gives the same disc for both. Minimum and maximum only select existing values and do
// no arithmetic on them, so the allowed error is 0.
TEST(JXSampleAreaPixels, MorphologyMatchesADirectDiscMinimumAndMaximum) {
  MRAutoreleasePool pool;
  const filter_test::Pattern p = filter_test::pattern(23, 19, false, 2);
  for (double r : {1.5, 2.5, 4.0, -2.5, -3.0, -4.0}) {
    Ref<JXFilter> f = filter_test::make("JXMorphology",
                                        {{"inputImage", p.image.get()}, {"inputRadius", MRNumber::numberWithDouble(r).get()}});
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    auto* image = dynamic_cast<JXImage*>(out.get());
    ASSERT_TRUE(image) << r;
    // Truncation loses no points: for 2.5 the loops stop at 2, and an offset of 3 has square 9,
    // beyond 6.25. For 4.0 the offset (4, 0) is visited but dropped, as 16 is not below 16.
    const int R = static_cast<int>(std::fabs(r));
    const float rr = static_cast<float>(r * r);
    EXPECT_EQ(neighbourhood_test::worstError(p, filter_test::render(image, p.width, p.height),
                                             [&](int x, int y, int c) {
                                               // 1 can never win a minimum and 0 can never win a
                                               // maximum over values in 0 to 1. The centre is
                                               // always inside the disc, so the start value is
                                               // always replaced or equalled.
                                               double v = r > 0 ? 1.0 : 0.0;
                                               for (int dy = -R; dy <= R; dy++)
                                                 for (int dx = -R; dx <= R; dx++)
                                                   if (rr > static_cast<float>(dx * dx + dy * dy)) {
                                                     const double s = neighbourhood_test::at(p, x + dx, y + dy, c);
                                                     v = r > 0 ? std::min(v, s) : std::max(v, s);
                                                   }
                                               return v;
                                             }),
              0)
        << "radius " << r;
  }
}

}  // namespace
