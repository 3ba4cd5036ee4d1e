// The second-generation image operations: each wrapper gives what its
// filter, made by hand by name with the inputs of its row, gives; the
// kernels each applies, their arguments and options, and the extent of the
// result are compared.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "platform/razador/affine_transform.h"
#include "tests/uibundle/filters/generator_test_support.h"
#include "tests/uibundle/gen2/recorded_filters.h"
#include "uibundle/bundle2.h"

namespace {

using generator_test::make;
using generator_test::picture;
using namespace recorded_filters;

// Three source images that differ in size as well as content, so that swapped arguments can show
// in the record. No colour exceeds its alpha, as premultiplied pixels require. The pictures own
// their images, so an Images must outlive the raw pointers taken from it.
struct Images {
  generator_test::Picture a = picture(8, 6, [](double x, double y) {
    return generator_test::Pixel{x / 8, y / 6, 0.5, 1};
  });
  generator_test::Picture b = picture(5, 7, [](double x, double) {
    return generator_test::Pixel{0.25, 0.5, x / 10, 0.5};
  });
  generator_test::Picture c = picture(4, 4, [](double, double y) {
    return generator_test::Pixel{y / 4, y / 4, y / 4, y / 4};
  });
};

// One wrapper call beside the filter it should equal. The call is kept as a function because it
// has to run inside record, which notes what it does; running it while the table is built would
// leave nothing to note.
struct Row {
  const char* wrapper;
  std::function<Ref<JXImage>()> call;
  // The name is used twice: to ask whether the filter can be made at all, and to make it by hand.
  const char* filter;
  Inputs inputs;
  // Tells byHand whether to ask for the float format, and says whether the record must show a
  // format option.
  bool floatRGBA;
};

// The inputs of a row spell out what the wrapper converts or fills in. A sphere gradient of size
// 100 needs radius 50, and paper backgrounds without a width of their own take 1. Inputs that are
// passed on unchanged mostly have distinct values, so a mix-up shows.
TEST(JXUIBundle2ImageOperations, EachWrapperGivesWhatItsFilterGives) {
  using B = JXUIBundle2;
  Images im;
  // These are borrowed pointers that the lambdas of the table capture by reference, so `im` and
  // the three pointers must stay in scope until the loop over the rows has ended.
  JXImage *a = im.a.image.get(), *b = im.b.image.get(), *c = im.c.image.get();
  // The material warp takes its angle in radians but its filter wants degrees: pi / 2 goes in and
  // 90 is expected. The bump and the stripes pass their angles on in radians.
  const double pi = M_PI;
  // The parts of the rotation by 0.5, about 0.8776 and 0.4794. About (2, 3) the translation is 2 -
  // (1.7552 - 1.4383) = 1.6831 and 3 - (0.9589 + 2.6327) = -0.5916, which keeps (2, 3) where it
  // is.
  const double cq = std::cos(0.5), sq = std::sin(0.5);
  // Scaling by 3 about (2, 3) follows the same rule as the rotation: the translation is (2 - 6, 3
  // - 9) = (-4, -6), so the point (2, 3) goes to (6 - 4, 9 - 6) and stays put. A zoom about one
  // point gives that point as both source and destination centre.
  const Row rows[] = {
      {"repeatPattern", [&] { return B::repeatPattern_atScale_withOffset(a, 2, {3, 4}); }, "JXPatternRepeat",
       {{"inputImage", obj(a)}, {"inputScale", f(2)}, {"inputCenter", vec(3, 4)}}, false},
      {"materialWarp", [&] { return B::materialWarp_pull_choke_edge_flat_angle(a, 0.1f, 0.6f, 0.3f, 0.4f, pi / 2); },
       "JXMaterialMap",
       {{"inputMaterialMap", obj(a)}, {"inputPull", f(0.1f)}, {"inputChoke", f(0.6f)}, {"inputEdge", f(0.3f)},
        {"inputFlat", f(0.4f)}, {"inputAngle", f(90)}, {"inputBright", f(0)}, {"inputContr", f(0)},
        {"inputBlur", f(0)}},
       false},
      {"adjust", [&] { return B::adjust_brightness_andContrast(a, 0.2f, 0.3f); }, "JXAdjustBrightnessContrast",
       {{"inputImage", obj(a)}, {"inputBrightness", f(0.2f)}, {"inputContrast", f(0.3f)}}, false},
      {"metalBackground", [&] { return B::metalBackgroundUsingTexture_andWidth(a, 5); }, "JXBackground",
       {{"inputMetalTexture", obj(a)}, {"inputPaperWidth", f(5)}, {"inputBackgroundType", i(0)}}, false},
      {"lightPaper", [&] { return B::lightPaperBackgroundUsingTexture(a); }, "JXBackground",
       {{"inputMetalTexture", obj(a)}, {"inputPaperWidth", f(1)}, {"inputBackgroundType", i(1)}}, false},
      {"darkPaper", [&] { return B::darkPaperBackgroundUsingTexture(a); }, "JXBackground",
       {{"inputMetalTexture", obj(a)}, {"inputPaperWidth", f(1)}, {"inputBackgroundType", i(2)}}, false},
      {"sarvikGray", [&] { return B::sarvikGrayBackgroundUsingTexture(a); }, "JXBackground",
       {{"inputMetalTexture", obj(a)}, {"inputPaperWidth", f(1)}, {"inputBackgroundType", i(4)}}, false},
      {"darkMetal", [&] { return B::darkMetalBackgroundUsingTexture(a); }, "JXBackground",
       {{"inputMetalTexture", obj(a)}, {"inputPaperWidth", f(1)}, {"inputBackgroundType", i(5)}}, false},
      {"lightMetal", [&] { return B::lightMetalBackgroundUsingTexture(a); }, "JXBackground",
       {{"inputMetalTexture", obj(a)}, {"inputPaperWidth", f(1)}, {"inputBackgroundType", i(6)}}, false},
      {"gel", [&] { return B::gel_over_opacity(a, b, 0.5f); }, "JXGelBlendMode",
       {{"inputImage", obj(a)}, {"inputBackgroundImage", obj(b)}, {"inputOpacity", f(0.5f)}}, false},
      {"darker", [&] { return B::darkerOf_and_opacity(a, b, 0.5f); }, "JXDarkerBlendMode",
       {{"inputImage", obj(a)}, {"inputBackgroundImage", obj(b)}, {"inputOpacity", f(0.5f)}}, false},
      {"burn", [&] { return B::burn_into_opacity(a, b, 0.5f); }, "JXBurnBlendMode",
       {{"inputImage", obj(a)}, {"inputBackgroundImage", obj(b)}, {"inputOpacity", f(0.5f)}}, false},
      {"pixelZoomed", [&] { return B::pixelZoomed_scale_source_destination(a, 3, {1, 2}, {5, 6}); }, "JXPixelZoom",
       {{"inputImage", obj(a)}, {"inputScale", i(3)}, {"inputSourceCenter", vec(1, 2)},
        {"inputDestCenter", vec(5, 6)}},
       false},
      {"pixelZoomedAbout", [&] { return B::pixelZoomed_scale_about(a, 2, {4, 3}); }, "JXPixelZoom",
       {{"inputImage", obj(a)}, {"inputScale", i(2)}, {"inputSourceCenter", vec(4, 3)},
        {"inputDestCenter", vec(4, 3)}},
       false},
      {"layerFrom", [&] { return B::layerFrom_inRed_green_blue(a, 0.1f, 0.2f, 0.3f); }, "JXAdvancedMaskToAlpha",
       {{"inputImage", obj(a)}, {"inputColor", rgba(0.1f, 0.2f, 0.3f, 1)}}, false},
      {"shadedImage",
       [&] { return B::shadedImage_heightField_shading_scale_opacity_hasAlpha_transparency(a, b, c, 2, 0.7f, true, false); },
       "JXAdvancedShadedMaterial",
       {{"inputImage", obj(a)}, {"inputHeightField", obj(b)}, {"inputShadingMap", obj(c)},
        {"inputShadingHeightFactor", f(2)}, {"inputShadingOpacity", f(0.7f)}, {"inputShadingMapHasAlpha", yes(true)},
        {"inputGenerateTransparency", yes(false)}},
       false},
      {"sphereGradient", [&] { return B::sphereGradientCenter_size_fromLevel_toLevel({4, 5}, 100, 0.2f, 0.8f); },
       "JXSphereGradient",
       {{"inputCenter", vec(4, 5)}, {"inputRadius", f(50)}, {"inputLevel1", f(0.2f)}, {"inputLevel2", f(0.8f)}}, true},
      {"linearBump", [&] { return B::linearBumpCenter_size_fromLevel_toLevel_angle({4, 5}, 10, 0.2f, 0.8f, 0.3f); },
       "JXLinearBumpField",
       {{"inputCenter", vec(4, 5)}, {"inputSize", f(10)}, {"inputAngle", f(0.3f)}, {"inputLevel1", f(0.2f)},
        {"inputLevel2", f(0.8f)}},
       true},
      {"stripes",
       [&] {
         // The eight colour components all differ, so one in the wrong place shows. They reach the
         // filter as two colours exactly as given: unlike the stops of a gradient, they are not
         // multiplied by their alpha.
         return B::stripesAt_width_angle_softness_phase_linear_red1_green1_blue1_alpha1_red2_green2_blue2_alpha2(
             {1, 2}, 6, 0.4f, 0.2f, 0.1f, true, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f);
       },
       "JXUIStripesGenerator",
       {{"inputCenter", vec(1, 2)}, {"inputColor1", rgba(0.1f, 0.2f, 0.3f, 0.4f)},
        {"inputColor2", rgba(0.5f, 0.6f, 0.7f, 0.8f)}, {"inputWidth", f(6)}, {"inputAngle", f(0.4f)},
        {"inputSoftness", f(0.2f)}, {"inputPhase", f(0.1f)}, {"inputLinear", yes(true)}},
       false},
      {"shadowFrom", [&] { return B::shadowFrom_red_green_blue_opacity(a, 0.1f, 0.2f, 0.3f, 0.6f); },
       "JXMakeShadowMask", {{"inputImage", obj(a)}, {"inputColor", rgba(0.1f, 0.2f, 0.3f, 1)}, {"inputOpacity", f(0.6f)}},
       false},
      {"heightFieldFromConstraints", [&] { return B::heightFieldFrom_radius_initial_constraint(a, 3, b, c); },
       "JXHeightFieldFromConstraints",
       {{"inputImage", obj(a)}, {"inputBlurRadius", f(3)}, {"inputInitialImage", obj(b)},
        {"inputConstraintImage", obj(c)}},
       true},
      {"heightFieldFromMask", [&] { return B::heightFieldFrom_radius(a, 3); }, "JXAdvancedHeightFieldFromMask",
       {{"inputImage", obj(a)}, {"inputRadius", f(3)}, {"inputEdgeClamp", yes(true)}}, true},
      {"blur kind 0", [&] { return B::blur_radius_kind(a, 2.5f, 0); }, "JXGaussianBlur",
       {{"inputImage", obj(a)}, {"inputRadius", f(2.5f)}}, false},
      {"blur kind 1", [&] { return B::blur_radius_kind(a, 2.5f, 1); }, "JXGaussianBlur",
       {{"inputImage", obj(a)}, {"inputRadius", f(2.5f)}}, false},
      {"blur", [&] { return B::blur_radius(a, 2.5f); }, "JXGaussianBlur",
       {{"inputImage", obj(a)}, {"inputRadius", f(2.5f)}}, false},
      {"invert", [&] { return B::invert(a); }, "JXColorInvert", {{"inputImage", obj(a)}}, true},
      {"crop", [&] { return B::crop_to(a, DXRect{{1, 2}, {3, 4}}); }, "JXCrop",
       {{"inputImage", obj(a)}, {"inputRectangle", Ref<MRObject>(JXVector::vectorWithX(1, 2, 3, 4))}}, true},
      {"transfer", [&] { return B::transfer_X_Y(a, 0.3f, 0.6f); }, "JXTransferImage",
       {{"inputImage", obj(a)}, {"inputK1", f(0.3f)}, {"inputK2", f(0.6f)}}, true},
      {"multiply", [&] { return B::multiply_with(a, b); }, "JXMultiplyCompositing",
       {{"inputImage", obj(a)}, {"inputBackgroundImage", obj(b)}}, true},
      {"atop", [&] { return B::composite_atop(a, b); }, "JXSourceAtopCompositing",
       {{"inputImage", obj(a)}, {"inputBackgroundImage", obj(b)}}, false},
      {"outOf", [&] { return B::composite_outOf(a, b); }, "JXSourceOutCompositing",
       {{"inputImage", obj(a)}, {"inputBackgroundImage", obj(b)}}, false},
      {"into", [&] { return B::composite_into(a, b); }, "JXSourceInCompositing",
       {{"inputImage", obj(a)}, {"inputBackgroundImage", obj(b)}}, false},
      {"over", [&] { return B::composite_over(a, b); }, "JXSourceOverCompositing",
       {{"inputImage", obj(a)}, {"inputBackgroundImage", obj(b)}}, false},
      {"colorWithColor",
       [&] { return B::colorWithColor(JXColor::colorWithRed(0.1, 0.2, 0.3, 0.4).get()); },
       "JXConstantColorGenerator", {{"inputColor", Ref<MRObject>(JXColor::colorWithRed(0.1, 0.2, 0.3, 0.4))}}, true},
      {"colorWithRed", [&] { return B::colorWithRed_green_blue_alpha(0.1f, 0.2f, 0.3f, 0.4f); },
       "JXConstantColorGenerator", {{"inputColor", rgba(0.1f, 0.2f, 0.3f, 0.4f)}}, true},
      // A rotation by 0.5 about (2, 3): x' = R (x - p) + p.
      {"rotate", [&] { return B::rotate_by_about(a, 0.5f, {2, 3}); }, "JXAffineTransform",
       {{"inputImage", obj(a)},
        {"inputTransform", transform(cq, sq, -sq, cq, 2 - (cq * 2 - sq * 3), 3 - (sq * 2 + cq * 3))}},
       false},
      {"scale", [&] { return B::scale_by_about(a, 3, {2, 3}); }, "JXAffineTransform",
       {{"inputImage", obj(a)}, {"inputTransform", transform(3, 0, 0, 3, 2 - 6, 3 - 9)}}, false},
      {"offset", [&] { return B::offset_by(a, 1.5, -2); }, "JXAffineTransform",
       {{"inputImage", obj(a)}, {"inputTransform", transform(1, 0, 0, 1, 1.5, -2)}}, false},
      {"opacity", [&] { return B::image_withOpacity(a, 0.5f); }, "JXOpacity",
       {{"inputImage", obj(a)}, {"inputOpacity", f(0.5f)}}, false},
  };
  // Each row is recorded on its own, and the wrapper's name goes into the messages, since the
  // table gives a failure no other mark.
  for (const Row& row : rows) {
    std::string got = record(row.call);
    // The wrapper has already run here, so a row whose filter cannot be made still checks
    // something: the wrapper must answer nil without failing. The comparison by hand is skipped,
    // as there is nothing to compare with.
    if (!make(row.filter)) {
      // A filter not built yet: the wrapper gives nil until it is.
      EXPECT_EQ(got, "-> nil") << row.wrapper;
      continue;
    }
    // The inputs are set by name on a filter made here, so the wanted record owes nothing to the
    // wrapper under test.
    std::string want = record([&] { return byHand(row.filter, row.inputs, row.floatRGBA); });
    // The records hold kernels, arguments, options and extent as text, so a failure prints both
    // sides and the input that differs can be read from them.
    EXPECT_EQ(got, want) << row.wrapper;
    EXPECT_EQ(want.find("-> nil"), std::string::npos) << row.wrapper << ": the filter made nothing";
    // The format shows in the options of the kernels a filter applies.
    bool appliesKernels = got.find("; ") != std::string::npos;
    // A filter may answer without applying a kernel, and its record then has no options to look
    // at; the format can be judged only for the others.
    if (appliesKernels) {
      // The check works both ways: a format must appear where the row asks for float and must be
      // absent where it does not.
      EXPECT_EQ(got.find("format=") != std::string::npos, row.floatRGBA) << row.wrapper << ": " << got;
    }
  }
}

// With angle 0 or scale 1 the translation cancels out: about (3, 1) it is 3 - 3 and 1 - 1. A
// centre away from the origin is used because an error in that term would not show at (0, 0).
TEST(JXUIBundle2ImageOperations, IdentityTransformsLeaveTheImageWhereItWas) {
  Images im;
  JXImage* a = im.a.image.get();
  EXPECT_EQ(rectText(JXUIBundle2::rotate_by_about(a, 0, {3, 1})->extent()), rectText(a->extent()));
  EXPECT_EQ(rectText(JXUIBundle2::scale_by_about(a, 1, {3, 1})->extent()), rectText(a->extent()));
}

// The kind is an index into a fixed list of filters. Here each kind must have a filter that works;
// none is passed over as in the table of wrappers.
TEST(JXUIBundle2ImageOperations, BlendKinds) {
  // The position in the list is the kind, so the order matters: kind 3 is multiply and kind 28,
  // the last, subtract. An entry put in the middle would shift the kinds after it.
  const char* const filters[] = {
      "JXSourceOverCompositing", "JXSourceOverCompositing", "JXDarkenBlendMode",      "JXMultiplyBlendMode",
      "JXColorBurnBlendMode",    "JXLinearBurnBlendMode",   "JXLightenBlendMode",     "JXScreenBlendMode",
      "JXColorDodgeBlendMode",   "JXLinearDodgeBlendMode",  "JXOverlayBlendMode",     "JXSoftLightBlendMode",
      "JXHardLightBlendMode",    "JXVividLightBlendMode",   "JXLinearLightBlendMode", "JXPinLightBlendMode",
      "JXHardMixBlendMode",      "JXDifferenceBlendMode",   "JXExclusionBlendMode",   "JXHueBlendMode",
      "JXSaturationBlendMode",   "JXColorBlendMode",        "JXLuminosityBlendMode",  "JXSourceInCompositing",
      "JXSourceOutCompositing",  "JXSourceAtopCompositing", "JXBehindBlendMode",      "JXAddBlendMode",
      "JXSubtractBlendMode",
  };
  Images im;
  JXImage *a = im.a.image.get(), *b = im.b.image.get();
  // The bound is the number of entries above and has to grow with them, or new kinds go untested
  // and the first refused kind below is wrong.
  for (int32_t kind = 0; kind < 29; ++kind) {
    std::string got = record([&] { return JXUIBundle2::blend_over_blendKind(a, b, kind); });
    std::string want = record([&] {
      // The blends are made in the float format throughout. Kind 0 therefore differs from
      // composite_over, which uses the same filter without it.
      return byHand(filters[kind], {{"inputImage", obj(a)}, {"inputBackgroundImage", obj(b)}}, true);
    });
    EXPECT_EQ(got, want) << "kind " << kind << " (" << filters[kind] << ")";
    // Without this a filter that makes nothing would pass, since nil on both sides compares equal.
    EXPECT_EQ(want.find("-> nil"), std::string::npos) << filters[kind];
  }
  // Kinds 0 and 1 are two numbers for the same source-over blend.
  EXPECT_EQ(record([&] { return JXUIBundle2::blend_over_blendKind(a, b, 0); }),
            record([&] { return JXUIBundle2::blend_over_blendKind(a, b, 1); }));
  // 29 is the first kind past the list and -1 the last before it. The extreme values would expose
  // a range check that overflows or looks at one end only.
  for (int32_t kind : {29, -1, 1000, INT32_MIN, INT32_MAX})
    EXPECT_FALSE(JXUIBundle2::blend_over_blendKind(a, b, kind)) << kind;
}

// Only the absence of an exception is tested; the results are dropped, because what a filter
// answers for a missing image is its own affair. The calls cover one image, two images and a
// filter chosen by kind.
TEST(JXUIBundle2ImageOperations, NilInputsComeBackAsTheFiltersAnswer) {
  // Nothing is checked before the filter: what it makes of a missing image
  // is the result, and never an exception.
  EXPECT_NO_THROW(JXUIBundle2::blur_radius(nullptr, 2));
  EXPECT_NO_THROW(JXUIBundle2::gel_over_opacity(nullptr, nullptr, 1));
  // Kind 3 is in range, so the call gets past the choice of filter and the missing images reach
  // the multiply blend itself.
  EXPECT_NO_THROW(JXUIBundle2::blend_over_blendKind(nullptr, nullptr, 3));
  EXPECT_NO_THROW(JXUIBundle2::materialWarp_pull_choke_edge_flat_angle(nullptr, 0, 1, 0, 0, 0));
}

}  // namespace
