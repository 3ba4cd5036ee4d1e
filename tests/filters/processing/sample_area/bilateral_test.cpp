// The bilateral convolution and filter: their passes as the recorder sees
// them, and pixels against a double-precision form of the same weighting.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "filters/processing/sample_area/jx_bilateral_convolution.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "image/engine/nodes/sampler.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/sample_area/lab_reference.h"
#include "tests/filters/processing/sample_area/pass_recording.h"

using api_test::S;
using pass_recording::kernelNames;
using pass_recording::values;
using Names = std::vector<std::string>;

namespace {

// Checks the bilateral filters from two sides. The recorder tests read the output image while a
// recorder is installed and compare kernel names, arguments and extent, without rendering. The
// pixel test renders the filter and compares each component with a weighted Lab mean built here
// from the same spatial kernel and slope. A recorder has to exist before the output is read,
// because the applications it reports happen during that read.
struct Tap {
  int x, y;
  double weight;
};

// The filter's spatial kernel in double: 1 - 3d^2 + 2d^3 of the distance
// in units of 2r, normalised.
std::vector<Tap> bilateralTaps(double r) {
  std::vector<Tap> taps;
  const double s = 2 * r;
  // Offsets at distance s or more are dropped, so whole offsets reach at most K - 1. Radius 5
  // gives s = 10 and offsets -9 to 9; radius 0.25 gives s = 0.5, K = 1 and the centre alone.
  const int K = static_cast<int>(std::ceil(s));
  double total = 0;
  for (int y = 1 - K; y <= K - 1; y++)
    for (int x = 1 - K; x <= K - 1; x++) {
      const double d = std::sqrt(x * x + y * y) / s;
      if (d >= 1) continue;
      // For radius 1 (s = 2) the centre weighs 1, a direct neighbour (d = 0.5) 1 - 0.75 + 0.25 =
      // 0.5 and a diagonal one about 0.207. The total of about 3.83 then scales the centre to
      // about 0.26.
      taps.push_back({x, y, 1 - 3 * d * d + 2 * d * d * d});
      total += taps.back().weight;
    }
  for (Tap& t : taps) t.weight /= total;
  return taps;
}

// Returns the output as a plain object, because at radius 0 or below the tests compare its
// identity with the input image.
Ref<MRObject> bilateral(JXImage* image, double radius, MRNumber* edgeDetail) {
  Ref<JXFilter> f = filter_test::make("JXBilateralFilter", {{"inputImage", image},
                                                            {"inputRadius", MRNumber::numberWithDouble(radius).get()}});
  // Set after creation, so a null edge detail replaces whatever value the filter held.
  f->setValue_forKey(edgeDetail, S("inputEdgeDetail").get());
  return f->valueForKey(S("outputImage").get());
}

// Gives 0 for an argument that is not a sampler, so callers check the type first.
uint8_t filterModeOf(MRObject* object) {
  auto* sampler = dynamic_cast<JXSampler*>(object);
  return sampler ? sampler->_feSampler()->filter_mode : 0;
}

TEST(JXBilateralFilter, PointsAndPassesOfTheRadius) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 6, false);
  {
    JXFilterApplyRecorder recorder;
    Ref<MRObject> out = bilateral(p.image.get(), 5, MRNumber::numberWithDouble(1.5).get());
    const auto passes = pass_recording::withPrefix(recorder, "bilateral");
    // 34 passes of the 305 offsets with x*x + y*y < 100, then the finalize.
    ASSERT_EQ(passes.size(), 35u);
    EXPECT_EQ(passes[0]->kernelName, "bilateralInit_9");
    EXPECT_EQ(passes[33]->kernelName, "bilateralAdd_8");
    EXPECT_EQ(passes[34]->kernelName, "bilateralFinalize");
    size_t points = 0;
    // The number after the underscore is the point count of the pass: 33 passes of 9 and one of 8
    // make 297 + 8 = 305.
    for (size_t i = 0; i < 34; i++) points += std::stoul(passes[i]->kernelName.substr(passes[i]->kernelName.find('_') + 1));
    EXPECT_EQ(points, 305u);
    // The first point is the top row's first offset inside the circle.
    EXPECT_EQ(values(passes[0]->arguments[2].get()), (std::vector<double>{-4, -9}));
    const Names names = kernelNames(recorder);
    EXPECT_EQ(names.front(), "convertFromRGBToLab");
    EXPECT_EQ(names.back(), "convertFromLabToRGB");
    // The result covers the source's domain grown by the offsets' reach (9).
    ASSERT_NE(dynamic_cast<JXImage*>(out.get()), nullptr);
    // 9 pixels are added on each side: 8 + 18 = 26 wide and 6 + 18 = 24 high.
    EXPECT_TRUE(DXRectEqualToRect(static_cast<JXImage*>(out.get())->extent(), DXRectMake(-9, -9, 26, 24)));
  }
  {
    // 0.25: the single point (0, 0) of weight 1.
    JXFilterApplyRecorder recorder;
    Ref<MRObject> out = bilateral(p.image.get(), 0.25, nullptr);
    const auto passes = pass_recording::withPrefix(recorder, "bilateralInit");
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0]->kernelName, "bilateralInit_1");
    EXPECT_EQ(values(passes[0]->arguments[2].get()), (std::vector<double>{0, 0}));
    EXPECT_EQ(values(passes[0]->arguments[3].get()), (std::vector<double>{1}));
  }
  // Radius 0, a negative radius and nil: the input object, nothing applied.
  for (double r : {0.0, -2.0}) {
    JXFilterApplyRecorder recorder;
    EXPECT_EQ(bilateral(p.image.get(), r, nullptr).get(), p.image.get()) << r;
    EXPECT_TRUE(recorder.applications().empty()) << r;
  }
}

// The slope for the edge detail, the grouping of the passes and the
// samplers' filtering.
TEST(JXBilateralConvolution, SlopeAndPasses) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 6, false);
  Ref<MRMutableArray> points = MRMutableArray::array(), weights = MRMutableArray::array();
  // Ten points, one more than a pass of nine holds, so each case needs an init pass and an add
  // pass of one point.
  for (int i = 0; i < 10; i++) {
    points->addObject(JXVector::vectorWithX(i - 5, 0).get());
    weights->addObject(MRNumber::numberWithFloat(0.1f).get());
  }
  struct Case {
    Ref<MRNumber> edgeDetail;
    float slope;
  };
  // The slope is 10^(edge detail - 3): 3 gives 1, 2 gives 0.1 and 5 gives 100. A null edge detail
  // counts as 0 and gives 0.001. The expected slopes are floats because the comparison is exact.
  const Case cases[] = {{MRNumber::numberWithDouble(3), 1.0f},
                        {MRNumber::numberWithDouble(2), 0.1f},
                        {MRNumber::numberWithDouble(5), 100.0f},
                        {nullptr, 0.001f}};
  for (const Case& c : cases) {
    Ref<JXFilter> f = filter_test::make("JXBilateralConvolution", {{"inputImage", p.image.get()},
                                                                   {"inputPoints", points.get()},
                                                                   {"inputWeights", weights.get()},
                                                                   {"inputEdgeDetail", c.edgeDetail.get()}});
    JXFilterApplyRecorder recorder;
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    ASSERT_NE(out.get(), nullptr);
    EXPECT_EQ(kernelNames(recorder), (Names{"convertFromRGBToLab", "bilateralInit_9", "bilateralAdd_1",
                                            "bilateralFinalize", "convertFromLabToRGB"}));
    const auto& apps = recorder.applications();
    EXPECT_EQ(values(apps[1].arguments[1].get()), (std::vector<double>{c.slope}));
    // The add pass takes one more argument ahead of the slope than the init pass, hence index 2
    // instead of 1.
    EXPECT_EQ(values(apps[2].arguments[2].get()), (std::vector<double>{c.slope}));
    for (const JXFilterApplication& a : apps)
      for (const Ref<MRObject>& argument : a.arguments) {
        if (dynamic_cast<JXSampler*>(argument.get())) {
          EXPECT_EQ(filterModeOf(argument.get()), FE_FILTER_NEAREST) << a.kernelName;
        }
      }
  }
  // Unequal or empty lists: nil.
  Ref<MRMutableArray> fewer = MRMutableArray::array();
  fewer->addObject(MRNumber::numberWithFloat(1).get());
  // Ten points meet one weight, then a null weight list.
  for (MRArray* w : {static_cast<MRArray*>(fewer.get()), static_cast<MRArray*>(nullptr)}) {
    Ref<JXFilter> f = filter_test::make("JXBilateralConvolution",
                                        {{"inputImage", p.image.get()}, {"inputPoints", points.get()}, {"inputWeights", w}});
    EXPECT_EQ(f->valueForKey(S("outputImage").get()).get(), nullptr);
  }
}

int bilateralError(const filter_test::Pattern& p, double radius, double edgeDetail) {
  Ref<MRObject> out = bilateral(p.image.get(), radius, MRNumber::numberWithDouble(edgeDetail).get());
  auto* image = dynamic_cast<JXImage*>(out.get());
  // 255 is the largest possible error, so a missing image fails any bound the test sets.
  if (!image) return 255;
  const std::vector<Tap> taps = bilateralTaps(radius);
  // Rounded to float at both steps, as the recorded slope is a float. Edge detail 1.5 gives about
  // 0.0316.
  const double slope = static_cast<float>(std::pow(10.0, static_cast<double>(static_cast<float>(edgeDetail)) - 3));
  return neighbourhood_test::worstError(p, filter_test::render(image, p.width, p.height), [&](int x, int y, int c) {
    const lab_reference::Lab centre = lab_reference::labAt(p, x, y);
    double sum[3] = {0, 0, 0}, total = 0;
    for (const Tap& t : taps) {
      // Rows count from the top while kernel offsets point upward, hence y - t.y.
      const lab_reference::Lab q = lab_reference::labAt(p, x + t.x, y - t.y);
      // Alpha scales the weight, so clear pixels and those outside the pattern add nothing.
      const double w = t.weight * q[3] * std::exp(-slope * lab_reference::distance2(q, centre));
      for (int i = 0; i < 3; i++) sum[i] += w * q[i];
      total += w;
    }
    lab_reference::Lab lab{0, 0, 0, 1};
    // The centre is itself a tap at colour distance 0, so the total is 0 only when the centre is
    // clear. The black fallback is then multiplied by alpha 0.
    if (total > 0)
      for (int i = 0; i < 3; i++) lab[i] = sum[i] / total;
    // The result keeps the centre's alpha; only colour is averaged.
    return lab_reference::rgbOf(lab, centre[3], c);
  });
}

TEST(JXSampleAreaPixels, BilateralMatchesTheWeightedLabMean) {
  MRAutoreleasePool pool;
  const filter_test::Pattern p = filter_test::pattern(15, 11, false, 5);
  EXPECT_LE(bilateralError(p, 0.25, 1.5), 2);  // one point: the source back through Lab
  EXPECT_LE(bilateralError(p, 1.0, 1.5), 2);
  // Radius 2.3 gives s = 4.6 and 69 offsets, which take eight passes of up to nine points.
  EXPECT_LE(bilateralError(p, 2.3, 3.0), 2);   // several passes
  // The slope is 0.001, so a colour 10 Lab units away still keeps exp(-0.1), about 0.9, of its
  // weight.
  EXPECT_LE(bilateralError(p, 2.3, 0.0), 2);   // nearly a plain weighted mean
}

}  // namespace
