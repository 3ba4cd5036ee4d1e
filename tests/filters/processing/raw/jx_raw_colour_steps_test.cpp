// The RAW colour steps: the colour-space tag and the temperature step's
// matrix, seen through the kernel applications they make.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "filters/processing/raw/jx_raw_colour_steps.h"
#include "filters/processing/raw/linear_adobe_rgb.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

// The three rows of the colour matrix the temperature step applied, each
// (r, g, b, bias), from the matrix kernel's arguments.
std::vector<std::vector<double>> appliedRows(const JXFilterApplyRecorder& recorder) {
  // The limit of three rows counts over the whole list of applications, so the first matrix found
  // fills the result. Tagging steps are passed over, arguments that are not vectors are skipped,
  // and argument 0 is left out.
  std::vector<std::vector<double>> rows;
  for (const auto& a : recorder.applications()) {
    if (a.kernelName == "no_op") continue;
    for (size_t i = 1; i < a.arguments.size() && rows.size() < 3; ++i) {
      auto* v = dynamic_cast<JXVector*>(a.arguments[i].get());
      if (!v) continue;
      std::vector<double> row;
      for (size_t k = 0; k < v->count(); ++k) row.push_back(v->valueAtIndex(k));
      rows.push_back(row);
    }
  }
  return rows;
}

TEST(JXRAWColourSteps, TagDeclaresTheColourSpace) {
  MRAutoreleasePool pool;
  JXTagWithColorSpace::classRecord();
  filter_test::Pattern p = filter_test::pattern(3, 2, false);
  DXColorSpace* space = CreateLinearAdobeRGB();
  ASSERT_NE(space, nullptr);
  // The recorder must exist before outputImage is read, or the application is not seen.
  JXFilterApplyRecorder recorder;
  Ref<JXFilter> f = filter_test::make("JXTagWithColorSpace", {{"inputImage", p.image.get()}, {"inputColorSpace", space}});
  ASSERT_TRUE(f);
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  auto* image = dynamic_cast<JXImage*>(out.get());
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(recorder.applications().size(), 1u);
  const auto& a = recorder.applications()[0];
  EXPECT_EQ(a.kernelName, "no_op");
  // Compared by address: the option has to hold the same colour space object that was set.
  EXPECT_EQ(a.options->objectForKey(S("color_space").get()), space);
  EXPECT_TRUE(a.options->objectForKey(S("definition").get()));
  // The values pass unchanged.
  EXPECT_EQ(filter_test::render(image, 3, 2), p.bytes);
}

TEST(JXRAWColourSteps, TemperatureMatrix) {
  MRAutoreleasePool pool;
  JXRAWTemperatureAdjust::classRecord();
  filter_test::Pattern p = filter_test::pattern(2, 2, true);
  Ref<JXVector> d50 = JXVector::vectorWithX(0.3457, 0.3585);
  // The first row expected at EV 0 and version 0; the cases below multiply it by their scale.
  const double v0[3] = {3.648142, -1.009619, -0.616005};
  // The factor is a float widened to double, about 1.275, so the first entry becomes 3.648142 *
  // 1.275, about 4.6514, when the version is missing or 3.
  const double gain = static_cast<double>(2.55f) / 2.0;
  const struct {
    const char* what;
    Ref<MRObject> ev, version;
    // EV 1 doubles the row, since one stop is a factor of two.
    double scale;
  } cases[] = {
      {"version 0", MRNumber::numberWithDouble(0), MRNumber::numberWithInt(0), 1.0},
      {"no version", nullptr, nullptr, gain},
      {"version 3", nullptr, MRNumber::numberWithInt(3), gain},
      {"EV 1", MRNumber::numberWithDouble(1), MRNumber::numberWithInt(0), 2.0},
  };
  for (const auto& c : cases) {
    JXFilterApplyRecorder recorder;
    Ref<JXFilter> f = filter_test::make("JXRAWTemperatureAdjust", {{"inputImage", p.image.get()},
                                                                   {"inputWhitePoint", d50.get()},
                                                                   {"inputEV", c.ev.get()},
                                                                   {"inputVersion", c.version.get()}});
    ASSERT_TRUE(f);
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    ASSERT_TRUE(dynamic_cast<JXImage*>(out.get())) << c.what;
    const auto rows = appliedRows(recorder);
    ASSERT_EQ(rows.size(), 3u) << c.what;
    ASSERT_EQ(rows[0].size(), 4u);
    // Just the first row is compared with numbers. The margin grows with the scale, so the
    // relative accuracy asked for is the same in the four cases.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rows[0][i], v0[i] * c.scale, 1e-5 * c.scale) << c.what << i;
    EXPECT_EQ(rows[0][3], 0) << c.what;
    // The last application tags the result with the linear space.
    const auto& last = recorder.applications().back();
    EXPECT_EQ(last.kernelName, "no_op");
    // This compares addresses too, so CreateLinearAdobeRGB has to return the same object on each
    // call.
    EXPECT_EQ(last.options->objectForKey(S("color_space").get()), CreateLinearAdobeRGB());
  }
}

// A white with y = 0 or none adapts nothing; NaN or infinite numbers hand
// back the input; strings where numbers belong raise.
TEST(JXRAWColourSteps, TemperatureBadInput) {
  MRAutoreleasePool pool;
  JXRAWTemperatureAdjust::classRecord();
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  filter_test::Pattern p = filter_test::pattern(2, 2, true);
  // Going from x, y to X, Y, Z divides by y, so y = 0 could give infinite matrix entries. The
  // second white is a null vector, which is set like a value.
  for (Ref<JXVector> white : {JXVector::vectorWithX(0.3, 0.0), Ref<JXVector>()}) {
    JXFilterApplyRecorder recorder;
    Ref<JXFilter> f = filter_test::make("JXRAWTemperatureAdjust",
                                        {{"inputImage", p.image.get()}, {"inputWhitePoint", white.get()}});
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    ASSERT_TRUE(dynamic_cast<JXImage*>(out.get()));
    // With no matrix applied there are no rows and the loop has nothing to test; the image check
    // above still holds.
    for (const auto& row : appliedRows(recorder))
      for (double e : row) EXPECT_TRUE(std::isfinite(e));
  }
  const struct {
    const char* key;
    Ref<MRObject> value;
  } bad[] = {{"inputEV", MRNumber::numberWithDouble(nan)},
             {"inputEV", MRNumber::numberWithDouble(inf)},
             {"inputWhitePoint", JXVector::vectorWithX(nan, 0.35)},
             {"inputWhitePoint", JXVector::vectorWithX(0.3, -inf)}};
  for (const auto& b : bad) {
    // The other inputs are left unset, so the one bad number alone decides the answer.
    Ref<JXFilter> f = filter_test::make("JXRAWTemperatureAdjust", {{"inputImage", p.image.get()}, {b.key, b.value.get()}});
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    EXPECT_EQ(out.get(), p.image.get()) << b.key;
  }
  Ref<JXFilter> f = filter_test::make("JXRAWTemperatureAdjust", {{"inputImage", p.image.get()}});
  // The setter itself throws; no output is asked for.
  EXPECT_ANY_THROW(f->setValue_forKey(S("warm").get(), S("inputEV").get()));
}

}  // namespace
