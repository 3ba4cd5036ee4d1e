// The point lists that the windowed sinc, the disc blur and the
// morphology filter build from their radius, as the recorder sees the
// passes they run.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"
#include "tests/filters/processing/sample_area/pass_recording.h"

using api_test::S;
using pass_recording::kernelNames;
using pass_recording::values;
using Names = std::vector<std::string>;

namespace {

struct Recorded {
  Ref<MRObject> out;
  std::vector<JXFilterApplication> applications;
  Names names;
  pass_recording::Taps taps;
};

Recorded run(const char* filter, JXImage* image, double radius) {
  Ref<JXFilter> f = filter_test::make(filter, {{"inputImage", image}, {"inputRadius", MRNumber::numberWithDouble(radius).get()}});
  JXFilterApplyRecorder recorder;
  Recorded r;
  r.out = f->valueForKey(S("outputImage").get());
  r.applications = recorder.applications();
  r.names = kernelNames(recorder);
  r.taps = pass_recording::convolutionTaps(recorder);
  return r;
}

double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

TEST(JXWindowedSincConvolution, PointsAndWeightsOfTheRadius) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 6, false);
  Recorded r = run("JXWindowedSincConvolution", p.image.get(), 2.164);
  EXPECT_EQ(r.names, (Names{"convolutionInit_8", "convolutionAdd_5"}));
  ASSERT_EQ(r.taps.points.size(), 13u);
  EXPECT_EQ(r.taps.points.front(), (std::vector<double>{0, -2}));
  EXPECT_NEAR(sum(r.taps.weights), 1.0, 1e-6);
  // Radius 2.5: the 5 x 5 square without its corners; negative beyond r/3.
  r = run("JXWindowedSincConvolution", p.image.get(), 2.5);
  ASSERT_EQ(r.taps.points.size(), 21u);
  EXPECT_LT(*std::min_element(r.taps.weights.begin(), r.taps.weights.end()), 0);
  EXPECT_NEAR(sum(r.taps.weights), 1.0, 1e-6);
  // A negative radius: the same points and weights as its magnitude.
  Recorded negative = run("JXWindowedSincConvolution", p.image.get(), -2.5);
  EXPECT_EQ(negative.taps.points, r.taps.points);
  EXPECT_EQ(negative.taps.weights, r.taps.weights);
  // Below 1 only the centre, weight 1.
  r = run("JXWindowedSincConvolution", p.image.get(), 0.5);
  EXPECT_EQ(r.names, (Names{"convolutionInit_1"}));
  EXPECT_EQ(r.taps.points, (std::vector<std::vector<double>>{{0, 0}}));
  EXPECT_EQ(r.taps.weights, (std::vector<double>{1}));
  // Radius 0 hands back the input itself.
  r = run("JXWindowedSincConvolution", p.image.get(), 0);
  EXPECT_EQ(r.out.get(), p.image.get());
  EXPECT_TRUE(r.names.empty());
}

TEST(JXDiscBlur, PointByPointBelowFiveBoxAndResidualFromFive) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 6, false);
  Recorded r = run("JXDiscBlur", p.image.get(), 4.99);
  ASSERT_EQ(r.taps.points.size(), 69u);
  ASSERT_EQ(r.names.size(), 9u);
  EXPECT_EQ(r.names.front(), "convolutionInit_8");
  EXPECT_EQ(r.names.back(), "convolutionAdd_5");
  EXPECT_NEAR(sum(r.taps.weights), 1.0, 1e-6);
  // Radius 1.5: the four neighbours weigh 1, the diagonals 2 - sqrt 2
  // before normalising.
  r = run("JXDiscBlur", p.image.get(), 1.5);
  ASSERT_EQ(r.taps.weights.size(), 9u);
  const double total = 5 + 4 * (2 - std::sqrt(2.0));
  EXPECT_NEAR(r.taps.weights[0], (2 - std::sqrt(2.0)) / total, 1e-6);
  EXPECT_NEAR(r.taps.weights[1], 1 / total, 1e-6);
  // Radius 8: a box of side 15 (one fast pass of 15 a direction) plus 28
  // residual points, added by the final kernel.
  r = run("JXDiscBlur", p.image.get(), 8);
  EXPECT_EQ(r.names, (Names{"fastBoxInitHorizontal_15", "fastBoxInitVertical_15", "convolutionInit_8",
                            "convolutionAdd_8", "convolutionAdd_8", "convolutionAdd_4", "combine_results"}));
  EXPECT_EQ(r.taps.points.size(), 28u);
  ASSERT_FALSE(r.applications.empty());
  const JXFilterApplication& combine = r.applications.back();
  ASSERT_EQ(combine.arguments.size(), 4u);
  EXPECT_EQ(values(combine.arguments[2].get()), (std::vector<double>{225}));
  // Radius 5: side 9, total 69, the residual the 12 corner cells of -1 in
  // 8 points (weights -2/69 for pairs, -1/69 for singles).
  r = run("JXDiscBlur", p.image.get(), 5);
  ASSERT_EQ(r.taps.points.size(), 8u);
  EXPECT_NEAR(sum(r.taps.weights), -12.0 / 69, 1e-6);
  // A negative radius takes the point-by-point path: every weight but the
  // centre's is 0.
  r = run("JXDiscBlur", p.image.get(), -6);
  ASSERT_FALSE(r.taps.weights.empty());
  EXPECT_EQ(sum(r.taps.weights), 1.0);
  r = run("JXDiscBlur", p.image.get(), 0);
  EXPECT_EQ(r.out.get(), p.image.get());
}

TEST(JXMorphology, OffsetsAndPassesOfTheRadius) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 6, false);
  const struct {
    double radius;
    size_t passes;
    Names firstKernels;
  } cases[] = {
      {25, 216, {"morphologyInitMin_9", "morphologyAddMin_9"}},
      {2.5, 3, {"morphologyInitMin_9", "morphologyAddMin_9", "morphologyAddMin_3"}},
      {-2, 1, {"morphologyInitMax_9"}},
      {2, 1, {"morphologyInitMin_9"}},
      {1, 1, {"morphologyInitMin_1"}},
      {-0.5, 1, {"morphologyInitMax_1"}},
  };
  for (const auto& c : cases) {
    Recorded r = run("JXMorphology", p.image.get(), c.radius);
    ASSERT_EQ(r.names.size(), c.passes) << c.radius;
    EXPECT_EQ(Names(r.names.begin(), r.names.begin() + c.firstKernels.size()), c.firstKernels) << c.radius;
  }
  Recorded r = run("JXMorphology", p.image.get(), 25);
  size_t offsets = 0;
  for (const JXFilterApplication& a : r.applications) offsets += dynamic_cast<MRArray*>(
      a.options->objectForKey(S("user_info").get()))->count();
  EXPECT_EQ(offsets, 1941u);
  r = run("JXMorphology", p.image.get(), 0);
  EXPECT_EQ(r.out.get(), p.image.get());
  EXPECT_TRUE(r.names.empty());
}

}  // namespace
