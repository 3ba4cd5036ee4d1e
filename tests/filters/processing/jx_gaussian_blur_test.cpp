/*
 * Checks the blur as a plan and as pixels. The plan is read from the names, order and arguments of
 * the kernels that the apply recorder sees; the pixels are compared with separable convolutions in
 * double precision. The record helper keeps a recorder alive just while one evaluation runs. Tests
 * either read outputImage, which lets the filter choose its plan, or call outputImageV1 or
 * outputImageV0 to force one. The second half covers compatibility version 0, which has its own
 * thresholds, kernels and enlargement.
 */
#include "filters/processing/jx_gaussian_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "filters/processing/gaussian_pass_planning.h"
#include "filters/saturating_int.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/filters/jx_switch_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/array.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

// What one evaluation produced. kernels[i] is the name of applications[i], kept separately so that
// a whole plan can be compared with a list of strings. The applications are copies, so their
// arguments stay readable after the recorder has gone.
struct BlurRun {
  Ref<MRObject> out;
  std::vector<std::string> kernels;
  std::vector<JXFilterApplication> applications;
};

// Returns the concrete class instead of the filter interface, because several tests call the plan
// methods directly.
Ref<JXGaussianBlur> blur(JXImage* image, double radius) {
  JXGaussianBlur::classRecord();
  Ref<JXFilter> f = filter_test::make("JXGaussianBlur", {{"inputImage", image}});
  Ref<MRNumber> r = MRNumber::numberWithDouble(radius);
  f->setValue_forKey(r.get(), S("inputRadius").get());
  return Ref<JXGaussianBlur>(dynamic_cast<JXGaussianBlur*>(f.get()));
}

// The order inside the braced initialiser matters: its elements are evaluated from left to right,
// so call() has run before the applications are copied. Building the filter belongs outside the
// call, so that just the evaluation is recorded.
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

// Counts exact matches in the half-open range from `from` to `to`. The default end lies beyond any
// size, so the loop stops at the end of the list, and a start beyond the end gives 0.
size_t count(const std::vector<std::string>& names, const std::string& name, size_t from = 0,
             size_t to = std::string::npos) {
  size_t n = 0;
  for (size_t i = from; i < names.size() && i < to; i++) n += names[i] == name;
  return n;
}

// 0.16 is the largest radius here that counts as no blur; 0.17 already gets a kernel in the next
// test. 1e300 is finite itself, but its square overflows to infinity, so it has to be turned away
// like the infinite radii.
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
  // A NaN radius must not select the large plan either.
  EXPECT_FALSE(f->needsV1Large());
}

// The 3x3 kernel serves the radii just above the identity range with a single application for both
// axes. At 0.6 the blur is too wide for it, and outputImageV1Tiny returns null instead of an
// image.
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
  // No reduction; 11.58 of variance in three passes per axis.
  EXPECT_EQ(below.kernels, std::vector<std::string>(6, "JXGaussianBlur15"));

  BlurRun at = outputOf(source.get(), 3.4);
  auto* choice = dynamic_cast<JXSwitchImage*>(at.out.get());
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->images()->count(), 2u);
  // The normal plan's passes (at most 15 taps) come before the large plan's
  // wider one.
  ASSERT_GE(at.kernels.size(), 3u);
  // The 19-tap kernel belongs to the large plan, so finding it last but not first shows the order
  // in which the two plans were built.
  EXPECT_NE(at.kernels.front(), "JXGaussianBlur19");
  EXPECT_EQ(at.kernels.back(), "JXGaussianBlur19");
}

// Each reduction by 2 takes about 4.32 off the variance and divides the rest by 4: (121.08 - 4.32)
// / 4 = 29.19, then (29.19 - 4.32) / 4 = 6.21. Taking off the upsampler's 1/3 leaves 5.88, shared
// by two passes of 2.94. The kernels are expected in order, so a change to the sequence of stages
// fails here even if the image stays the same.
TEST(JXGaussianBlur, Radius11ReducesTwicePerAxisWithTwoNarrowPasses) {
  MRAutoreleasePool pool;
  Ref<JXImage> source = api_test::image(128, 128);
  Ref<JXGaussianBlur> f = blur(source.get(), 11);
  BlurRun normal = record([&] { return Ref<MRObject>(f->outputImageV1(false)); });
  // 121.08 → 29.19 → 6.21 per axis, less the upsampler's 1/3: two passes.
  const std::vector<std::string> expected = {
      "JXGaussianReduction2", "JXGaussianReduction2", "JXGaussianReduction2",      "JXGaussianReduction2",
      "JXGaussianBlur15",     "JXGaussianBlur15",     "JXGaussianBlur15",          "JXGaussianBlur15",
      "JXCubicHorizontalUpsample", "JXCubicVerticalUpsample"};
  EXPECT_EQ(normal.kernels, expected);
  ASSERT_EQ(normal.applications.size(), expected.size());
  // Reduction scale and user info, pass growth, upsampler factors.
  auto vec = [&](size_t app, size_t arg) { return dynamic_cast<JXVector*>(normal.applications[app].arguments[arg].get()); };
  ASSERT_NE(vec(0, 5), nullptr);
  // The first reduction works along x and the second along y, so the factor 2 moves from the X
  // component to the Y component between applications 0 and 1.
  EXPECT_EQ(vec(0, 5)->X(), 2);
  EXPECT_EQ(vec(1, 5)->Y(), 2);
  auto* info = dynamic_cast<JXVector*>(normal.applications[4].options->objectForKey(S("user_info").get()));
  ASSERT_NE(info, nullptr);
  // A negative entry in the user info means growth in pixels rather than a scale. A 15-tap pass
  // reads 7 pixels to either side, hence -7, and it sits in X because this pass is horizontal.
  EXPECT_EQ(info->X(), -7);
  auto* back = dynamic_cast<MRNumber*>(normal.applications[9].options->objectForKey(S("user_info").get()));
  ASSERT_NE(back, nullptr);
  // The size is the inverse of the total reduction, 1 / (2 * 2), and the minus sign marks the
  // vertical pass. cubicUpsamplerRegionOf relies on the sign to tell the axes apart.
  EXPECT_FLOAT_EQ(back->floatValue(), -0.25f);
  EXPECT_STREQ(MRSelectorGetName(normal.applications[8].regionSelector), "cubicUpsamplerRegionOf:destRect:userInfo:");
  EXPECT_STREQ(MRSelectorGetName(normal.applications[0].regionSelector), "regionOf:destRect:userInfo:");

  // The large plan reduces by 4 once and needs one wider pass per axis.
  BlurRun large = record([&] { return Ref<MRObject>(f->outputImageV1(true)); });
  // One reduction by 4 replaces two by 2. It takes about 10.32 off and divides by 16, (121.08 -
  // 10.32) / 16 = 6.92, and the 19-tap kernel covers what remains in a single pass per axis.
  EXPECT_EQ(large.kernels, (std::vector<std::string>{"JXGaussianReduction4", "JXGaussianReduction4", "JXGaussianBlur19",
                                                     "JXGaussianBlur19", "JXCubicHorizontalUpsample",
                                                     "JXCubicVerticalUpsample"}));
}

TEST(JXGaussianBlur, Radius20Plans) {
  MRAutoreleasePool pool;
  Ref<JXImage> source = api_test::image(128, 128);
  Ref<JXGaussianBlur> f = blur(source.get(), 20);
  // 400.08 → 98.94 → 23.65 → 4.83: three reductions by 2, one pass.
  BlurRun normal = record([&] { return Ref<MRObject>(f->outputImageV1(false)); });
  EXPECT_EQ(count(normal.kernels, "JXGaussianReduction2"), 6u);
  // Six reductions, then one blur pass per axis, then one upsampling pass per axis.
  EXPECT_EQ(normal.kernels.size(), 6u + 2u + 2u);
  // 400.08 → 24.36 by 4, → 5.01 by 2, one pass.
  BlurRun large = record([&] { return Ref<MRObject>(f->outputImageV1(true)); });
  EXPECT_EQ(count(large.kernels, "JXGaussianReduction4"), 2u);
  EXPECT_EQ(count(large.kernels, "JXGaussianReduction2"), 2u);
  EXPECT_EQ(large.kernels.size(), 2u + 2u + 2u + 2u);
}

// The region methods work from the rectangle and the user info alone, so a bare filter without an
// image is enough. Both axes are always passed, and an axis that needs no change has a scale of 1
// or a growth of 0.
TEST(JXGaussianBlur, RegionsOfInterest) {
  MRAutoreleasePool pool;
  Ref<JXGaussianBlur> f = MRMake<JXGaussianBlur>();
  const DXRect d = DXRectMake(10, 20, 30, 40);
  struct Case {
    double x, y;
    DXRect want;
  };
  // A positive entry scales the axis and adds a margin. A scale of 4 turns x 10 and width 30 into
  // 40 and 120, then 15 pixels on both sides give 25 and 150. A scale of 2 turns y 20 and height
  // 40 into 40 and 80, and 5 pixels give 35 and 90. A negative entry just widens: -7 turns x 10
  // and width 30 into 3 and 44.
  for (const Case& c : {Case{4, 1, DXRectMake(25, 20, 150, 40)}, Case{1, 2, DXRectMake(10, 35, 30, 90)},
                        Case{-7, 0, DXRectMake(3, 20, 44, 40)}, Case{-1, -1, DXRectMake(9, 19, 32, 42)}}) {
    Ref<JXVector> info = JXVector::vectorWithX(c.x, c.y);
    EXPECT_TRUE(DXRectEqualToRect(f->regionOf(0, d, info.get()), c.want)) << c.x << "," << c.y;
  }
  Ref<MRNumber> h = MRNumber::numberWithFloat(0.25f), v = MRNumber::numberWithFloat(-0.5f);
  // The upsampler reads a smaller source, so the factor shrinks the rectangle before 4 pixels are
  // added on both sides: 10 * 0.25 - 4 = -1.5 and 30 * 0.25 + 8 = 15.5. The factor -0.5 does the
  // same along y: 20 * 0.5 - 4 = 6 and 40 * 0.5 + 8 = 28.
  EXPECT_TRUE(DXRectEqualToRect(f->cubicUpsamplerRegionOf(0, d, h.get()), DXRectMake(-1.5, 20, 15.5, 40)));
  EXPECT_TRUE(DXRectEqualToRect(f->cubicUpsamplerRegionOf(0, d, v.get()), DXRectMake(10, 6, 30, 28)));
}

TEST(JXGaussianBlur, VersionsAndCopies) {
  MRAutoreleasePool pool;
  Ref<JXGaussianBlur> f = MRMake<JXGaussianBlur>();
  EXPECT_EQ(f->compatibilityVersion(), 1);
  // 0 and 1 are the versions kept as they are; 7 and -1 are both stored as 1.
  for (auto [asked, stored] : {std::pair{0, 0}, {1, 1}, {7, 1}, {-1, 1}}) {
    ASSERT_TRUE(f->initWithCompatibilityVersion(asked));
    EXPECT_EQ(f->compatibilityVersion(), stored) << asked;
  }
  // Version 0 is used for the copy because a new filter starts at 1, so a copy that lost the
  // version would be noticed.
  f->initWithCompatibilityVersion(0);
  Ref<MRObject> copy = f->copy();
  auto* c = dynamic_cast<JXGaussianBlur*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->compatibilityVersion(), 0);
}

// Converting a NaN or an out-of-range double to an integer with a plain cast is undefined in C++,
// so the helper has to settle these cases itself. Values in range are cut towards zero: -2.7 gives
// -2, not -3.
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
  // Four standard deviations leave out less than 0.01 % of the mass, far below one 8-bit level, so
  // the taps are used without being normalised. A sigma of 0.4 gives a reach of 2 and five taps,
  // the middle one about 0.79.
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
        // Skipping a tap counts its pixel as transparent. The remaining taps are not scaled up to
        // make good for it, so pixels near the edge lose colour and alpha, just as in a blur that
        // spreads beyond the image.
        if (sx < 0 || sx >= w) continue;
        for (int c = 0; c < 4; c++) rows[(y * w + x) * 4 + c] += taps[k + reach] * p.bytes[(y * w + sx) * 4 + c];
      }
  // The second pass reads the unrounded doubles of the first, so the reference carries no 8-bit
  // error from an intermediate image.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int k = -reach; k <= reach; k++) {
        const int sy = y + k;
        if (sy < 0 || sy >= h) continue;
        for (int c = 0; c < 4; c++) out[(y * w + x) * 4 + c] += taps[k + reach] * rows[(sy * w + x) * 4 + c];
      }
  return out;
}

// The radii all lie below 3.4, so no switch image is involved and the plans themselves are
// compared.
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

namespace {

// A filter of the first release with the radius set.
Ref<JXGaussianBlur> blurV0(JXImage* image, double radius) {
  JXGaussianBlur::classRecord();
  // The second argument asks for compatibility version 0. As with the other helper, the defaults
  // have to be set before the values they would otherwise replace.
  Ref<JXFilter> f = JXFilter::filterWithName(S("JXGaussianBlur").get(), 0);
  f->setDefaults();
  f->setValue_forKey(image, S("inputImage").get());
  Ref<MRNumber> r = MRNumber::numberWithDouble(radius);
  f->setValue_forKey(r.get(), S("inputRadius").get());
  return Ref<JXGaussianBlur>(dynamic_cast<JXGaussianBlur*>(f.get()));
}

BlurRun outputOfV0(JXImage* image, double radius) {
  Ref<JXGaussianBlur> f = blurV0(image, radius);
  // Guards the helper itself: if the version were not taken over, the expectations that follow
  // would be judging the wrong plans.
  EXPECT_EQ(f->compatibilityVersion(), 0);
  return record([&] { return Ref<MRObject>(f->valueForKey(S("outputImage").get())); });
}

// Expands runs into a flat list of kernel names, so {"a", 2}, {"b", 1} becomes a, a, b.
std::vector<std::string> repeated(std::initializer_list<std::pair<const char*, int>> runs) {
  std::vector<std::string> out;
  for (const auto& [name, n] : runs) out.insert(out.end(), n, name);
  return out;
}

// Gives null when the argument is not a vector, as for the sampler at index 0. The indices are not
// checked, so a test asserts the number of applications and arguments first.
JXVector* argument(const BlurRun& run, size_t app, size_t arg) {
  return dynamic_cast<JXVector*>(run.applications[app].arguments[arg].get());
}

DXRect extentOf(const BlurRun& run) {
  auto* image = dynamic_cast<JXImage*>(run.out.get());
  return image ? image->extent() : DXRectMake(-1, -1, -1, -1);
}

// Reductions while the variance is above 12.25 (56.25 beyond radius 10),
// at most 12.25 of variance per narrow pass, the kernel as wide as the
// weights need, and an enlargement by the reduction factor.
TEST(JXGaussianBlurV0, PlansByRadius) {
  MRAutoreleasePool pool;
  Ref<JXImage> source = api_test::image(64, 64);
  struct Case {
    double radius;
    std::vector<std::string> kernels;
    DXRect extent;
  };
  // This version starts from the plain squared radius, and a reduction by 2 takes 10.24 off before
  // dividing by 4: (121 - 10.24) / 4 = 27.69, which needs three passes of at most 12.25. The
  // extent for radius 11 follows from the reduced one, -2 and 36: three passes of 7 pixels give
  // -23 and 78, doubled to -46 and 156. The enlargement shows in the extents but not among the
  // kernels.
  const Case cases[] = {
      // 12.25 is not above 12.25: one 15-tap pass per axis at full size.
      {3.5, repeated({{"JXGaussianBlur15", 2}}), DXRectMake(-7, -7, 78, 78)},
      // 16 → 1.44 along each axis, one 11-tap pass each, enlarged by 2:
      // (−2 − 5) × 2 and (32 + 4 + 10) × 2.
      {4, repeated({{"JXGaussianReduction2", 2}, {"JXGaussianBlur11", 2}}), DXRectMake(-14, -14, 92, 92)},
      // 100 is not above 100: reductions down to 12.25, 100 → 22.44 → 3.05,
      // enlarged by 4: ((−2 / 2 − 2) − 7) × 4 and ((36 / 2 + 4) + 14) × 4.
      {10, repeated({{"JXGaussianReduction2", 4}, {"JXGaussianBlur15", 2}}), DXRectMake(-40, -40, 144, 144)},
      // 121 → 27.69 with the threshold 56.25, then three passes per axis.
      {11, repeated({{"JXGaussianReduction2", 2}, {"JXGaussianBlur15", 6}}), DXRectMake(-46, -46, 156, 156)},
  };
  for (const Case& c : cases) {
    BlurRun run = outputOfV0(source.get(), c.radius);
    EXPECT_EQ(run.kernels, c.kernels) << c.radius;
    EXPECT_TRUE(DXRectEqualToRect(extentOf(run), c.extent))
        << c.radius << ": " << extentOf(run).origin.x << " " << extentOf(run).size.width;
  }
}

TEST(JXGaussianBlurV0, PassArguments) {
  MRAutoreleasePool pool;
  Ref<JXImage> source = api_test::image(64, 64);
  BlurRun run = outputOfV0(source.get(), 4);
  ASSERT_EQ(run.applications.size(), 4u);
  // 10.24 is the variance a reduction contributes by itself, so the expected offsets and weights
  // come from the planning function for that value.
  const gaussian_planning::ReductionPass reduction = gaussian_planning::downsampleBlurParameters(10.24);
  // Application 0 is the horizontal reduction and application 1 the vertical one. The offsets lie
  // in the component of the active axis with 0 in the other, and the scale is 2 along that axis
  // and 1 across it.
  for (size_t app : {0u, 1u}) {
    const bool horizontal = app == 0;
    ASSERT_EQ(run.applications[app].arguments.size(), 6u);
    JXVector* o1 = argument(run, app, 1);
    EXPECT_FLOAT_EQ(horizontal ? o1->X() : o1->Y(), reduction.offsets[0]);
    EXPECT_EQ(horizontal ? o1->Y() : o1->X(), 0);
    EXPECT_FLOAT_EQ(argument(run, app, 4)->X(), reduction.weights[0]);
    JXVector* scale = argument(run, app, 5);
    EXPECT_EQ(scale->X(), horizontal ? 2 : 1);
    EXPECT_EQ(scale->Y(), horizontal ? 1 : 2);
    auto* info = dynamic_cast<JXVector*>(run.applications[app].options->objectForKey(S("user_info").get()));
    ASSERT_NE(info, nullptr);
    // The user info repeats the scale given to the kernel, because the region method has to
    // enlarge the requested rectangle by the same factors.
    EXPECT_EQ(info->X(), scale->X());
    EXPECT_EQ(info->Y(), scale->Y());
    EXPECT_STREQ(MRSelectorGetName(run.applications[app].regionSelector), "regionOf:destRect:userInfo:");
  }
  // (16 − 10.24) / 4 = 1.44 per axis.
  const gaussian_planning::NarrowPass narrow = gaussian_planning::narrowBlurParameters(1.44f);
  for (size_t app : {2u, 3u}) {
    ASSERT_EQ(run.applications[app].arguments.size(), 6u);
    JXVector* c = argument(run, app, 1);
    EXPECT_FLOAT_EQ(app == 2 ? c->X() : c->Y(), narrow.centre);
    JXVector* w = argument(run, app, 5);
    EXPECT_FLOAT_EQ(w->X(), narrow.weights[0]);
    EXPECT_FLOAT_EQ(w->Z(), narrow.weights[2]);
    // This pass fills three of the four weight components, and the last one must stay 0 rather
    // than hold a leftover value.
    EXPECT_EQ(w->W(), 0);
    auto* info = dynamic_cast<JXVector*>(run.applications[app].options->objectForKey(S("user_info").get()));
    ASSERT_NE(info, nullptr);
    // Eleven taps reach 5 pixels to either side, stored as a negative number along the axis of the
    // pass.
    EXPECT_EQ(info->X(), app == 2 ? -5 : 0);
    EXPECT_EQ(info->Y(), app == 2 ? 0 : -5);
  }
}

TEST(JXGaussianBlurV0, ShortcutsAndNonFiniteRadii) {
  MRAutoreleasePool pool;
  Ref<JXImage> source = api_test::image(16, 16);
  for (double r : {0.16, 0.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    BlurRun run = outputOfV0(source.get(), r);
    EXPECT_EQ(run.out.get(), source.get()) << r;
    EXPECT_TRUE(run.applications.empty()) << r;
  }
  // Called directly, the plan does not loop on an infinite radius.
  Ref<JXGaussianBlur> f = blurV0(source.get(), std::numeric_limits<double>::infinity());
  BlurRun direct = record([&] { return Ref<MRObject>(f->outputImageV0()); });
  EXPECT_EQ(direct.out.get(), source.get());
  // Small radii take no tiny plan in this version.
  EXPECT_EQ(outputOfV0(source.get(), 0.3).kernels, repeated({{"JXGaussianBlur7", 2}}));
}

// The premultiplied pattern convolved along each axis with the taps
// (index k for offset k − reach), transparent outside the image.
std::vector<double> separable(const filter_test::Pattern& p, const std::vector<double>& taps) {
  // Expects an odd number of taps, with the middle one at offset 0: 15 taps give a reach of 7.
  // Unlike the reference above, it takes the taps from the caller, so a truncated kernel can be
  // reproduced exactly.
  const int reach = static_cast<int>(taps.size() / 2), w = p.width, h = p.height;
  std::vector<double> rows(static_cast<size_t>(w) * h * 4, 0), out(rows.size(), 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int k = -reach; k <= reach; k++)
        if (x + k >= 0 && x + k < w)
          for (int c = 0; c < 4; c++) rows[(y * w + x) * 4 + c] += taps[k + reach] * p.bytes[(y * w + x + k) * 4 + c];
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int k = -reach; k <= reach; k++)
        if (y + k >= 0 && y + k < h)
          for (int c = 0; c < 4; c++) out[(y * w + x) * 4 + c] += taps[k + reach] * rows[((y + k) * w + x) * 4 + c];
  return out;
}

// The largest difference in levels, leaving out `margin` pixels along all four sides. A margin of
// half the picture or more leaves nothing to compare and returns 0, so it has to stay well below
// the pattern's size.
int worstOver(const std::vector<uint8_t>& rendered, const std::vector<double>& want, const filter_test::Pattern& p,
              int margin) {
  int worst = 0;
  for (int y = margin; y < p.height - margin; y++)
    for (int x = margin; x < p.width - margin; x++)
      for (int c = 0; c < 4; c++) {
        const size_t i = (static_cast<size_t>(y) * p.width + x) * 4 + c;
        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(rendered[i] - want[i]))));
      }
  return worst;
}

// An output that is not an image gives an empty vector, which the callers assert against before
// they compare.
std::vector<uint8_t> renderedV0(const filter_test::Pattern& p, double radius) {
  Ref<JXGaussianBlur> f = blurV0(p.image.get(), radius);
  auto* image = dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get());
  return image ? filter_test::render(image, p.width, p.height) : std::vector<uint8_t>();
}

// Without reductions the plan is one pass per axis of the density sampled
// at −7 … 7 and normalised: rendered through the CPU back end it matches
// that convolution in double precision.
TEST(JXGaussianBlurV0Pixels, UnreducedPassesMatchTheSampledDensity) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(40, 36, false);
  for (double radius : {1.5, 3.5}) {
    std::vector<double> taps(15);
    double sum = 0;
    // Stores the sample and adds it to the sum in one step. The division afterwards is needed
    // because at radius 3.5 the 15 taps reach just two standard deviations, and without it the
    // missing tails would darken the whole picture.
    for (int k = -7; k <= 7; k++) sum += taps[k + 7] = gaussian_planning::normalDistribution(k, radius * radius);
    for (double& t : taps) t /= sum;
    std::vector<uint8_t> rendered = renderedV0(p, radius);
    ASSERT_FALSE(rendered.empty()) << radius;
    EXPECT_LE(worstOver(rendered, separable(p, taps), p, 0), 2) << radius;
  }
}

// With reductions and the enlargement, against the exact Gaussian: within
// 2 levels away from the image's edges; at the edges, where the image meets
// transparency, the truncated, density-sampled passes are a few levels off
// (as they are at 3.5 without any reduction).
TEST(JXGaussianBlurV0Pixels, ReducedPlansMatchTheGaussianInside) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(96, 96, false);
  for (double radius : {4.0, 10.0, 11.0}) {
    std::vector<uint8_t> rendered = renderedV0(p, radius);
    ASSERT_FALSE(rendered.empty()) << radius;
    const std::vector<double> want = gaussianReference(p, radius);
    // On a 96 by 96 pattern, a margin of 36 leaves the middle 24 by 24 pixels. At radius 11 that
    // is more than three standard deviations (33 pixels) away from the edge, so the transparent
    // surroundings hardly count there.
    EXPECT_LE(worstOver(rendered, want, p, 36), 2) << radius;
    // The same render over the whole picture, edges included, with the wider limit.
    EXPECT_LE(worstOver(rendered, want, p, 0), 5) << radius;
  }
}

}  // namespace
