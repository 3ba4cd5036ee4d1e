// JXWhitePoint and JXOpacity: their shortcuts and applications through the
// apply recorder, their kernels against double-precision references
// through the CPU back end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "filters/processing/jx_opacity.h"
#include "filters/processing/jx_white_point.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_color.h"
#include "image/api/jx_vector.h"
#include "platform/razador/array.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;
using filter_test::make;

namespace {

Ref<MRNumber> N(double v) { return MRNumber::numberWithDouble(v); }
Ref<JXColor> grey(double v) { return JXColor::colorWithRed(v, v, v, 1); }

// The tests look at two layers: what run saw the filter apply, and what the rendered pixels hold.
// Both class records are requested in SetUp, before a test makes either filter by its name.
class WhitePointOpacity : public ::testing::Test {
 protected:
  void SetUp() override {
    JXWhitePoint::classRecord();
    JXOpacity::classRecord();
    source = api_test::image(4, 4);
  }
  // The recorder lives just for this one read of outputImage, so work done while the filter was
  // being set up is not in the list. The pair holds the vector by value and can be used after the
  // recorder is gone. An empty list means that the filter answered without a kernel.
  std::pair<Ref<MRObject>, std::vector<JXFilterApplication>> run(JXFilter* f) {
    JXFilterApplyRecorder recorder;
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    return {out, recorder.applications()};
  }
  Ref<JXFilter> whitePoint(JXColor* black, JXColor* white, double intensity) {
    return make("JXWhitePoint", {{"inputImage", source.get()},
                                 {"inputBlackPoint", black},
                                 {"inputWhitePoint", white},
                                 {"inputIntensity", N(intensity).get()}});
  }
  // Members are destroyed in reverse order, so the image reference goes first and the pool drains
  // after it.
  MRAutoreleasePool pool;
  Ref<JXImage> source;
};

TEST_F(WhitePointOpacity, WhitePointShortcutsReturnTheInputObject) {
  // The default points pass all six tests at any intensity; intensity 0
  // passes whatever the points.
  for (double intensity : {1.0, 0.5, 2.0, -1.0}) {
    // No points are given here, so the filter runs on its default black and white. The comparison
    // below is of object identity: an equal picture in a new object would fail.
    Ref<JXFilter> f = make("JXWhitePoint", {{"inputImage", source.get()}, {"inputIntensity", N(intensity).get()}});
    auto [out, applications] = run(f.get());
    EXPECT_EQ(out.get(), source.get()) << intensity;
    EXPECT_TRUE(applications.empty());
  }
  // 0.0009 on either side of zero still counts as no intensity, although a black point of 0.2
  // would change the picture.
  for (double intensity : {0.0, 0.0009, -0.0009}) {
    auto [out, applications] = run(whitePoint(grey(0.2).get(), grey(1).get(), intensity).get());
    EXPECT_EQ(out.get(), source.get()) << intensity;
    EXPECT_TRUE(applications.empty());
  }
  // A white point within the tolerance of white still counts as white.
  auto [out, applications] = run(whitePoint(grey(0.0004).get(), grey(0.9996).get(), 1).get());
  EXPECT_EQ(out.get(), source.get());
  // 0.998 lies 0.002 below white and is applied, while the 0.0004 above was not, so the tolerance
  // lies between the two.
  auto [out2, applied] = run(whitePoint(grey(0).get(), grey(0.998).get(), 1).get());
  EXPECT_NE(out2.get(), source.get());
  EXPECT_EQ(applied.size(), 1u);
}

TEST_F(WhitePointOpacity, WhitePointScalesOffsetsAndIntensity) {
  // The expected values follow from a scale of 1 / (white - black) and an offset of -black /
  // (white - black): 1 / 0.8 = 1.25 and -0.1 / 0.8 = -0.125.
  auto [out, applications] = run(whitePoint(grey(0.1).get(), grey(0.9).get(), 0.75).get());
  ASSERT_EQ(applications.size(), 1u);
  const JXFilterApplication& a = applications[0];
  EXPECT_EQ(a.kernelName, "blackpointwhitepoint");
  // Argument 1 is the scale, 2 the offset and 3 the intensity. The count is asserted first because
  // the lines below index into the list.
  ASSERT_EQ(a.arguments.size(), 4u);
  auto* scale = dynamic_cast<JXVector*>(a.arguments[1].get());
  auto* offset = dynamic_cast<JXVector*>(a.arguments[2].get());
  auto* intensity = dynamic_cast<JXVector*>(a.arguments[3].get());
  ASSERT_TRUE(scale && offset && intensity);
  for (double s : {scale->X(), scale->Y(), scale->Z()}) EXPECT_NEAR(s, 1.25, 1e-12);
  for (double o : {offset->X(), offset->Y(), offset->Z()}) EXPECT_NEAR(o, -0.125, 1e-12);
  EXPECT_EQ(scale->W(), 1);
  EXPECT_EQ(offset->W(), 1);
  // The intensity travels as a vector of one component, not as a number object.
  EXPECT_EQ(intensity->count(), 1u);
  EXPECT_EQ(intensity->X(), 0.75);
  EXPECT_TRUE(a.options->objectForKey(S(kJXApplyOptionDefinition).get()));

}

// Equal black and white components would divide by zero and turn every
// colour into NaN; such a component is a step at its point instead.
TEST_F(WhitePointOpacity, EqualPointsGiveAStep) {
  filter_test::Pattern p = filter_test::pattern(13, 9, false);
  // Red has both points at 0.5 and blue both at 0, while green keeps an ordinary range from 0.25
  // to 1. No intensity is set, and the reference below expects the full effect, so the default has
  // to be full strength.
  Ref<JXFilter> flat = make("JXWhitePoint", {{"inputImage", p.image.get()},
                                             {"inputBlackPoint", JXColor::colorWithRed(0.5, 0.25, 0).get()},
                                             {"inputWhitePoint", JXColor::colorWithRed(0.5, 1, 0).get()}});
  auto [out, applications] = run(flat.get());
  ASSERT_EQ(applications.size(), 1u);
  auto* scale = dynamic_cast<JXVector*>(applications[0].arguments[1].get());
  auto* offset = dynamic_cast<JXVector*>(applications[0].arguments[2].get());
  ASSERT_TRUE(scale && offset);
  // The arguments are checked before anything is rendered: an infinite scale or offset would show
  // here even if a clamp hid it in the pixels.
  for (double v : {scale->X(), scale->Z(), offset->X(), offset->Z()}) EXPECT_TRUE(std::isfinite(v)) << v;
  EXPECT_NEAR(scale->Y(), 1 / 0.75, 1e-12);  // the other components as they were
  auto* image = dynamic_cast<JXImage*>(out.get());
  ASSERT_NE(image, nullptr);
  // The comparison is strict, so a red of exactly 0.5 becomes 0 and a value just above it becomes
  // 1. Green shows the normal stretch: 0.625 gives 0.375 / 0.75 = 0.5.
  const filter_test::Reference step = [](const double in[4], double o[4]) {
    o[0] = in[0] > 0.5 ? 1 : 0;
    o[1] = std::clamp((in[1] - 0.25) / 0.75, 0.0, 1.0);
    o[2] = in[2] > 0 ? 1 : 0;
    o[3] = in[3];
  };
  EXPECT_LE(filter_test::worstError(p, filter_test::render(image, p.width, p.height), step), 2);
  EXPECT_LE(filter_test::worstFloatError(p, filter_test::renderFloat(image, p.width, p.height), step), 1e-4);
}

TEST_F(WhitePointOpacity, OpacityShortcutsAndPass) {
  struct Case {
    double opacity;
    const char* expect;  // "input", "empty" or "pass"
  };
  // The expectations fit a comparison in single precision. 1.00000001 rounds to exactly 1 as a
  // float and returns the input, while 1.0000001 rounds to the next float, about 1.00000012, and
  // goes to the kernel. -0.0 equals 0. Values outside 0 to 1, such as -0.25, are not clamped into
  // a shortcut.
  for (const Case& c : {Case{1, "input"}, Case{0, "empty"}, Case{-0.0, "empty"}, Case{0.5, "pass"},
                        Case{1.0000001, "pass"}, Case{1.00000001, "input"}, Case{-0.25, "pass"}}) {
    // Held in a variable because the pass case compares the kernel argument with this very object.
    Ref<MRNumber> opacity = N(c.opacity);
    Ref<JXFilter> f = make("JXOpacity", {{"inputImage", source.get()}, {"inputOpacity", opacity.get()}});
    auto [out, applications] = run(f.get());
    const std::string expect = c.expect;
    if (expect == "input") {
      EXPECT_EQ(out.get(), source.get()) << c.opacity;
    } else if (expect == "empty") {
      EXPECT_EQ(out.get(), JXImage::emptyImage()) << c.opacity;
    }
    ASSERT_EQ(applications.size(), expect == "pass" ? 1u : 0u) << c.opacity;
    if (expect == "pass") {
      EXPECT_EQ(applications[0].kernelName, "multiplyOpacity");
      ASSERT_EQ(applications[0].arguments.size(), 2u);
      EXPECT_EQ(applications[0].arguments[1].get(), opacity.get());  // the input object itself
    }
  }
}

TEST_F(WhitePointOpacity, Attributes) {
  Ref<JXFilter> opacity = make("JXOpacity", {});
  auto* o = dynamic_cast<MRDictionary*>(opacity->attributes()->objectForKey(S("inputOpacity").get()));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(api_test::text(dynamic_cast<MRString*>(o->objectForKey(S(kJXAttributeType).get()))),
            "JXAttributeTypeDistance");
  EXPECT_EQ(dynamic_cast<MRNumber*>(o->objectForKey(S(kJXAttributeDefault).get()))->doubleValue(), 1);
  EXPECT_EQ(dynamic_cast<MRNumber*>(o->objectForKey(S(kJXAttributeIdentity).get()))->doubleValue(), 0);
  EXPECT_EQ(dynamic_cast<MRNumber*>(opacity->valueForKey(S("inputOpacity").get()).get())->doubleValue(), 1);

  Ref<JXFilter> wp = make("JXWhitePoint", {});
  auto* intensity = dynamic_cast<MRDictionary*>(wp->attributes()->objectForKey(S("inputIntensity").get()));
  ASSERT_NE(intensity, nullptr);
  EXPECT_EQ(dynamic_cast<MRNumber*>(intensity->objectForKey(S(kJXAttributeIdentity).get()))->doubleValue(), 1);
  EXPECT_EQ(dynamic_cast<MRNumber*>(intensity->objectForKey(S(kJXAttributeMin).get()))->doubleValue(), 0);
  EXPECT_EQ(dynamic_cast<MRNumber*>(intensity->objectForKey(S(kJXAttributeSliderMax).get()))->doubleValue(), 2);
  auto* white = dynamic_cast<JXColor*>(wp->valueForKey(S("inputWhitePoint").get()).get());
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(white->red(), 1);
  auto* black = dynamic_cast<MRDictionary*>(wp->attributes()->objectForKey(S("inputBlackPoint").get()));
  EXPECT_EQ(api_test::text(dynamic_cast<MRString*>(black->objectForKey(S(kJXAttributeType).get()))),
            "JXAttributeTypeOpaqueColor");
  // Both are private filters.
  for (JXFilter* f : {opacity.get(), wp.get()}) {
    // The private category is looked for in the last place of the list, so its position counts,
    // not just its presence.
    auto* categories = dynamic_cast<MRArray*>(f->attributes()->objectForKey(S(kJXAttributeFilterCategories).get()));
    ASSERT_NE(categories, nullptr);
    EXPECT_EQ(api_test::text(dynamic_cast<MRString*>(categories->objectAtIndex(categories->count() - 1))),
              "JXCategoryDuzidePrivate");
  }
}

TEST_F(WhitePointOpacity, KernelsMatchReferences) {
  struct Case {
    const char* label;
    std::function<Ref<JXFilter>(JXImage*)> filter;
    filter_test::Reference reference;
  };
  // Different limits for the channels let a mix-up of channels show. The lambdas capture both
  // arrays by reference, so the arrays must outlive the cases.
  const double black[3] = {0.1, 0.2, 0.05}, white[3] = {0.9, 0.8, 1.0};
  const Case cases[] = {
      {"blackpointwhitepoint",
       [&](JXImage* image) {
         return make("JXWhitePoint", {{"inputImage", image},
                                      {"inputBlackPoint", JXColor::colorWithRed(black[0], black[1], black[2]).get()},
                                      {"inputWhitePoint", JXColor::colorWithRed(white[0], white[1], white[2]).get()},
                                      {"inputIntensity", N(0.75).get()}});
       },
       [&](const double in[4], double out[4]) {
         for (int c = 0; c < 3; c++) {
           // The stretch is clamped before it is blended, not after. For red 0.3: (0.3 - 0.1) /
           // 0.8 = 0.25, then 0.3 + (0.25 - 0.3) * 0.75 = 0.2625. For red 0.05 the stretch is
           // clamped to 0 and the result is 0.0125.
           const double stretched = std::clamp((in[c] - black[c]) / (white[c] - black[c]), 0.0, 1.0);
           out[c] = in[c] + (stretched - in[c]) * 0.75;
         }
         out[3] = in[3];
       }},
      {"multiplyOpacity",
       [](JXImage* image) { return make("JXOpacity", {{"inputImage", image}, {"inputOpacity", N(0.375).get()}}); },
       [](const double in[4], double out[4]) {
         // Alpha alone is scaled, 0.8 becoming 0.3; the colours are expected back unchanged.
         for (int c = 0; c < 3; c++) out[c] = in[c];
         out[3] = in[3] * 0.375;
       }},
  };
  filter_test::Pattern p = filter_test::pattern(13, 9, false);
  for (const Case& c : cases) {
    Ref<JXFilter> f = c.filter(p.image.get());
    auto* image = dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get());
    ASSERT_NE(image, nullptr) << c.label;
    std::vector<uint8_t> bytes = filter_test::render(image, p.width, p.height);
    std::vector<float> floats = filter_test::renderFloat(image, p.width, p.height);
    ASSERT_FALSE(bytes.empty());
    ASSERT_FALSE(floats.empty());
    EXPECT_LE(filter_test::worstError(p, bytes, c.reference), 2) << c.label;
    EXPECT_LE(filter_test::worstFloatError(p, floats, c.reference), 1e-4) << c.label;
  }
}

}  // namespace
