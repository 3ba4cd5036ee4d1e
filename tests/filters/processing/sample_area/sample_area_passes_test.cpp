// The pass chains of the sample-area operations as the recorder sees
// them: bounds arithmetic, grouping of points into passes, weight packing,
// and the point lists the filters build from their radius.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "filters/processing/sample_area/jx_sample_area_operation.h"
#include "filters/processing/sample_area/pass_kernels.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/array.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"
#include "platform/runtime/selector.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"
#include "tests/filters/processing/sample_area/pass_recording.h"

using api_test::S;
using pass_recording::kernelNames;
using pass_recording::values;
using Names = std::vector<std::string>;

namespace {

// The pairs keep their order and any repeats, which matters because the tests below compare a
// pass's recorded points with this list index by index. An empty list gives an empty array, not
// null.
Ref<MRArray> pointArray(const std::vector<std::pair<double, double>>& points) {
  Ref<MRMutableArray> a = MRMutableArray::array();
  for (const auto& [x, y] : points) a->addObject(JXVector::vectorWithX(x, y).get());
  return a;
}

// Each weight is narrowed to float before it is boxed. Whole numbers such as 1 to 25 survive that
// exactly, so tests that use them can compare weights with plain equality; 0.1 would come back as
// the nearest float.
Ref<MRArray> numberArray(const std::vector<double>& numbers) {
  Ref<MRMutableArray> a = MRMutableArray::array();
  for (double n : numbers) a->addObject(MRNumber::numberWithFloat(static_cast<float>(n)).get());
  return a;
}

// n points (i, 0) and their weights i + 1.
std::vector<std::pair<double, double>> row(int n) {
  std::vector<std::pair<double, double>> points;
  // x equals the index, so a recorded point tells its own place in the list and a skipped,
  // repeated or reordered point shows up. With n = 0 the list is empty.
  for (int i = 0; i < n; i++) points.emplace_back(i, 0);
  return points;
}

// Flattens to x, y, width, height, so that a rectangle can be compared with a plain list. The
// comparison is exact, with no tolerance.
std::vector<double> rect(DXRect r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }

TEST(JXSampleAreaOperation, BoundsArithmetic) {
  MRAutoreleasePool pool;
  // With the origin at 0 and sides of 100, an expected origin is directly the shift, and whatever
  // a side has beyond 100 is the spread of the points plus any rounding.
  const DXRect square = DXRectMake(0, 0, 100, 100);
  using Op = JXSampleAreaOperation;
  const struct {
    std::vector<std::pair<double, double>> points;
    std::vector<double> bounds, region, domain, enlarged;
  } cases[] = {
      {{{0, 0}, {0.5, 0}}, {0, 0, 0.5, 0}, {0, 0, 101, 100}, {-1, 0, 101, 100}, {0, 0, 100.5, 100}},
      {{{-2, -2}, {2, 2}, {0, 1}}, {-2, -2, 4, 4}, {-2, -2, 104, 104}, {-2, -2, 104, 104}, {-2, -2, 104, 104}},
      {{{0, 0}, {3, 0}}, {0, 0, 3, 0}, {0, 0, 103, 100}, {-3, 0, 103, 100}, {0, 0, 103, 100}},
      {{{-1, 2}, {0, 2}, {1, 2}}, {-1, 2, 2, 0}, {-1, 2, 102, 100}, {-1, -2, 102, 100}, {-1, 2, 102, 100}},
      {{{3, -2}}, {3, -2, 0, 0}, {3, -2, 100, 100}, {-3, 2, 100, 100}, {3, -2, 100, 100}},
  };
  for (const auto& c : cases) {
    Ref<MRArray> points = pointArray(c.points);
    EXPECT_EQ(rect(Op::boundsForPointArray(points.get())), c.bounds);
    EXPECT_EQ(rect(Op::enlargedROIBounds(square, points.get())), c.region);
    EXPECT_EQ(rect(Op::enlargedDODBounds(square, points.get())), c.domain);
    EXPECT_EQ(rect(Op::enlargedBounds(square, points.get())), c.enlarged);
  }
}

// A morphology pass holds up to 9 points and a convolution pass up to 8; the first is an Init
// kernel, later ones are Add kernels, and the last takes the remainder. So 17 points split as 9 +
// 8 for morphology but 8 + 8 + 1 for convolution.
TEST(JXSampleAreaOperation, PointsAreGroupedIntoPassesOfTheClass) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(6, 5, false);
  // 25 is the longest point list in the table; each case takes as many weights from the front as
  // it has points, so a longer case needs a longer vector here.
  std::vector<double> weights(25);
  std::iota(weights.begin(), weights.end(), 1.0);
  const struct {
    const char* filter;
    int points;
    Names kernels;
  } cases[] = {
      {"JXMorphologyMin", 17, {"morphologyInitMin_9", "morphologyAddMin_8"}},
      {"JXMorphologyMax", 9, {"morphologyInitMax_9"}},
      {"JXConvolution", 17, {"convolutionInit_8", "convolutionAdd_8", "convolutionAdd_1"}},
      {"JXConvolution", 8, {"convolutionInit_8"}},
      {"JXConvolution", 9, {"convolutionInit_8", "convolutionAdd_1"}},
      {"JXConvolution", 25, {"convolutionInit_8", "convolutionAdd_8", "convolutionAdd_8", "convolutionAdd_1"}},
  };
  for (const auto& c : cases) {
    Ref<MRArray> points = pointArray(row(c.points));
    Ref<MRArray> w = numberArray(std::vector<double>(weights.begin(), weights.begin() + c.points));
    Ref<JXFilter> f = filter_test::make(c.filter, {{"inputImage", p.image.get()}, {"inputPoints", points.get()}});
    ASSERT_TRUE(f) << c.filter;
    // Only the convolution is given weights. They must be set before the output is asked for,
    // since a list that does not match the points gives no output.
    if (std::string(c.filter) == "JXConvolution") f->setValue_forKey(w.get(), S("inputWeights").get());
    // Created after the filter is set up and before outputImage is requested, so the passes
    // applied by that request are the ones compared.
    JXFilterApplyRecorder recorder;
    EXPECT_TRUE(f->valueForKey(S("outputImage").get())) << c.filter;
    EXPECT_EQ(kernelNames(recorder), c.kernels) << c.filter << " " << c.points;
    // Number of points taken by the passes already checked. For the 17-point convolution the
    // passes start at 0, 8 and 16, so the single point of the last one must be (16, 0).
    size_t seen = 0;
    for (const JXFilterApplication& a : recorder.applications()) {
      const bool add = a.kernelName.find("Add") != std::string::npos;
      // The source is sampled nearest; every Add pass reads the sums.
      auto* source = dynamic_cast<JXSampler*>(a.arguments[0].get());
      ASSERT_TRUE(source);
      // In an Init pass argument 1 is already the first point, so the cast to a sampler gives
      // null; in an Add pass it is the sampler of the running sums.
      EXPECT_EQ(add, dynamic_cast<JXSampler*>(a.arguments[1].get()) != nullptr);
      auto* info = dynamic_cast<MRArray*>(a.options->objectForKey(S(kJXApplyOptionUserInfo).get()));
      ASSERT_TRUE(info);
      // The pass's points, in list order, are its user info and its
      // arguments after the samplers.
      for (size_t i = 0; i < info->count(); i++) {
        EXPECT_EQ(values(info->objectAtIndex(i)), (std::vector<double>{double(seen + i), 0}));
        // Points start at argument 1 in an Init pass and at 2 in an Add pass, where the sums come
        // in between.
        EXPECT_EQ(values(a.arguments[(add ? 2 : 1) + i].get()), values(info->objectAtIndex(i)));
      }
      seen += info->count();
      auto* preserve = dynamic_cast<MRString*>(a.options->objectForKey(S("preserve_format").get()));
      ASSERT_TRUE(preserve);
      EXPECT_STREQ(preserve->UTF8String(), "yes");
      EXPECT_TRUE(a.options->objectForKey(S(kJXApplyOptionDefinition).get()));
    }
    // The inner loop only proves that each pass continues where the previous one stopped; this
    // total proves that no points were left over at the end.
    EXPECT_EQ(seen, static_cast<size_t>(c.points));
  }
}

// At most 8 points are used, so each case runs as one pass and all weights sit in one argument
// list. Seven points give the source at 0, points at 1 to 7, {1, 2, 3, 4} at 8 and {5, 6, 7} at 9:
// 1 + 7 + 2 = 10 arguments.
TEST(JXConvolution, WeightsArePackedInGroupsOfFour) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(6, 5, false);
  const struct {
    int points;
    std::vector<std::vector<double>> packed;
  } cases[] = {
      {1, {{1}}},
      {2, {{1, 2}}},
      {5, {{1, 2, 3, 4}, {5}}},
      {6, {{1, 2, 3, 4}, {5, 6}}},
      {7, {{1, 2, 3, 4}, {5, 6, 7}}},
      {8, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
  };
  for (const auto& c : cases) {
    std::vector<double> w(c.points);
    // Weight i + 1 belongs to point i, so a packed group shows which points it serves, and the
    // values are exact in float.
    std::iota(w.begin(), w.end(), 1.0);
    Ref<MRArray> weights = numberArray(w);
    Ref<JXFilter> f = filter_test::make(
        "JXConvolution",
        {{"inputImage", p.image.get()}, {"inputPoints", pointArray(row(c.points)).get()}, {"inputWeights", weights.get()}});
    JXFilterApplyRecorder recorder;
    ASSERT_TRUE(f->valueForKey(S("outputImage").get()));
    ASSERT_EQ(recorder.applications().size(), 1u);
    const JXFilterApplication& a = recorder.applications()[0];
    ASSERT_EQ(a.arguments.size(), 1 + c.points + c.packed.size());
    for (size_t g = 0; g < c.packed.size(); g++) EXPECT_EQ(values(a.arguments[1 + c.points + g].get()), c.packed[g]);
    // A last single weight is the weight object itself.
    if (c.packed.back().size() == 1) {
      // This compares pointers, not values: a new number holding the same weight would fail. It
      // applies to the cases of 1 and 5 points.
      EXPECT_EQ(a.arguments.back().get(), weights->objectAtIndex(weights->count() - 1));
    }
  }
}

// Lists of different length are refused in either direction, and so are equal but empty ones.
TEST(JXConvolution, UnequalOrEmptyListsGiveNil) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(6, 5, false);
  const struct {
    int points, weights;
  } cases[] = {{3, 2}, {2, 3}, {0, 0}, {1, 0}};
  for (const auto& c : cases) {
    Ref<JXFilter> f = filter_test::make("JXConvolution", {{"inputImage", p.image.get()},
                                                          {"inputPoints", pointArray(row(c.points)).get()},
                                                          {"inputWeights", numberArray(std::vector<double>(c.weights, 1)).get()}});
    JXFilterApplyRecorder recorder;
    EXPECT_FALSE(f->valueForKey(S("outputImage").get())) << c.points << " " << c.weights;
    // The refusal comes before any kernel is applied, not after a first pass.
    EXPECT_TRUE(recorder.applications().empty());
  }
  // A bare operation has no pass.
  Ref<JXFilter> bare = filter_test::make("JXSampleAreaOperation",
                                         {{"inputImage", p.image.get()}, {"inputPoints", pointArray(row(3)).get()}});
  // The filter itself must exist; otherwise the missing output below would prove nothing about the
  // operation.
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->valueForKey(S("outputImage").get()));
}

// Every family has kernels for 1 to 9 points, while 0 and 10 yield no source. The convolution's
// passes stop at 8 points, yet its families are built up to 9 like the others.
TEST(JXSampleAreaOperation, KernelFamiliesComeFromOneTemplate) {
  using sample_area::PassFamily;
  EXPECT_EQ(sample_area::passKernelSource(PassFamily::kConvolutionAdd, 0), "");
  EXPECT_EQ(sample_area::passKernelSource(PassFamily::kConvolutionAdd, 10), "");
  for (PassFamily family : {PassFamily::kConvolutionInit, PassFamily::kConvolutionAdd, PassFamily::kMorphologyInitMin,
                            PassFamily::kMorphologyAddMin, PassFamily::kMorphologyInitMax, PassFamily::kMorphologyAddMax})
    for (int32_t k = 1; k <= 9; k++) {
      EXPECT_TRUE(sample_area::passKernel(family, k)) << sample_area::passKernelSource(family, k);
      // Each member is a kernel object of its own, kept between calls.
      EXPECT_EQ(sample_area::passKernel(family, k), sample_area::passKernel(family, k));
      // For k = 1 the neighbour would be k = 0, which lies outside the range of the families.
      if (k > 1) {
        EXPECT_NE(sample_area::passKernel(family, k), sample_area::passKernel(family, k - 1));
      }
    }
}

}  // namespace

namespace {

// The region callbacks: the source is read at the destination shifted by
// the pass's points, the sums at the destination itself; each pass names
// its family's callback with the application.
TEST(JXSampleAreaOperation, RegionCallbacks) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(6, 5, false);
  Ref<MRArray> points = pointArray({{-1, 0}, {0.5, 2}});
  const DXRect dest = DXRectMake(10, 20, 30, 40);
  // The destination spans 10 to 40 in x and 20 to 60 in y. The points reach from -1 to 0.5 and
  // from 0 to 2, so the source is read from 9 to 40.5 and from 20 to 62. Rounded outward, the
  // right edge is 41 and the width 32.
  const std::vector<double> shifted = {9, 20, 32, 42};
  // Ten points are more than one pass can hold, so the chain has one Init and one Add application
  // and shows both selectors.
  Ref<JXFilter> f = filter_test::make("JXConvolution", {{"inputImage", p.image.get()},
                                                        {"inputPoints", pointArray(row(10)).get()},
                                                        {"inputWeights", numberArray(std::vector<double>(10, 0.1)).get()}});
  JXFilterApplyRecorder recorder;
  ASSERT_TRUE(f->valueForKey(S("outputImage").get()));
  ASSERT_EQ(recorder.applications().size(), 2u);
  EXPECT_EQ(recorder.applications()[0].regionSelector, MR_SELECTOR("convolutionInitROI:destRect:userInfo:"));
  EXPECT_EQ(recorder.applications()[1].regionSelector, MR_SELECTOR("convolutionAddROI:destRect:userInfo:"));
  for (const char* filter : {"JXConvolution", "JXMorphologyMin", "JXMorphologyMax"}) {
    // No inputs are set: the callbacks must work from the index, the rectangle and the user info
    // alone.
    Ref<JXFilter> g = filter_test::make(filter, {});
    const std::string family = std::string(filter) == "JXConvolution" ? "convolution" : "morphology";
    // Index 0 is the source. Index 1 is the running sums in an Add pass.
    for (int32_t index : {0, 1}) {
      MRObject* info = points.get();
      const DXRect init = MRSend<DXRect>(g.get(), MRSelectorRegisterName((family + "InitROI:destRect:userInfo:").c_str()), index, dest,
                            info);
      const DXRect add = MRSend<DXRect>(g.get(), MRSelectorRegisterName((family + "AddROI:destRect:userInfo:").c_str()), index, dest,
                           info);
      // The convolution's region is rounded outward to whole pixels; the
      // morphology's keeps the fraction.
      const std::vector<double> expected =
          family == "convolution" ? shifted : std::vector<double>{9, 20, 31.5, 42};
      EXPECT_EQ(rect(init), expected) << filter << " " << index;
      // Each pixel adds to its own running sum, so index 1 needs exactly the destination. The Init
      // callback, which has no sums to read, gives the shifted region for either index.
      EXPECT_EQ(rect(add), index == 0 ? expected : rect(dest)) << filter << " " << index;
    }
  }
}

}  // namespace
