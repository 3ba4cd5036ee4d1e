/*
 * Gives the sharpening, chroma-blur and tone filters missing images and unusable numbers and pins
 * how each one ends. A filter works when its outputImage is read, so every outcome is observed at
 * that read: the input object itself, an exception named JXKernelNilArgument, or a new image that
 * renders. The table-driven test changes one input per row and leaves the others as the support
 * helper's make set them. The last test looks at the values themselves and checks that NaN reaches
 * the colour components but not alpha.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "tests/filters/processing/sharpen/sharpen_test_support.h"

using namespace sharpen_test;

namespace {

// What a row expects from reading outputImage. kInput means the very same object as the input
// image, not merely equal pixels; kPixels means a different image object that can be rendered.
enum class Answer { kInput, kNilArgument, kPixels, kNil };

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kUnset = -12345;  // the input set to nil

const char* const kFamily[] = {"JXUnsharpMask", "JXSharpenLuminance", "JXNoiseReduction", "JXRAWSharpen",
                               "JXHomomorphicSharpen", "JXProSharpen", "JXProSharpenEdges",
                               "JXProSharpeningEdgesDisplay", "JXSmallHighpassEdges",
                               "JXSmallSharpenEdgesAndChromaBlur", "JXSmallChromaMorphologyMinimum",
                               "JXSmallCircularChromaBlur", "JXFlat3X3ChromaBlur", "JXFlat5X5ChromaBlur",
                               "JXGaussianChromaBlurMinimum", "JXHDRToneMapping", "JXCorrectHighlights",
                               "JXHighlightShadow"};

// Every filter without an image refuses the first kernel's nil sampler.
TEST(SharpenBadInput, NilImagesRaiseTheNilArgumentException) {
  MRAutoreleasePool pool;
  // filter_test::make is called directly here, so the filters are defined first; the make of
  // sharpen_test does this by itself.
  JXBuiltinFiltersDefine();
  for (const char* name : kFamily) {
    Ref<JXFilter> f = filter_test::make(name, {});
    ASSERT_TRUE(f) << name;
    try {
      f->valueForKey(S("outputImage").get());
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining names are still tried.
      ADD_FAILURE() << name << " applied without an image";
    } catch (const MRException& e) {
      EXPECT_STREQ(e.name(), "JXKernelNilArgument") << name;
    }
  }
}

TEST(SharpenBadInput, NumbersGiveTheInputAnExceptionOrPixels) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(12, 10, false);
  // The answer depends on the key as well as on the value: a nil inputIntensity makes
  // JXUnsharpMask return its input, while a nil inputRadius on the same filter still gives pixels.
  const struct {
    const char* name;
    const char* key;
    double value;
    Answer answer;
  } cases[] = {
      {"JXUnsharpMask", "inputIntensity", kUnset, Answer::kInput},
      {"JXUnsharpMask", "inputRadius", kUnset, Answer::kPixels},
      {"JXUnsharpMask", "inputRadius", -5, Answer::kPixels},
      {"JXUnsharpMask", "inputIntensity", -2, Answer::kPixels},
      {"JXUnsharpMask", "inputRadius", kNaN, Answer::kInput},
      {"JXUnsharpMask", "inputIntensity", kInf, Answer::kInput},
      {"JXSharpenLuminance", "inputSharpness", kUnset, Answer::kInput},
      {"JXSharpenLuminance", "inputSharpness", -kInf, Answer::kInput},
      {"JXNoiseReduction", "inputSharpness", kUnset, Answer::kPixels},
      {"JXNoiseReduction", "inputNoiseLevel", -0.1, Answer::kPixels},
      {"JXRAWSharpen", "inputChrominanceSoftness", 1.5, Answer::kPixels},
      {"JXHomomorphicSharpen", "inputRadius", -1, Answer::kPixels},
      {"JXProSharpen", "inputFalloff", -1, Answer::kPixels},
      {"JXProSharpen", "inputSharpness", kUnset, Answer::kPixels},
      {"JXProSharpenEdges", "inputEdgeScale", -3, Answer::kPixels},
      {"JXProSharpeningEdgesDisplay", "inputEdgeScale", kUnset, Answer::kPixels},
      {"JXSmallHighpassEdges", "inputEdgeIntensity", kUnset, Answer::kInput},
      {"JXSmallHighpassEdges", "inputRadius", -1, Answer::kPixels},
      {"JXSmallHighpassEdges", "inputEdgeThreshold", kUnset, Answer::kNilArgument},
      {"JXSmallSharpenEdgesAndChromaBlur", "inputIntensity", kUnset, Answer::kNilArgument},
      {"JXSmallSharpenEdgesAndChromaBlur", "inputSharpenEdgesEnabled", kNaN, Answer::kInput},
      {"JXSmallCircularChromaBlur", "inputAmount", kUnset, Answer::kInput},
      {"JXFlat3X3ChromaBlur", "inputAmount", -1, Answer::kPixels},
      {"JXFlat5X5ChromaBlur", "inputAmount", kInf, Answer::kInput},
      {"JXGaussianChromaBlurMinimum", "inputRadius", -1, Answer::kPixels},
      {"JXGaussianChromaBlurMinimum", "inputRadius", kUnset, Answer::kInput},
      {"JXHDRToneMapping", "inputKneeHigh", 0, Answer::kPixels},
      {"JXHDRToneMapping", "inputKneeLow", kUnset, Answer::kPixels},
      {"JXCorrectHighlights", "inputRadius", -1, Answer::kPixels},
      {"JXCorrectHighlights", "inputTonalWidth", kUnset, Answer::kNilArgument},
      {"JXHighlightShadow", "inputShadowRadius", kNaN, Answer::kInput},
  };
  for (const auto& c : cases) {
    // Names the row in failure messages; a nil input shows up as -12345.000000.
    const std::string what = std::string(c.name) + " " + c.key + " " + std::to_string(c.value);
    Ref<JXFilter> f = make(c.name, p.image.get());
    ASSERT_TRUE(f) << what;
    // NaN compares unequal to kUnset, so it is passed on as a real number object. The temporary
    // number and key live until the end of this statement, which covers the call.
    f->setValue_forKey(c.value == kUnset ? nullptr : n(c.value).get(), S(c.key).get());
    // Both results are declared outside the try block so that the switch can read them. After an
    // exception out stays null and raised holds its name; otherwise raised stays empty.
    Ref<MRObject> out;
    std::string raised;
    try {
      out = f->valueForKey(S("outputImage").get());
    } catch (const MRException& e) {
      raised = e.name();
    }
    switch (c.answer) {
      case Answer::kInput:
        // Compares pointers, so a rendered copy with identical pixels would fail, and so would an
        // exception, which leaves out null.
        EXPECT_EQ(out.get(), static_cast<MRObject*>(p.image.get())) << what;
        break;
      case Answer::kNilArgument:
        EXPECT_EQ(raised, "JXKernelNilArgument") << what;
        break;
      case Answer::kNil:
        EXPECT_FALSE(out) << what;
        break;
      case Answer::kPixels: {
        auto* image = dynamic_cast<JXImage*>(out.get());
        // A failure here ends the whole test, not just this row, and keeps a null image from
        // reaching render. The message carries the exception name, if there was one.
        ASSERT_TRUE(image) << what << " " << raised;
        EXPECT_NE(out.get(), static_cast<MRObject*>(p.image.get())) << what;
        // Only the amount of data is checked, 12 × 10 × 4 = 480 bytes; the pixel values are left
        // open.
        EXPECT_EQ(filter_test::render(image, 12, 10).size(), 12u * 10 * 4) << what;
        break;
      }
    }
  }
}

// Falloff −1 and sharpness 0 make every weight 0/0: the sharpened luma,
// and so every colour component, is NaN; alpha is kept.
TEST(SharpenBadInput, NotANumberWeightsGiveNotANumberColour) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(12, 10, false);
  Ref<JXFilter> f = make("JXProSharpen", p.image.get(), {{"inputFalloff", -1}, {"inputSharpness", 0}});
  // Rendered in floats because 8-bit output cannot represent NaN.
  const std::vector<float> got = filter_test::renderFloat(blur_test::outputImage(f.get()).get(), 12, 10);
  // Must hold before the loop, which uses the same index for both arrays.
  ASSERT_EQ(got.size(), p.bytes.size());
  for (size_t i = 0; i < got.size(); i++) {
    // Four components per pixel, so indices 3, 7, 11 and so on are alpha.
    if (i % 4 == 3) {
      EXPECT_NEAR(got[i], p.bytes[i] / 255.0, 1e-6) << i;
    } else {
      EXPECT_TRUE(std::isnan(got[i])) << i;
    }
  }
}

}  // namespace
