// Every built-in filter the registry makes hands back its input image for a
// NaN or infinite number in any numeric input: a number, a component of a
// vector or colour, an entry of an affine transform. The filters that
// measure their image instead answer with what stands for no measurement:
// the reductions the empty image, the histograms nil. The filters and their
// keys come from the registry and the class descriptions, so filters added
// later are held to the same rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_vector.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

// Every name the registry lists, private ones included.
std::vector<std::string> registryNames() {
  // The set merges the two lists, drops a name that stands in both, and hands the names on in
  // sorted order, so the test goes through them in a fixed sequence.
  std::set<std::string> names;
  Ref<MRArray> privateOnes = JXFilter::filterNamesInCategory(S(kJXCategoryDuzidePrivate).get());
  for (const Ref<MRArray>& list : {JXFilter::filterNamesInCategories(nullptr), privateOnes})
    for (MRObject* n : *list)
      if (auto* name = dynamic_cast<MRString*>(n)) names.insert(name->UTF8String());
  return {names.begin(), names.end()};
}

// Reads the class from the attribute table. A key without an entry or without a class gives an
// empty string, which matches none of the classes the test compares with, so such a key is left
// out.
std::string classOfKey(JXFilter* f, MRString* key) {
  auto* entry = dynamic_cast<MRDictionary*>(f->attributes()->objectForKey(key));
  auto* cls = entry ? dynamic_cast<MRString*>(entry->objectForKey(S(kJXAttributeClass).get())) : nullptr;
  return cls ? cls->UTF8String() : "";
}

// The value of the key's class with its component i set to bad, starting
// from the current value (or a plain one when there is none); null when
// the class has no component i.
Ref<MRObject> withBadComponent(const std::string& cls, MRObject* current, size_t i, double bad) {
  // A number has just component 0; the null for i = 1 ends the caller's loop.
  if (cls == "MRNumber") return i == 0 ? Ref<MRObject>(MRNumber::numberWithDouble(bad)) : nullptr;
  if (cls == "JXVector") {
    std::vector<double> v = {1, 1, 1, 1};
    // The length of the current vector decides how many components are tried: one of two
    // components is tried at 0 and 1 and gives null at 2. Without a current value, or with an
    // empty one, four ones stand in.
    if (auto* now = dynamic_cast<JXVector*>(current); now && now->count() > 0) {
      v.resize(now->count());
      for (size_t k = 0; k < v.size(); k++) v[k] = now->valueAtIndex(k);
    }
    if (i >= v.size()) return nullptr;
    v[i] = bad;
    return Ref<MRObject>(JXVector::vectorWithValues(v.data(), v.size()));
  }
  if (cls == "JXColor") {
    double c[4] = {0.5, 0.5, 0.5, 1};
    // Only a colour of exactly four components is taken over; otherwise an opaque mid grey is the
    // start.
    if (auto* now = dynamic_cast<JXColor*>(current); now && now->numberOfComponents() == 4)
      for (size_t k = 0; k < 4; k++) c[k] = now->components()[k];
    if (i >= 4) return nullptr;
    c[i] = bad;
    return Ref<MRObject>(JXColor::colorWithRed(c[0], c[1], c[2], c[3]));
  }
  if (cls == "MRAffineTransform") {
    // The identity is the start here; unlike the vector and colour cases, the current value is not
    // read.
    double m[6] = {1, 0, 0, 1, 0, 0};
    if (i >= 6) return nullptr;
    m[i] = bad;
    return Ref<MRObject>(MRAffineTransform::transformWithStruct({m[0], m[1], m[2], m[3], m[4], m[5]}));
  }
  return nullptr;
}

// What a measuring filter answers instead of its input image.
enum class Answer { kInput, kEmptyImage, kNil };
// The lookup goes by name. A measuring filter that is missing from both sets is expected to return
// its input image, so a new one has to be entered here.
Answer answerOf(const std::string& name) {
  static const std::set<std::string> reductions = {"JXAreaAverage",      "JXAreaMaximum",      "JXAreaMinimum",
                                                   "JXAreaMaximumAlpha", "JXAreaMinimumAlpha", "JXColumnAverage",
                                                   "JXRowAverage"};
  static const std::set<std::string> histograms = {"JXAreaHistogram", "JXHistogram", "JXAutoBlackPointWhitePoint",
                                                   "JXAreaCummulativeHistogramAlpha"};
  if (reductions.count(name)) return Answer::kEmptyImage;
  if (histograms.count(name)) return Answer::kNil;
  return Answer::kInput;
}

// For each filter it can make, the test feeds the pattern to the image inputs, collects the
// numeric keys, then spoils one component of one key at a time and asks for the output. Besides
// the answer it checks that no kernel was applied, so the refusal has to come before the filter's
// own work.
TEST(NonFiniteInputs, EveryBuiltinFilterReturnsItsInputImage) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(16, 12, false);
  // The three are tried in turn, because a test for NaN alone would let the infinities through,
  // while a plain comparison with a limit is false for NaN.
  const double bads[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()};
  std::set<std::string> checked;  // filters with a numeric input
  for (const std::string& name : registryNames()) {
    Ref<JXFilter> f = filter_test::make(name.c_str(), {});
    if (!f) continue;  // a listed name without a class
    std::vector<Ref<MRString>> numeric;
    // A generator (no image input) has nothing to hand back: nil.
    JXImage* expected = nullptr;
    for (MRObject* k : *f->inputKeys()) {
      auto* key = dynamic_cast<MRString*>(k);
      const std::string cls = key ? classOfKey(f.get(), key) : "";
      // Filters with several image inputs get the same object in each, so whichever of them the
      // filter hands back compares equal to expected.
      if (cls == "JXImage") f->setValue_forKey(p.image.get(), key), expected = p.image.get();
      if (cls == "MRNumber" || cls == "JXVector" || cls == "JXColor" || cls == "MRAffineTransform")
        numeric.emplace_back(key);
    }
    for (const Ref<MRString>& key : numeric) {
      const std::string cls = classOfKey(f.get(), key.get());
      // Kept so that the key can be restored below; the next key is then tested with just one bad
      // input in the filter.
      Ref<MRObject> original = f->valueForKey(key.get());
      // The loop has no upper limit. It ends at the first index for which withBadComponent gives
      // null, as the flag then stays false.
      for (size_t i = 0;; i++) {
        bool any = false;
        for (double bad : bads) {
          Ref<MRObject> value = withBadComponent(cls, original.get(), i, bad);
          // This leaves just the inner loop. Null depends on the class and the index, not on the
          // bad value, so it comes at the first of the three values or not at all.
          if (!value) break;
          any = true;
          f->setValue_forKey(value.get(), key.get());
          // Made after the value is set, so the recorder sees the evaluation alone.
          JXFilterApplyRecorder recorder;
          Ref<MRObject> out = f->valueForKey(S("outputImage").get());
          const Answer answer = answerOf(name);
          // For a generator expected is null, so the kInput case also covers filters that answer
          // nil.
          MRObject* want = answer == Answer::kInput        ? static_cast<MRObject*>(expected)
                           : answer == Answer::kEmptyImage ? static_cast<MRObject*>(JXImage::emptyImage())
                                                           : nullptr;
          EXPECT_EQ(out.get(), want) << name << " " << key->UTF8String() << "[" << i << "] = " << bad;
          EXPECT_TRUE(recorder.applications().empty()) << name << " " << key->UTF8String() << "[" << i << "]";
        }
        if (!any) break;
      }
      // Puts back null where the key had no value before.
      f->setValue_forKey(original.get(), key.get());
      checked.insert(name);
    }
  }
  // The registry led to the landed filters with numeric inputs.
  for (const char* name : {"JXAffineTransform", "JXColorControls", "JXColorMatrix", "JXCrop", "JXExposureAdjust",
                           "JXGammaAdjust", "JXGaussianBlur", "JXHueAdjust", "JXLanczosScaleTransform", "JXOpacity",
                           "JXPerspectiveTransform", "JXWhitePoint", "JXWhitePointAdjust", "JXColorCube", "JXFalseColor",
                           "JXColorMonochrome", "JXSepiaTone", "JXColorPosterize", "JXGamutRollOff", "JXBoxBlur",
                           "JXDiscBlur", "JXMorphology", "JXWindowedSincConvolution", "JXBilateralFilter",
                           "JXCheapMorphology", "JXPseudoMedian", "JXMorphologyGradient", "JXMorphologyLaplacian",
                           "JXLocalContrast", "JXKuwaharaNagaoFilter", "JXSymmetricNearestNeighbor",
                           "JXDiffusion",
                           "JXMotionBlur", "JXZoomBlur", "JXAxialBlur", "JXAxialMotionBlur", "JXCheapBlur",
                           "JXCheatBlur", "JXTwirlDistortion", "JXVortexDistortion", "JXCircularWrap", "JXBumpDistortion",
                           "JXBumpDistortionLinear", "JXPinchDistortion", "JXHoleDistortion",
                           "JXCircleSplashDistortion", "JXTorusLensDistortion", "JXGlassLozenge",
                           "JXDisplacementDistortion", "JXGlassDistortion", "JXShapedWaterRipple",
                           "JXDissolveTransition", "JXSwipeTransition", "JXCopyMachineTransition",
                           "JXBarsSwipeTransition", "JXFlashTransition", "JXModTransition",
                           "JXDisintegrateWithMaskTransition", "JXPageCurlTransition", "JXRippleTransition",
                           "JXRotatingCubeTransition", "JXAffineClamp", "JXAffineTile", "JXOpTile",
                           "JXPerspectiveTile", "JXParallelogramTile", "JXFourfoldReflectedTile",
                           "JXFourfoldTranslatedTile", "JXGlideReflectedTile", "JXFourfoldRotatedTile",
                           "JXEightfoldReflectedTile", "JXTriangleTile", "JXSixfoldReflectedTile",
                           "JXTwelvefoldReflectedTile", "JXSixfoldRotatedTile", "JXKaleidoscope",
                           "JXCheckerboardGenerator", "JXStripesGenerator", "JXCircleGenerator",
                           "JXRectangleGenerator", "JXColorWheelGenerator", "JXConstantColorGenerator",
                           "JXLinearGradient", "JXRadialGradient", "JXGaussianGradient",
                           "JXCircularScreen", "JXDotScreen", "JXHatchedScreen", "JXLineScreen", "JXCMYKHalftone",
                           "JXLenticularHaloGenerator", "JXStarShineGenerator", "JXSunbeamsGenerator", "JXSumOf8Conics", "JXMenuBarBlendMode", "JXMenuBarGenerator",
                           "JXMenuDuzideGenerator", "JXMenuGenerator",
                           "JXAreaAverage", "JXAreaMaximum", "JXAreaMinimum",
                           "JXAreaMaximumAlpha", "JXAreaMinimumAlpha", "JXColumnAverage", "JXRowAverage",
                           "JXAreaHistogram", "JXHistogram", "JXAutoBlackPointWhitePoint",
                           "JXAreaCummulativeHistogramAlpha", "JXUnsharpMask", "JXSharpenLuminance", "JXNoiseReduction", "JXRAWSharpen", "JXHomomorphicSharpen", "JXSmallCircularChromaBlur", "JXFlat3X3ChromaBlur", "JXFlat5X5ChromaBlur", "JXGaussianChromaBlurMinimum", "JXSmallHighpassEdges", "JXSmallSharpenEdgesAndChromaBlur", "JXProSharpen", "JXProSharpenEdges", "JXProSharpeningEdgesDisplay", "JXHDRToneMapping", "JXCorrectHighlights", "JXHighlightShadow",
                           "JXEdges", "JXSobelEdges", "JXEdgeWork", "JXEmboss", "JXLineOverlay", "JXBloom", "JXGloom",
                           "JXPixellate", "JXHexagonalPixellate", "JXPointillize", "JXCrystallize",
                           "JXDistanceFieldFromMask", "JXHeightFieldFromConstraints", "JXHeightFieldFromMask",
                           "JXShadedMaterial", "JXRefractedMaterial", "JXSpotColor", "JXSpotLight", "JXPixelZoom",
                           "JXVideoNoiseFilter"})
    EXPECT_EQ(checked.count(name), 1u) << name;
}

// A number beyond the single-precision range reads as infinite; finite
// numbers, large or not, keep their meaning.
TEST(NonFiniteInputs, NumbersBeyondSinglePrecisionCountAsInfinite) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(16, 12, false);
  // 1e300 is finite as a double but far above the largest float, about 3.4e38. 3 is the ordinary
  // value for comparison.
  Ref<MRNumber> huge = MRNumber::numberWithDouble(1e300), three = MRNumber::numberWithDouble(3);
  Ref<JXFilter> f = filter_test::make("JXExposureAdjust", {{"inputImage", p.image.get()}, {"inputEV", huge.get()}});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->valueForKey(S("outputImage").get()).get(), p.image.get());
  // The same filter object is used again, which shows that the earlier value leaves nothing
  // behind, and that the equality above came from the value and not from a filter that does
  // nothing.
  f->setValue_forKey(three.get(), S("inputEV").get());
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  EXPECT_NE(out.get(), p.image.get());
  // Not being the input is not enough: a nil answer would satisfy the line above.
  EXPECT_NE(out.get(), nullptr);
}

}  // namespace
