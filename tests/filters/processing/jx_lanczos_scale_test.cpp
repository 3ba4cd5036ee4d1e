/*
 * Checks which kernels the Lanczos scale filter applies for a given factor and aspect, which
 * source region those passes ask for, and the weights behind them. A helper runs the filter under
 * a recorder and returns the output with the kernel names and user-info numbers in the order
 * applied, so the tests compare plain lists. No pixel is rendered here.
 */
#include "filters/processing/jx_lanczos_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/api/filters/filter_apply_recorder.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

struct ScaleRun {
  Ref<MRObject> out;
  std::vector<std::string> kernels;
  std::vector<float> userInfo;
};

ScaleRun scale(JXImage* image, double factor, double aspect) {
  Ref<MRNumber> s = MRNumber::numberWithDouble(factor), a = MRNumber::numberWithDouble(aspect);
  Ref<JXFilter> f = filter_test::make("JXLanczosScaleTransform",
                                      {{"inputImage", image}, {"inputScale", s.get()}, {"inputAspectRatio", a.get()}});
  if (!f) return {};
  // The recorder has to exist before outputImage is asked for, since the applications are made
  // during that call.
  JXFilterApplyRecorder recorder;
  ScaleRun run{f->valueForKey(S("outputImage").get()), {}, {}};
  for (const JXFilterApplication& app : recorder.applications()) {
    run.kernels.push_back(app.kernelName);
    // The cast gives null for an entry that is not a number, stored as 0; no expected list holds
    // 0, so the comparison fails.
    auto* info = dynamic_cast<MRNumber*>(app.options->objectForKey(S("user_info").get()));
    run.userInfo.push_back(info ? info->floatValue() : 0.0f);
  }
  return run;
}

const std::string kDown = "JXLanczosDownsampleBy2", kH = "JXLanczosHorizontalUpsample",
                  kV = "JXLanczosVerticalUpsample";

}  // namespace

TEST(JXLanczosScaleTransform, PassesForEachFactor) {
  MRAutoreleasePool pool;
  Ref<JXImage> source = api_test::image(64, 48);
  ASSERT_EQ(JXLanczosUpsampleForm(), 1);  // the variable is not set in tests

  ScaleRun same = scale(source.get(), 1, 1);
  EXPECT_EQ(same.out.get(), source.get());
  EXPECT_TRUE(same.kernels.empty());

  struct Case {
    double scale, aspect;
    std::vector<std::string> kernels;
    std::vector<float> userInfo;
  };
  // The size of the number is source pixels per destination pixel, its sign the axis: positive
  // horizontal, negative vertical. For 0.6, resampling by 0.5 / 0.6 first enlarges to 1.2, and one
  // halving per axis brings that to 0.6. Scale 2 with aspect 0.25 is 0.5 across, a halving, and 2
  // down, a resampling by 0.5.
  const float r06 = 0.5f / 0.6f, r15 = 1 / 1.5f;
  const Case cases[] = {
      {0.5, 1, {kDown, kDown}, {2, -2}},
      {0.25, 1, {kDown, kDown, kDown, kDown}, {2, 2, -2, -2}},
      {0.6, 1, {kH, kV, kDown, kDown}, {r06, -r06, 2, -2}},
      {1.5, 1, {kH, kV}, {r15, -r15}},
      {2, 0.25, {kDown, kV}, {2, -0.5f}},
  };
  for (const Case& c : cases) {
    ScaleRun run = scale(source.get(), c.scale, c.aspect);
    EXPECT_EQ(run.kernels, c.kernels) << c.scale << " " << c.aspect;
    ASSERT_EQ(run.userInfo.size(), c.userInfo.size());
    for (size_t i = 0; i < c.userInfo.size(); i++) EXPECT_FLOAT_EQ(run.userInfo[i], c.userInfo[i]) << c.scale;
    EXPECT_NE(run.out.get(), nullptr);
  }

  // One halving per axis halves the extent.
  ScaleRun half = scale(source.get(), 0.5, 1);
  auto* image = dynamic_cast<JXImage*>(half.out.get());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->extent().size.width, 32);
  EXPECT_EQ(image->extent().size.height, 24);

  // A vanishing factor is a plain scale of the input, without a kernel.
  ScaleRun tiny = scale(source.get(), 1e-7, 1);
  EXPECT_TRUE(tiny.kernels.empty());
  EXPECT_NE(tiny.out.get(), nullptr);
  EXPECT_NE(tiny.out.get(), source.get());
}

TEST(JXLanczosScaleTransform, RegionsOfThePasses) {
  MRAutoreleasePool pool;
  Ref<JXLanczosScaleTransform> f = MRMake<JXLanczosScaleTransform>();
  const DXRect r = DXRectMake(10, 0, 100, 50);
  // The scaled span gains six pixels at both ends: x = 10 · 2 − 6 = 14, width = 100 · 2 + 12 =
  // 212. The negative number does the same on y: −6 and 50 · 0.5 + 12 = 37.
  const DXRect h = f->regionOf(0, r, MRNumber::numberWithFloat(2).get());
  EXPECT_TRUE(DXRectEqualToRect(h, DXRectMake(14, 0, 212, 50)));
  const DXRect v = f->regionOf(0, r, MRNumber::numberWithFloat(-0.5f).get());
  EXPECT_TRUE(DXRectEqualToRect(v, DXRectMake(10, -6, 100, 37)));
  EXPECT_TRUE(DXRectEqualToRect(f->regionOf(1, r, nullptr), DXRectMake(0, 0, 256, 1)));
}

TEST(JXLanczosScaleTransform, WeightsAndHalvingVectors) {
  EXPECT_EQ(lanczos(0), 1);
  EXPECT_EQ(lanczos(3.5), 0);
  EXPECT_EQ(lanczos2(-2.5), 0);
  EXPECT_NEAR(lanczos2(0.5), 2 * std::sin(M_PI / 2) * std::sin(M_PI / 4) / (M_PI * M_PI / 4), 1e-12);
  Ref<JXVector> o1, o2, o3, w, s;
  downsampleVectors(true, &o1, &o2, &o3, &w, &s);
  // These weights cover one side of the centre, so they sum to 0.5 and the mirrored side supplies
  // the rest.
  EXPECT_NEAR(w->X() + w->Y() + w->Z(), 0.5, 1e-12);
  EXPECT_GT(o1->X(), 0.5);
  EXPECT_LT(o1->X(), 1.5);
  EXPECT_EQ(o1->Y(), 0);
  EXPECT_EQ(s->X(), 2);
  EXPECT_EQ(s->Y(), 1);
  downsampleVectors(false, &o1, &o2, &o3, &w, &s);
  EXPECT_EQ(o2->X(), 0);
  EXPECT_GT(o2->Y(), 2.5);
  EXPECT_EQ(s->Y(), 2);
  ASSERT_NE(JXLanczosScaleTransform::lanczosTable(), nullptr);
}
