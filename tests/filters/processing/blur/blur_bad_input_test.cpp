// Bad input to the progressive blurs, in one table: NaN, infinite, huge and
// negative radii, amounts, pass counts and samplings, and coinciding axis
// points. Each case gives a result (or nil) without hanging or crashing,
// its graph built well within a second, and renders.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "filters/processing/blur/jx_axial_blur.h"
#include "filters/processing/blur/jx_axial_motion_blur.h"
#include "filters/processing/blur/jx_cheap_blur.h"
#include "filters/processing/blur/jx_cheat_blur.h"
#include "filters/processing/blur/jx_motion_blur.h"
#include "filters/processing/blur/jx_zoom_blur.h"
#include "image/api/jx_filter_shape.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/blur/blur_test_support.h"

using blur_test::n;
using blur_test::S;

namespace {

TEST(ProgressiveBlurs, BadInputGivesAResult) {
  MRAutoreleasePool pool;
  JXMotionBlur::classRecord();
  JXZoomBlur::classRecord();
  JXAxialBlur::classRecord();
  JXAxialMotionBlur::classRecord();
  JXCheapBlur::classRecord();
  JXCheatBlur::classRecord();
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  Ref<JXImage> image = api_test::image(8, 6);
  const Ref<MRObject> same = JXVector::vectorWithX(3, 4);
  // Each row changes one input of a fresh filter and leaves the rest at their defaults, so a
  // failure points at that value. The sizes probe float limits: 1e30 fits in a float but its
  // square does not, 1e38 overflows once multiplied by 4, and 1e-40 lies below the smallest normal
  // float, so it is not quite 0.
  const struct {
    const char* filter;
    const char* key;
    Ref<MRObject> value;
    bool identity;  // the input itself comes back
  } cases[] = {
      {"JXMotionBlur", "inputRadius", n(nan), true},
      {"JXMotionBlur", "inputRadius", n(inf), true},
      {"JXMotionBlur", "inputRadius", n(-inf), true},
      {"JXMotionBlur", "inputRadius", n(1e30), false},
      {"JXMotionBlur", "inputRadius", n(1e9), false},
      {"JXMotionBlur", "inputRadius", n(-5), false},
      {"JXMotionBlur", "inputAngle", n(1e30), false},
      {"JXZoomBlur", "inputAmount", n(nan), true},
      {"JXZoomBlur", "inputAmount", n(1e30), false},
      {"JXZoomBlur", "inputAmount", n(1e9), false},
      {"JXZoomBlur", "inputAmount", n(-5), false},
      {"JXAxialBlur", "inputRadius", n(nan), true},
      {"JXAxialBlur", "inputRadius", n(1e30), false},
      {"JXAxialBlur", "inputRadius", n(1e9), false},
      {"JXAxialBlur", "inputRadius", n(-5), false},
      {"JXAxialBlur", "inputPoint1", same, true},
      {"JXAxialMotionBlur", "inputAmount", n(inf), true},
      {"JXAxialMotionBlur", "inputAmount", n(1e9), false},
      {"JXAxialMotionBlur", "inputAmount", n(-5), false},
      {"JXAxialMotionBlur", "inputPoint1", same, true},
      {"JXCheapBlur", "inputPasses", n(nan), true},
      {"JXCheapBlur", "inputPasses", n(inf), true},
      {"JXCheapBlur", "inputPasses", n(1e9), false},
      {"JXCheapBlur", "inputPasses", n(-3), true},
      {"JXCheapBlur", "inputSampling", n(0), true},
      {"JXCheapBlur", "inputSampling", n(1e-40), true},
      {"JXCheapBlur", "inputSampling", n(-2), false},
      {"JXCheapBlur", "inputSampling", n(1e30), false},
      {"JXCheatBlur", "inputAmount", n(inf), true},
      {"JXCheatBlur", "inputAmount", n(nan), true},
      {"JXCheatBlur", "inputAmount", n(1e30), false},
      {"JXCheatBlur", "inputAmount", n(1e38), false},
      {"JXCheatBlur", "inputAmount", n(-1), true},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.filter) + " " + c.key;
    Ref<JXFilter> f = filter_test::make(c.filter, {{"inputImage", image.get()}});
    ASSERT_TRUE(f) << what;
    // A row holds a single key, so the other end of the axis is set here: both points become (3,
    // 4) and the axis has length 0.
    if (std::string(c.key) == "inputPoint1") f->setValue_forKey(same.get(), S("inputPoint0").get());
    f->setValue_forKey(c.value.get(), S(c.key).get());
    // Only reading the output is timed, not the render further down. The steady clock cannot jump
    // when the system time is adjusted.
    const auto start = std::chrono::steady_clock::now();
    Ref<JXImage> out = blur_test::outputImage(f.get());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0) << what;
    ASSERT_TRUE(out) << what;
    // Compares object identity, not pixels. A false flag claims nothing about the result; such a
    // row only has to give an output that renders.
    if (c.identity) {
      EXPECT_EQ(out.get(), image.get()) << what;
    }
    EXPECT_FALSE(filter_test::render(out.get(), 8, 6).empty()) << what;
  }
}

// The drivers plan a NaN radius as none and a huge one as 10^6 pixels, with
// every inset saturated.
TEST(ProgressiveBlurs, DriversBoundTheRadius) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(8, 6);
  Ref<JXFilter> f = filter_test::make("JXMotionBlur", {{"inputImage", image.get()}});
  auto* blur = dynamic_cast<JXMotionBlur*>(f.get());
  ASSERT_TRUE(blur);
  // The drivers are called directly with this sampler, so their own handling of the radius is
  // tested, whatever the filter checks before it calls them.
  Ref<JXSampler> s = JXSampler::samplerWithImage(image.get());
  {
    // Each block has its own recorder, so the counts and indices start from zero for every group
    // of calls.
    JXFilterApplyRecorder recorder;
    ASSERT_TRUE(JXBlurLinear(blur, blur, s.get(), true, std::nanf("")));
    // No blur still means one recorded application, the identity kernel, where the filter in the
    // table above hands back its input.
    ASSERT_EQ(recorder.applications().size(), 1u);
    EXPECT_EQ(recorder.applications()[0].kernelName, "id");
  }
  // The variable form: a NaN radius is the identity too, never a lerp by
  // NaN.
  {
    Ref<JXFilter> axial = filter_test::make("JXAxialBlur", {{"inputImage", image.get()}});
    auto* variable = dynamic_cast<JXAxialBlur*>(axial.get());
    JXFilterApplyRecorder recorder;
    ASSERT_TRUE(JXBlurVariable(variable, variable, s.get(), std::nanf("")));
    ASSERT_TRUE(JXBlurVariableLinear(variable, variable, s.get(), std::nanf("")));
    // One recorder spans both calls: entry 0 comes from JXBlurVariable, entry 1 from
    // JXBlurVariableLinear.
    ASSERT_EQ(recorder.applications().size(), 2u);
    EXPECT_EQ(recorder.applications()[0].kernelName, "id");
    EXPECT_EQ(recorder.applications()[1].kernelName, "id");
  }
  for (float radius : {1e9f, INFINITY}) {
    JXFilterApplyRecorder recorder;
    ASSERT_TRUE(JXBlurLinear(blur, blur, s.get(), true, radius));
    EXPECT_LE(recorder.applications().size(), 22u) << radius;
  }
  JXFilterApplyRecorder recorder;
  ASSERT_TRUE(JXBlurLinear(blur, blur, s.get(), true, 1e9f));
  // With (4^p - 1)/3 as the variance after p passes, as the axial blur tests have it, a radius of
  // 10^6 needs p = 21: 4^21/3 is about 1.47·10^12, while 4^20/3 is only 0.37·10^12. One closing
  // application makes 22.
  ASSERT_EQ(recorder.applications().size(), 22u);
  // The last application is left out, so 21 shapes are checked. Writing i + 1 on the left avoids
  // the unsigned wrap that size() - 1 would give for an empty list.
  for (size_t i = 0; i + 1 < recorder.applications().size(); i++) {
    // The lookup gives null when the application has no options or no such key, and the cast gives
    // null for another type; the assertion stops the test before either is dereferenced.
    auto* shape = dynamic_cast<JXFilterShape*>(blur_test::option(recorder.applications()[i], "definition"));
    ASSERT_TRUE(shape) << i;
    EXPECT_TRUE(std::isfinite(shape->extent().size.width)) << i;
    EXPECT_GT(shape->extent().size.width, 0) << i;
  }
}

// JXCheapBlur stops at 64 passes.
TEST(ProgressiveBlurs, CheapBlurStopsAt64Passes) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(8, 6);
  Ref<JXFilter> f = filter_test::make("JXCheapBlur", {{"inputImage", image.get()}});
  // The count is finite and positive, so the filter does not fall back to its input as it does for
  // NaN, infinity or -3; without a cap it would ask for 10^9 applications.
  f->setValue_forKey(n(1e9).get(), S("inputPasses").get());
  blur_test::Run run = blur_test::outputOf(f.get());
  size_t passes = 0;
  // The comparison adds 1 or 0, so applications of other kernels do not count towards the 64.
  for (const std::string& k : run.kernels) passes += k == "cheapBlur";
  EXPECT_EQ(passes, 64u);
}

}  // namespace
