#include "filters/processing/jx_gaussian_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "filters/saturating_int.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/filters/jx_switch_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/array.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

struct BlurRun {
  Ref<MRObject> out;
  std::vector<std::string> kernels;
  std::vector<JXFilterApplication> applications;
};

Ref<JXGaussianBlur> blur(JXImage* image, double radius) {
  JXGaussianBlur::classRecord();
  Ref<JXFilter> f = filter_test::make("JXGaussianBlur", {{"inputImage", image}});
  Ref<MRNumber> r = MRNumber::numberWithDouble(radius);
  f->setValue_forKey(r.get(), S("inputRadius").get());
  return Ref<JXGaussianBlur>(dynamic_cast<JXGaussianBlur*>(f.get()));
}

template <typename Call>
BlurRun record(Call call) {
  JXFilterApplyRecorder recorder;
  BlurRun run{call(), {}, recorder.applications()};
  for (const JXFilterApplication& a : run.applications) run.kernels.push_back(a.kernelName);
  return run;
}

BlurRun outputOf(JXImage* image, double radius) {
  Ref<JXGaussianBlur> f = blur(image, radius);
  return record([&] { return Ref<MRObject>(f->valueForKey(S("outputImage").get())); });
}

size_t count(const std::vector<std::string>& names, const std::string& name, size_t from = 0,
             size_t to = std::string::npos) {
  size_t n = 0;
  for (size_t i = from; i < names.size() && i < to; i++) n += names[i] == name;
  return n;
}

TEST(JXGaussianBlur, IdentityAndNonFiniteRadiiReturnTheInput) {
  MRAutoreleasePool pool;
  Ref<JXImage> source = api_test::image(64, 64);
  for (double r : {0.16, 0.0, -3.0, std::nan(""), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), 1e300}) {
    BlurRun run = outputOf(source.get(), r);
    EXPECT_EQ(run.out.get(), source.get()) << r;
    EXPECT_TRUE(run.applications.empty()) << r;
  }
  // Called directly, the plans do not loop on a NaN radius either.
  Ref<JXGaussianBlur> f = blur(source.get(), std::nan(""));
  for (bool large : {false, true}) {
    BlurRun run = record([&] { return Ref<MRObject>(f->outputImageV1(large)); });
    EXPECT_EQ(run.out.get(), source.get());
  }
  EXPECT_FALSE(f->needsV1Large());
}

TEST(JXGaussianBlur, TinyPlanAtSmallRadii) {
  MRAutoreleasePool pool;
  Ref<JXImage> source = api_test::image(16, 16);
  BlurRun run = outputOf(source.get(), 0.17);
  ASSERT_EQ(run.kernels, std::vector<std::string>{"JXGaussianBlur3x3"});
  auto* cw = dynamic_cast<JXVector*>(run.applications[0].arguments[1].get());
  ASSERT_NE(cw, nullptr);
  EXPECT_NEAR(cw->Y(), 0.25, 1e-9);  // W0 = ½: only the centre pair carries weight
  Ref<JXGaussianBlur> big = blur(source.get(), 0.6);
  EXPECT_EQ(big->outputImageV1Tiny(), nullptr);
}

TEST(JXGaussianBlur, SwitchImageFromRadius3Point4WithTheNormalPlanFirst) {
  MRAutoreleasePool pool;
  Ref<JXImage> source = api_test::image(64, 64);
  BlurRun below = outputOf(source.get(), 3.39);
  ASSERT_TRUE(below.out);
  EXPECT_EQ(dynamic_cast<JXSwitchImage*>(below.out.get()), nullptr);
  EXPECT_EQ(below.kernels.size(), 2u);  // one pass per axis, no reduction
  EXPECT_EQ(count(below.kernels, "JXGaussianBlur19"), 0u);

  BlurRun at = outputOf(source.get(), 3.4);
  auto* choice = dynamic_cast<JXSwitchImage*>(at.out.get());
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->images()->count(), 2u);
  // The normal plan's passes (at most 15 taps) come before the large plan's
  // wider one.
  ASSERT_GE(at.kernels.size(), 3u);
  EXPECT_NE(at.kernels.front(), "JXGaussianBlur19");
  EXPECT_EQ(at.kernels.back(), "JXGaussianBlur19");
}

TEST(JXGaussianBlur, Radius11ReducesOncePerAxisWithThreeNarrowPasses) {
  MRAutoreleasePool pool;
  Ref<JXImage> source = api_test::image(128, 128);
  Ref<JXGaussianBlur> f = blur(source.get(), 11);
  BlurRun normal = record([&] { return Ref<MRObject>(f->outputImageV1(false)); });
  const std::vector<std::string> expected = {
      "JXGaussianReduction2", "JXGaussianReduction2", "JXGaussianBlur15",          "JXGaussianBlur15",
      "JXGaussianBlur15",     "JXGaussianBlur15",     "JXGaussianBlur15",          "JXGaussianBlur15",
      "JXCubicHorizontalUpsample", "JXCubicVerticalUpsample"};
  EXPECT_EQ(normal.kernels, expected);
  ASSERT_EQ(normal.applications.size(), expected.size());
  // Reduction scale and user info, pass growth, upsampler factors.
  auto vec = [&](size_t app, size_t arg) { return dynamic_cast<JXVector*>(normal.applications[app].arguments[arg].get()); };
  ASSERT_NE(vec(0, 5), nullptr);
  EXPECT_EQ(vec(0, 5)->X(), 2);
  EXPECT_EQ(vec(1, 5)->Y(), 2);
  auto* info = dynamic_cast<JXVector*>(normal.applications[2].options->objectForKey(S("user_info").get()));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->X(), -7);
  auto* back = dynamic_cast<MRNumber*>(normal.applications[9].options->objectForKey(S("user_info").get()));
  ASSERT_NE(back, nullptr);
  EXPECT_FLOAT_EQ(back->floatValue(), -0.5f);
  EXPECT_STREQ(MRSelectorGetName(normal.applications[8].regionSelector), "cubicUpsamplerRegionOf:destRect:userInfo:");
  EXPECT_STREQ(MRSelectorGetName(normal.applications[0].regionSelector), "regionOf:destRect:userInfo:");

  // The large plan keeps the reductions and needs two wider passes.
  BlurRun large = record([&] { return Ref<MRObject>(f->outputImageV1(true)); });
  EXPECT_EQ(count(large.kernels, "JXGaussianReduction2"), 2u);
  EXPECT_EQ(count(large.kernels, "JXGaussianReduction4"), 0u);
  EXPECT_EQ(large.kernels.size(), 2u + 4u + 2u);
}

TEST(JXGaussianBlur, Radius20Plans) {
  MRAutoreleasePool pool;
  Ref<JXImage> source = api_test::image(128, 128);
  Ref<JXGaussianBlur> f = blur(source.get(), 20);
  BlurRun normal = record([&] { return Ref<MRObject>(f->outputImageV1(false)); });
  EXPECT_EQ(count(normal.kernels, "JXGaussianReduction2"), 4u);
  EXPECT_EQ(normal.kernels.size(), 4u + 2u + 2u + 2u);
  BlurRun large = record([&] { return Ref<MRObject>(f->outputImageV1(true)); });
  EXPECT_EQ(count(large.kernels, "JXGaussianReduction4"), 2u);
  EXPECT_EQ(count(large.kernels, "JXGaussianReduction2"), 0u);
  // Horizontal 23.64: two passes of the large planner; vertical 24 likewise.
  EXPECT_EQ(large.kernels.size(), 2u + 2u + 2u + 2u);
}

TEST(JXGaussianBlur, RegionsOfInterest) {
  MRAutoreleasePool pool;
  Ref<JXGaussianBlur> f = MRMake<JXGaussianBlur>();
  const DXRect d = DXRectMake(10, 20, 30, 40);
  struct Case {
    double x, y;
    DXRect want;
  };
  for (const Case& c : {Case{4, 1, DXRectMake(25, 20, 150, 40)}, Case{1, 2, DXRectMake(10, 35, 30, 90)},
                        Case{-7, 0, DXRectMake(3, 20, 44, 40)}, Case{-1, -1, DXRectMake(9, 19, 32, 42)}}) {
    Ref<JXVector> info = JXVector::vectorWithX(c.x, c.y);
    EXPECT_TRUE(DXRectEqualToRect(f->regionOf(0, d, info.get()), c.want)) << c.x << "," << c.y;
  }
  Ref<MRNumber> h = MRNumber::numberWithFloat(0.25f), v = MRNumber::numberWithFloat(-0.5f);
  EXPECT_TRUE(DXRectEqualToRect(f->cubicUpsamplerRegionOf(0, d, h.get()), DXRectMake(-1.5, 20, 15.5, 40)));
  EXPECT_TRUE(DXRectEqualToRect(f->cubicUpsamplerRegionOf(0, d, v.get()), DXRectMake(10, 6, 30, 28)));
}

TEST(JXGaussianBlur, VersionsAndCopies) {
  MRAutoreleasePool pool;
  Ref<JXGaussianBlur> f = MRMake<JXGaussianBlur>();
  EXPECT_EQ(f->compatibilityVersion(), 1);
  for (auto [asked, stored] : {std::pair{0, 0}, {1, 1}, {7, 1}, {-1, 1}}) {
    ASSERT_TRUE(f->initWithCompatibilityVersion(asked));
    EXPECT_EQ(f->compatibilityVersion(), stored) << asked;
  }
  f->initWithCompatibilityVersion(0);
  Ref<MRObject> copy = f->copy();
  auto* c = dynamic_cast<JXGaussianBlur*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->compatibilityVersion(), 0);
}

TEST(SaturatingInt32, NaNAndOutOfRange) {
  using filter_support::saturatingInt32;
  EXPECT_EQ(saturatingInt32(std::nan("")), 0);
  EXPECT_EQ(saturatingInt32(1e300), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(saturatingInt32(-std::numeric_limits<double>::infinity()), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(saturatingInt32(-2.7), -2);
  EXPECT_EQ(saturatingInt32(3.9), 3);
}

}  // namespace

namespace {

// The premultiplied pattern blurred by a separable Gaussian of standard
// deviation sigma, each tap the Gaussian's mass over its pixel, with
// transparent pixels outside the image.
std::vector<double> gaussianReference(const filter_test::Pattern& p, double sigma) {
  const int reach = static_cast<int>(std::ceil(4 * sigma));
  std::vector<double> taps(2 * reach + 1);
  for (int k = -reach; k <= reach; k++)
    taps[k + reach] = 0.5 * (std::erf((k + 0.5) / (sigma * std::sqrt(2.0))) - std::erf((k - 0.5) / (sigma * std::sqrt(2.0))));
  const int w = p.width, h = p.height;
  std::vector<double> rows(static_cast<size_t>(w) * h * 4, 0), out(rows.size(), 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int k = -reach; k <= reach; k++) {
        const int sx = x + k;
        if (sx < 0 || sx >= w) continue;
        for (int c = 0; c < 4; c++) rows[(y * w + x) * 4 + c] += taps[k + reach] * p.bytes[(y * w + sx) * 4 + c];
      }
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int k = -reach; k <= reach; k++) {
        const int sy = y + k;
        if (sy < 0 || sy >= h) continue;
        for (int c = 0; c < 4; c++) out[(y * w + x) * 4 + c] += taps[k + reach] * rows[(sy * w + x) * 4 + c];
      }
  return out;
}

TEST(JXGaussianBlurPixels, SmallRadiiMatchADoublePrecisionGaussian) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(32, 28, false);
  for (double radius : {0.4, 1.5, 2.5}) {
    Ref<JXGaussianBlur> f = blur(p.image.get(), radius);
    auto* image = dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get());
    ASSERT_NE(image, nullptr) << radius;
    std::vector<uint8_t> rendered = filter_test::render(image, p.width, p.height);
    ASSERT_FALSE(rendered.empty());
    std::vector<double> want = gaussianReference(p, radius);
    int worst = 0;
    for (size_t i = 0; i < want.size(); i++)
      worst = std::max(worst, static_cast<int>(std::lround(std::fabs(rendered[i] - want[i]))));
    EXPECT_LE(worst, 2) << radius;
  }
}

}  // namespace
