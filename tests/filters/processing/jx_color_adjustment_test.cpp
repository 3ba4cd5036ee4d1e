// The colour adjustment filters: their identity shortcuts and applications
// through the apply recorder, their kernels against double-precision
// references through the CPU back end.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "filters/processing/jx_color_controls.h"
#include "filters/processing/jx_color_matrix.h"
#include "filters/processing/jx_gamma_adjust.h"
#include "filters/processing/jx_hue_adjust.h"
#include "filters/processing/jx_white_point_adjust.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_kernel.h"
#include "platform/razador/array.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;
using filter_test::make;

namespace {
// The returned Ref is a temporary that lives to the end of the full expression, so N(x).get() may
// be passed straight into make or setValue_forKey but must not be kept as a raw pointer beyond
// that statement.
Ref<MRNumber> N(double v) { return MRNumber::numberWithDouble(v); }
}  // namespace

namespace {

// Gives each test a fresh 4 by 4 source image and a pool. The class records are asked for in
// SetUp, before a test makes these filters by name.
class ColorAdjustment : public ::testing::Test {
 protected:
  void SetUp() override {
    JXColorControls::classRecord();
    JXColorMatrix::classRecord();
    JXGammaAdjust::classRecord();
    JXHueAdjust::classRecord();
    JXWhitePointAdjust::classRecord();
    source = api_test::image(4, 4);
  }
  // Reads outputImage under a recorder; the output and the applications.
  std::pair<Ref<MRObject>, std::vector<JXFilterApplication>> run(JXFilter* f) {
    // The recorder has to exist before outputImage is read, since the read is what applies the
    // kernels. It is local, so each run reports its own applications only, and the list is
    // returned together with a Ref that keeps the output alive.
    JXFilterApplyRecorder recorder;
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    return {out, recorder.applications()};
  }
  // Declared before source, so it is destroyed after it: members go in reverse order.
  MRAutoreleasePool pool;
  Ref<JXImage> source;
};

TEST_F(ColorAdjustment, IdentityShortcutsReturnTheInputObject) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, double>> inputs;
    bool identity;
  };
  const Case cases[] = {
      {"JXColorControls", {{"inputSaturation", 1.0005}, {"inputContrast", 1}, {"inputBrightness", -0.0009}}, true},
      {"JXColorControls", {{"inputSaturation", 1.0005}, {"inputContrast", 1}, {"inputBrightness", 0.001}}, false},
      {"JXGammaAdjust", {{"inputPower", 1.0009}}, true},
      {"JXGammaAdjust", {{"inputPower", 1.0011}}, false},
      {"JXHueAdjust", {{"inputAngle", 0.0009}}, true},
      {"JXHueAdjust", {{"inputAngle", -0.0011}}, false},
  };
  for (const Case& c : cases) {
    Ref<JXFilter> f = make(c.name, {{"inputImage", source.get()}});
    ASSERT_TRUE(f) << c.name;
    for (const auto& [key, value] : c.inputs) f->setValue_forKey(N(value).get(), S(key).get());
    auto [out, applications] = run(f.get());
    ASSERT_TRUE(out) << c.name;
    // Compares the objects, not the pixels: a shortcut must hand back the very image it was given,
    // and anything else must come from exactly one application.
    EXPECT_EQ(out.get() == source.get(), c.identity) << c.name;
    EXPECT_EQ(applications.size(), c.identity ? 0u : 1u) << c.name;
  }
}

TEST_F(ColorAdjustment, ColorControlsArgumentsAndCategories) {
  Ref<JXFilter> f = make("JXColorControls", {{"inputImage", source.get()}, {"inputSaturation", N(0.5).get()},
                                             {"inputContrast", N(2).get()}, {"inputBrightness", N(0.25).get()}});
  auto [out, applications] = run(f.get());
  ASSERT_EQ(applications.size(), 1u);
  EXPECT_EQ(applications[0].kernelName, "colorControl");
  ASSERT_EQ(applications[0].arguments.size(), 2u);
  // Argument 0 is not looked at here; the three scalars travel as one vector in the order
  // saturation, contrast, brightness. The pointer is borrowed from applications, which must
  // outlive it.
  auto* scb = dynamic_cast<JXVector*>(applications[0].arguments[1].get());
  ASSERT_NE(scb, nullptr);
  EXPECT_EQ(scb->count(), 3u);
  EXPECT_DOUBLE_EQ(scb->X(), 0.5);
  EXPECT_DOUBLE_EQ(scb->Y(), 2);
  EXPECT_DOUBLE_EQ(scb->Z(), 0.25);
  EXPECT_TRUE(applications[0].options->objectForKey(S(kJXApplyOptionDefinition).get()));

  auto* categories = dynamic_cast<MRArray*>(f->attributes()->objectForKey(S(kJXAttributeFilterCategories).get()));
  ASSERT_NE(categories, nullptr);
  // The order is part of the check, as entries are compared index by index.
  const char* expected[] = {"JXCategoryColorAdjustment", "JXCategoryVideo", "JXCategoryStillImage",
                            "JXCategoryInterlaced", "JXCategoryNonSquarePixels", "JXCategoryBuiltIn"};
  ASSERT_EQ(categories->count(), 6u);
  for (size_t i = 0; i < 6; i++)
    EXPECT_EQ(api_test::text(dynamic_cast<MRString*>(categories->objectAtIndex(i))), expected[i]);
}

TEST_F(ColorAdjustment, ColorMatrixPathsAndWhitePointPass) {
  {
    // With default vectors the matrix has no identity shortcut: it still makes a new image through
    // one application. The expected name is read from the engine's kernel, so this test follows a
    // renaming there.
    Ref<JXFilter> f = make("JXColorMatrix", {{"inputImage", source.get()}});
    auto [out, applications] = run(f.get());
    EXPECT_NE(out.get(), source.get());
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_EQ(applications[0].kernelName, api_test::text(JXKernel::colorMatrixBiasKernel()->name().get()));
    EXPECT_EQ(applications[0].arguments.size(), 4u);
  }
  {
    // Changing the alpha vector moves the filter from the engine's kernel to colorMatrix4, which
    // takes 6 arguments instead of 4. The 0.5 sits on the diagonal and so arrives in W of argument
    // 4; entries off the diagonal are covered by the colorMatrix4 case of KernelsMatchReferences.
    Ref<JXVector> a = JXVector::vectorWithX(0, 0, 0, 0.5);
    Ref<JXFilter> f = make("JXColorMatrix", {{"inputImage", source.get()}, {"inputAVector", a.get()}});
    auto [out, applications] = run(f.get());
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_EQ(applications[0].kernelName, "colorMatrix4");
    ASSERT_EQ(applications[0].arguments.size(), 6u);
    auto* alphaColumn = dynamic_cast<JXVector*>(applications[0].arguments[4].get());
    ASSERT_NE(alphaColumn, nullptr);
    EXPECT_DOUBLE_EQ(alphaColumn->W(), 0.5);
  }
  {
    // White would leave the colours as they are, yet the filter still multiplies, and passes on
    // the same colour object it was given.
    Ref<JXColor> white = JXColor::colorWithRed(1, 1, 1, 1);
    Ref<JXFilter> f = make("JXWhitePointAdjust", {{"inputImage", source.get()}, {"inputColor", white.get()}});
    auto [out, applications] = run(f.get());
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_EQ(applications[0].kernelName, "multiply");
    EXPECT_EQ(applications[0].arguments[1].get(), white.get());
  }
}

TEST_F(ColorAdjustment, HueQuarterTurnTakesRedFromBlue) {
  Ref<JXFilter> f = make("JXHueAdjust", {{"inputImage", source.get()}, {"inputAngle", N(std::numbers::pi / 2).get()}});
  auto [out, applications] = run(f.get());
  ASSERT_EQ(applications.size(), 1u);
  // Argument 1 holds the weights that make the new red. With cos = 0 and sin = 1 the first row of
  // the matrix in EngineMatrixPathsMatchReferences becomes 0.2125 - 0.2125 = 0, 0.7154 - 0.7154 =
  // 0 and 0.0721 + 0.9279 = 1: blue alone.
  auto* red = dynamic_cast<JXVector*>(applications[0].arguments[1].get());
  ASSERT_NE(red, nullptr);
  EXPECT_NEAR(red->X(), 0, 1e-6);
  EXPECT_NEAR(red->Y(), 0, 1e-6);
  EXPECT_NEAR(red->Z(), 1, 1e-6);
  EXPECT_EQ(red->W(), 0);
}

// One filter set-up paired with the arithmetic expected of it. The filter is built by a function
// because the pattern image it needs is made only when the case runs.
struct ReferenceCase {
  const char* label;
  bool opaque;
  std::function<Ref<JXFilter>(JXImage*)> filter;
  filter_test::Reference reference;
};

// A failed ASSERT returns from this function, so the cases after it are not run; a failed EXPECT
// lets them go on.
void checkAgainstReferences(const std::vector<ReferenceCase>& cases) {
  for (const ReferenceCase& c : cases) {
    filter_test::Pattern p = filter_test::pattern(13, 9, c.opaque);
    ASSERT_TRUE(p.image);
    Ref<JXFilter> f = c.filter(p.image.get());
    ASSERT_TRUE(f) << c.label;
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    auto* image = dynamic_cast<JXImage*>(out.get());
    ASSERT_NE(image, nullptr) << c.label;
    std::vector<uint8_t> rendered = filter_test::render(image, p.width, p.height);
    ASSERT_FALSE(rendered.empty());
    // worstError rounds each difference to a whole level, so a limit of 2 accepts anything below
    // 2.5 of 255.
    EXPECT_LE(filter_test::worstError(p, rendered, c.reference), 2) << c.label;
  }
}



// The weights sum to 1, so a grey pixel is its own luma and a change of saturation leaves it
// alone.
const double kLuma[3] = {0.2125, 0.7154, 0.0721};

// Each kernel of these filters through the CPU back end against its
// arithmetic in double precision on unpremultiplied colour.
TEST_F(ColorAdjustment, KernelsMatchReferences) {
  const std::vector<ReferenceCase> cases = {
      {"colorControl", false,
       [](JXImage* image) {
         return make("JXColorControls", {{"inputImage", image}, {"inputSaturation", N(0.6).get()},
                                         {"inputContrast", N(1.5).get()}, {"inputBrightness", N(-0.1).get()}});
       },
       [](const double in[4], double out[4]) {
         const double grey = in[0] * kLuma[0] + in[1] * kLuma[1] + in[2] * kLuma[2];
         // Saturation comes first, then brightness, then contrast about 0.5. A grey of 0.6 stays
         // 0.6, drops to 0.5 and is left there by the contrast; 0.8 becomes 0.7 and then 0.2 * 1.5
         // + 0.5 = 0.8.
         for (int c = 0; c < 3; c++)
           out[c] = std::clamp(((grey + (in[c] - grey) * 0.6) - 0.1 - 0.5) * 1.5 + 0.5, 0.0, 1.0);
         out[3] = in[3];
       }},
      {"gammaAdjust", false,
       [](JXImage* image) { return make("JXGammaAdjust", {{"inputImage", image}, {"inputPower", N(0.45).get()}}); },
       [](const double in[4], double out[4]) {
         for (int c = 0; c < 3; c++) out[c] = std::pow(in[c], 0.45);
         out[3] = in[3];
       }},
      {"multiply", false,
       [](JXImage* image) {
         Ref<JXColor> color = JXColor::colorWithRed(0.9, 0.5, 0.25, 1);
         return make("JXWhitePointAdjust", {{"inputImage", image}, {"inputColor", color.get()}});
       },
       [](const double in[4], double out[4]) {
         out[0] = in[0] * 0.9, out[1] = in[1] * 0.5, out[2] = in[2] * 0.25, out[3] = in[3];
       }},
      {"colorMatrix4", false,
       [](JXImage* image) {
         // The green and blue vectors keep their defaults, which pass those channels through, so
         // only the bias acts on them. Red also reads alpha, through the 0.1 in W.
         Ref<JXVector> r = JXVector::vectorWithX(0.5, 0.25, 0, 0.1);
         Ref<JXVector> a = JXVector::vectorWithX(0, 0, 0, 0.75);
         Ref<JXVector> bias = JXVector::vectorWithX(0.1, 0, -0.05, 0.1);
         return make("JXColorMatrix", {{"inputImage", image}, {"inputRVector", r.get()}, {"inputAVector", a.get()},
                                       {"inputBiasVector", bias.get()}});
       },
       [](const double in[4], double out[4]) {
         // The clamp has to happen on unpremultiplied colour. A red of 1.2 at alpha 0.5 would
         // otherwise reach worstError as 0.6, which its own clamp lets through, instead of 0.5.
         out[0] = std::clamp(0.5 * in[0] + 0.25 * in[1] + 0.1 * in[3] + 0.1, 0.0, 1.0);
         out[1] = in[1];
         out[2] = std::clamp(in[2] - 0.05, 0.0, 1.0);
         out[3] = std::clamp(0.75 * in[3] + 0.1, 0.0, 1.0);
       }},
  };
  checkAgainstReferences(cases);
}

// The paths through the engine's colour matrix kernel (the affine colour
// matrix and the hue rotation), which read their texture unit directly.
TEST_F(ColorAdjustment, EngineMatrixPathsMatchReferences) {
  // Both cases use opaque patterns: at alpha 1 premultiplied and unpremultiplied colour are equal,
  // so the reference holds for a kernel that works on the stored values.
  const std::vector<ReferenceCase> cases = {
      {"engine matrix", true,
       [](JXImage* image) {
         // Swaps red and blue. The alpha vector is left at its default, which keeps the filter on
         // the engine's kernel.
         Ref<JXVector> r = JXVector::vectorWithX(0, 0, 1, 0);
         Ref<JXVector> b = JXVector::vectorWithX(1, 0, 0, 0);
         return make("JXColorMatrix", {{"inputImage", image}, {"inputRVector", r.get()}, {"inputBVector", b.get()}});
       },
       [](const double in[4], double out[4]) { out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3]; }},
      {"hue matrix", true,
       [](JXImage* image) { return make("JXHueAdjust", {{"inputImage", image}, {"inputAngle", N(1.0).get()}}); },
       [](const double in[4], double out[4]) {
         const double c = std::cos(1.0), s = std::sin(1.0);
         // Each row gives one output channel. At angle 0 the terms in c cancel the constants and
         // leave the identity. Results may leave [0, 1] and need no clamp here, because with alpha
         // 1 the one in worstError has the same effect.
         const double m[3][3] = {
             {0.2125 + 0.7875 * c - 0.2125 * s, 0.7154 - 0.7154 * c - 0.7154 * s, 0.0721 - 0.0721 * c + 0.9279 * s},
             {0.2125 - 0.2125 * c + 0.1404 * s, 0.7154 + 0.2846 * c + 0.1404 * s, 0.0721 - 0.0721 * c - 0.2846 * s},
             {0.2125 - 0.2125 * c - 0.7875 * s, 0.7154 - 0.7154 * c + 0.7154 * s, 0.0721 + 0.9279 * c + 0.0721 * s}};
         for (int r = 0; r < 3; r++) out[r] = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2];
         out[3] = in[3];
       }},
  };
  checkAgainstReferences(cases);
}

}  // namespace
