// Every number of every generator filter at 0, −1, NaN, ±∞ and 1e30 (vector
// components one by one): outputImage raises nothing, and what it makes
// renders without NaN, every value in 0 … 1, in bounded time. Where the
// arithmetic hands on an infinity (radius 0, choke 0, ...) the filters keep
// the numbers; the kernels keep the pixels clean.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/uibundle/filters/generator_test_support.h"

namespace {

using namespace generator_test;

// Sweeps each number in a table of working filter settings through six extreme values, one number
// at a time, and renders what comes out. cases() builds the table, numbersIn() tells how many
// numbers an input object holds, and the test makes a new filter for each value, with the other
// inputs kept at their working values. An exception or an unclean pixel is a failure; giving no
// image at all is accepted.
struct FilterCase {
  const char* name;
  // A list and not a map: the test picks the input to sweep by its index. A key without an entry
  // is not set on the filter at all, like inputShadingMapHasAlpha in the second
  // JXAdvancedShadedMaterial row.
  std::vector<std::pair<const char*, Ref<MRObject>>> inputs;  // a working set
};

// A filter has more than one row where a switch needs both settings: JXBackground with
// inputBackgroundType 0 and 1, JXUIStripesGenerator with inputLinear 0 and 1. The sweep itself
// never sets 1, so without the second row that setting would not meet the extreme values of the
// other inputs.
std::vector<FilterCase> cases(JXImage* img) {
  auto n = [](double v) { return Ref<MRObject>(num(v)); };
  auto v2 = [](double x, double y) { return Ref<MRObject>(vec(x, y)); };
  auto v3 = [](double x, double y, double z) { return Ref<MRObject>(vec(x, y, z)); };
  auto c = [](double r, double g, double b) { return Ref<MRObject>(colour(r, g, b)); };
  // Each image input of the table is this same picture, so a row with two of them, such as
  // JXGelBlendMode, combines the picture with itself.
  auto i = [&] { return Ref<MRObject>(img); };
  return {
      {"JXAdvancedHeightFieldFromMask", {{"inputImage", i()}, {"inputRadius", n(2)}, {"inputEdgeClamp", n(1)}}},
      {"JXAdvancedShadedMaterial",
       {{"inputImage", i()}, {"inputHeightField", i()}, {"inputShadingMap", i()}, {"inputShadingHeightFactor", n(-1.6)},
        {"inputShadingOpacity", n(1)}, {"inputShadingMapHasAlpha", n(1)}, {"inputGenerateTransparency", n(0)}}},
      {"JXAdvancedShadedMaterial",
       {{"inputImage", i()}, {"inputHeightField", i()}, {"inputShadingMap", i()}, {"inputShadingHeightFactor", n(-1.6)},
        {"inputShadingOpacity", n(1)}, {"inputGenerateTransparency", n(1)}}},
      {"JXSphereGradient", {{"inputCenter", v2(8, 8)}, {"inputRadius", n(5)}, {"inputLevel1", n(0)}, {"inputLevel2", n(1)}}},
      {"JXLinearBumpField",
       {{"inputCenter", v2(8, 8)}, {"inputSize", n(6)}, {"inputAngle", n(0.3)}, {"inputLevel1", n(0)}, {"inputLevel2", n(1)}}},
      {"JXAdvancedMaskToAlpha", {{"inputImage", i()}, {"inputColor", c(0.6, 0.45, 0.3)}}},
      {"JXMakeShadowMask", {{"inputImage", i()}, {"inputColor", c(0, 0, 0)}, {"inputOpacity", n(0.5)}}},
      {"JXGelBlendMode", {{"inputImage", i()}, {"inputBackgroundImage", i()}, {"inputOpacity", n(0.5)}}},
      {"JXDarkerBlendMode", {{"inputImage", i()}, {"inputBackgroundImage", i()}, {"inputOpacity", n(0.5)}}},
      {"JXBurnBlendMode", {{"inputImage", i()}, {"inputBackgroundImage", i()}, {"inputOpacity", n(0.5)}}},
      {"JXAdjustBrightnessContrast", {{"inputImage", i()}, {"inputBrightness", n(0.1)}, {"inputContrast", n(0.5)}}},
      {"JXMaterialMap",
       {{"inputMaterialMap", i()}, {"inputPull", n(0.3)}, {"inputAngle", n(30)}, {"inputChoke", n(0.8)},
        {"inputBlur", n(0.5)}, {"inputEdge", n(0.2)}, {"inputFlat", n(0.3)}, {"inputBright", n(0.1)},
        {"inputContr", n(0.2)}}},
      {"JXMaterialMapLightGenerator",
       {{"inputBallCenter", v2(8, 8)}, {"inputBallRadius", n(7)}, {"inputLightPosition", v3(0.2, 0.3, 1)},
        {"inputLightPower", n(2)}, {"inputLightBrightness", n(1)}, {"inputLightColor", c(1, 1, 1)}}},
      {"JXMaterialMapImageLightGenerator",
       {{"inputReflectedImage", i()}, {"inputBallCenter", v2(8, 8)}, {"inputBallRadius", n(7)},
        {"inputImagePosition", v3(0, 0, 1)}, {"inputScale", n(0.1)}, {"inputAngle", n(0.5)}, {"inputUpVector", v3(0, 1, 0)},
        {"inputBrightness", n(1)}, {"inputXOffset", n(0.1)}, {"inputYOffset", n(0.1)}, {"inputColor", c(1, 1, 1)},
        {"inputMasked", n(0)}}},
      {"JXMaterialMapImageLightGenerator",
       {{"inputReflectedImage", i()}, {"inputBallCenter", v2(8, 8)}, {"inputBallRadius", n(7)},
        {"inputImagePosition", v3(0, 0, 1)}, {"inputScale", n(0.1)}, {"inputAngle", n(0.5)}, {"inputUpVector", v3(0, 1, 0)},
        {"inputBrightness", n(1)}, {"inputXOffset", n(0.1)}, {"inputYOffset", n(0.1)}, {"inputColor", c(1, 1, 1)},
        {"inputMasked", n(1)}, {"inputLightPosition", v3(0, 1, 1)}, {"inputLightPower", n(1)}}},
      {"JXMaterialMapReflectionMapLightGenerator",
       {{"inputReflectedImage", i()}, {"inputBallCenter", v2(8, 8)}, {"inputBallRadius", n(7)},
        {"inputReflectedImageWidth", n(16)}, {"inputReflectedImageHeight", n(16)}, {"inputAngle", n(0)},
        {"inputBrightness", n(1)}, {"inputColor", c(1, 1, 1)}}},
      {"JXCubicGradientGenerator3",
       {{"inputPoint0", v2(0, 0)}, {"inputPoint1", v2(16, 4)}, {"inputSmoothness", n(1)}, {"inputColor0", c(0, 0, 0)},
        {"inputColor1", c(1, 0, 0)}, {"inputColor2", c(1, 1, 1)}, {"inputLocation0", n(0.1)},
        {"inputLocation1", n(0.5)}, {"inputLocation2", n(0.9)}, {"inputSpread0", n(1)}, {"inputSpread1", n(1)},
        {"inputSpread2", n(1)}}},
      {"JXCubicGradientGenerator",
       {{"inputPoint0", v2(0, 0)}, {"inputPoint1", v2(16, 4)}, {"inputColor0", c(0, 0, 0)}, {"inputColor1", c(1, 1, 1)},
        {"inputRedSlope0", n(0.5)}, {"inputRedSlope1", n(1)}, {"inputAlphaSlope0", n(0)}, {"inputGamma", n(2)}}},
      {"JXLinearGradientWithCubicEndsGenerator",
       {{"inputPoint0", v2(0, 0)}, {"inputPoint1", v2(16, 4)}, {"inputColor0", c(0, 0, 0)}, {"inputColor1", c(1, 1, 1)},
        {"inputRedBreak0", n(0.25)}, {"inputRedBreak1", n(0.75)}, {"inputRedLinearSlope", n(1)},
        {"inputRedSlope0", n(0)}, {"inputRedSlope1", n(1)}, {"inputGamma", n(1)}}},
      {"JXUIStripesGenerator",
       {{"inputCenter", v2(0, 0)}, {"inputColor1", c(0, 0, 0)}, {"inputColor2", c(1, 1, 1)}, {"inputWidth", n(4)},
        {"inputAngle", n(0.5)}, {"inputSoftness", n(0.5)}, {"inputPhase", n(0.25)}, {"inputLinear", n(0)}}},
      {"JXUIStripesGenerator",
       {{"inputCenter", v2(0, 0)}, {"inputColor1", c(0, 0, 0)}, {"inputColor2", c(1, 1, 1)}, {"inputWidth", n(4)},
        {"inputAngle", n(0.5)}, {"inputSoftness", n(0.5)}, {"inputPhase", n(0.25)}, {"inputLinear", n(1)}}},
      {"JXStripGenerator",
       {{"inputCenter", v2(0, 0)}, {"inputColor", c(1, 1, 1)}, {"inputWidth", n(5)}, {"inputThickness", n(0.3)},
        {"inputPhase", n(0)}}},
      {"JXRectsGenerator",
       {{"inputCenter", v2(0, 0)}, {"inputColor", c(1, 1, 1)}, {"inputWidth", n(5)}, {"inputThickness", n(0.3)},
        {"inputXPhase", n(0)}, {"inputYPhase", n(0.5)}}},
      {"JXTransferImage", {{"inputImage", i()}, {"inputK1", n(0.5)}, {"inputK2", n(0.8)}}},
      {"JXBackground", {{"inputMetalTexture", i()}, {"inputPaperWidth", n(16)}, {"inputBackgroundType", n(0)}}},
      {"JXBackground", {{"inputMetalTexture", i()}, {"inputPaperWidth", n(16)}, {"inputBackgroundType", n(1)}}},
      {"JXPatternRepeat", {{"inputImage", i()}, {"inputScale", n(0.5)}, {"inputCenter", v2(3, 3)}}},
      {"JXChopLines",
       {{"inputImage", i()}, {"inputChopType", n(3)}, {"inputPoint1", v2(2, 2)}, {"inputPoint4", v2(12, 12)},
        {"inputLabelBaseline", n(3)}, {"inputHorizontal", n(1)}, {"inputDisplayChopLines", n(1)},
        {"inputDisplayLabelRectangle", n(1)}}},
      {"JXCropAlphaFilter", {{"inputImage", i()}, {"inputBallCenter", v2(8, 8)}, {"inputBallRadius", n(6)}}},
  };
}

// Sets the length of the sweep for one input: a vector of two components gives 2 × 6 = 12 runs, a
// number 6. Anything else counts 0, null included, since dynamic_cast of null is null; such an
// input is used only at its working value.
size_t numbersIn(MRObject* value) {
  if (auto* v = dynamic_cast<JXVector*>(value)) return v->count();
  return dynamic_cast<MRNumber*>(value) ? 1 : 0;
}

TEST(GeneratorFiltersDegenerateNumbers, NoExceptionNoNaNNoHang) {
  // Premultiplied: alpha a starts at 0.5 and each colour is a share of it between 0 and 1, so no
  // channel exceeds alpha. At x = 8, y = 4, a is 0.75 and the pixel is (0.1875, 0.375, 0.375,
  // 0.75).
  Picture p = picture(16, 16, [](double x, double y) {
    const double a = 0.5 + x / 32;
    return Pixel{a * y / 16, a * 0.5, a * (1 - x / 16), a};
  });
  // NaN makes every ordered comparison false, and 1e30 is still finite as a float while its
  // square, 1e60, is not. Where the working value is already 0, as for inputMasked in one row,
  // that run is simply the plain case.
  const double values[] = {0, -1, NAN, INFINITY, -INFINITY, 1e30};
  for (const FilterCase& fc : cases(p.image.get())) {
    for (size_t k = 0; k < fc.inputs.size(); k++) {
      const size_t count = numbersIn(fc.inputs[k].second.get());
      for (size_t component = 0; component < count; component++)
        for (double value : values) {
          // Identifies a failing run, for example JXSphereGradient inputCenter[1] = nan; to_string
          // writes 1e30 in fixed notation with all its digits.
          SCOPED_TRACE(std::string(fc.name) + " " + fc.inputs[k].first + "[" + std::to_string(component) +
                       "] = " + std::to_string(value));
          Ref<JXFilter> f = make(fc.name);
          // ASSERT leaves the whole test function, so a name that make() does not know ends the
          // sweep here and later rows are not run.
          ASSERT_TRUE(f);
          for (size_t j = 0; j < fc.inputs.size(); j++) {
            Ref<MRObject> v = j == k ? withNumber(fc.inputs[j].second.get(), component, value) : fc.inputs[j].second;
            f->setValue_forKey(v.get(), S(fc.inputs[j].first).get());
          }
          // Declared outside the macro, because ASSERT_NO_THROW puts its statement in a block of
          // its own.
          Output out;
          ASSERT_NO_THROW(out = read(f.get()));
          // No image is an accepted answer to an extreme number; there is then nothing to render.
          if (out.image() == nullptr) continue;
          Render r = render(out.image(), 16, 16);
          // EXPECT, so an unclean result is reported and the sweep goes on with the next value.
          EXPECT_TRUE(clean(r));
        }
    }
  }
}

}  // namespace
