// The built-in list of the filter registry: 26 groups, each a category list
// and the names that receive it, added in this order. Groups 1 to 16 hold
// the public names, groups 17 to 26 the private ones.

#include "image/api/filters/filter_registry.h"

namespace {

// The closing null is what ends the loops in JXFilterList() and addFiltersForCategories(), which
// get no length. JXCategoryBuiltIn has to be in every list here, because localisation skips
// entries without it and their texts would stay missing.
const char* const kCategories1[] = {
    "JXCategoryGeometryAdjustment", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", nullptr,
};
// Each string is the registry key and must match what callers pass to filterWithName exactly, case
// included.
const char* const kNames1[] = {
    "JXAffineTransform", "JXCrop", "JXLanczosScaleTransform", "JXPerspectiveTransform", nullptr,
};
// The category that tells this group from its neighbours stands first, but order carries no
// meaning: queries search the whole list.
const char* const kCategories2[] = {
    "JXCategoryDistortionEffect", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", nullptr,
};
// A query for JXCategoryDistortionEffect finds these 12 among the built-in names. The one in group
// 18 shares the category but is held back as private.
const char* const kNames2[] = {
    "JXBumpDistortion", "JXBumpDistortionLinear", "JXCircularWrap", "JXCircleSplashDistortion",
    "JXDisplacementDistortion", "JXGlassDistortion", "JXGlassLozenge", "JXHoleDistortion", "JXPinchDistortion",
    "JXTorusLensDistortion", "JXTwirlDistortion", "JXVortexDistortion", nullptr,
};
// Two more categories than the groups above: JXCategoryInterlaced and JXCategoryNonSquarePixels.
// Among the public groups, 3, 4, 6, 7 and 8 carry both, so a query for either finds 6 + 10 + 1 + 8
// + 15 = 40 built-in names.
const char* const kCategories3[] = {
    "JXCategoryColorAdjustment", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryInterlaced",
    "JXCategoryNonSquarePixels", "JXCategoryBuiltIn", nullptr,
};
const char* const kNames3[] = {
    "JXColorControls", "JXColorMatrix", "JXExposureAdjust", "JXGammaAdjust", "JXHueAdjust", "JXWhitePointAdjust",
    nullptr,
};
// Holds the same five supporting categories as group 3 in another order, which makes no difference
// to look-ups.
const char* const kCategories4[] = {
    "JXCategoryColorEffect", "JXCategoryVideo", "JXCategoryInterlaced", "JXCategoryNonSquarePixels",
    "JXCategoryStillImage", "JXCategoryBuiltIn", nullptr,
};
const char* const kNames4[] = {
    "JXColorCube", "JXColorInvert", "JXColorMap", "JXColorMonochrome", "JXColorPosterize", "JXFalseColor",
    "JXMaskToAlpha", "JXMinimumComponent", "JXMaximumComponent", "JXSepiaTone", nullptr,
};
// Transitions are split over groups 5 and 6 because a group gives one category list to all its
// names, and these eight lack the interlaced and non-square categories.
const char* const kCategories5[] = {
    "JXCategoryTransition", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", nullptr,
};
const char* const kNames5[] = {
    "JXBarsSwipeTransition", "JXCopyMachineTransition", "JXDisintegrateWithMaskTransition", "JXFlashTransition",
    "JXModTransition", "JXPageCurlTransition", "JXRippleTransition", "JXSwipeTransition", nullptr,
};
const char* const kCategories6[] = {
    "JXCategoryTransition", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryInterlaced",
    "JXCategoryNonSquarePixels", "JXCategoryBuiltIn", nullptr,
};
// A single name still needs its own group, since its category list differs from that of the other
// transitions.
const char* const kNames6[] = {"JXDissolveTransition", nullptr};
// The only list with JXCategoryHighDynamicRange, so a query for that category finds the eight
// names below and no other built-in ones. Moving a name from here to group 8 would silently take
// it out of that result.
const char* const kCategories7[] = {
    "JXCategoryCompositeOperation", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryInterlaced",
    "JXCategoryNonSquarePixels", "JXCategoryHighDynamicRange", "JXCategoryBuiltIn", nullptr,
};
const char* const kNames7[] = {
    "JXSourceOverCompositing", "JXSourceInCompositing", "JXSourceOutCompositing", "JXSourceAtopCompositing",
    "JXAdditionCompositing", "JXMultiplyCompositing", "JXMinimumCompositing", "JXMaximumCompositing", nullptr,
};
const char* const kCategories8[] = {
    "JXCategoryCompositeOperation", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryInterlaced",
    "JXCategoryNonSquarePixels", "JXCategoryBuiltIn", nullptr,
};
// Together with group 7 this makes 8 + 15 = 23 public built-in names under
// JXCategoryCompositeOperation.
const char* const kNames8[] = {
    "JXMultiplyBlendMode", "JXScreenBlendMode", "JXOverlayBlendMode", "JXDarkenBlendMode", "JXLightenBlendMode",
    "JXColorBurnBlendMode", "JXColorDodgeBlendMode", "JXHardLightBlendMode", "JXSoftLightBlendMode",
    "JXDifferenceBlendMode", "JXExclusionBlendMode", "JXColorBlendMode", "JXHueBlendMode", "JXSaturationBlendMode",
    "JXLuminosityBlendMode", nullptr,
};
const char* const kCategories9[] = {
    "JXCategoryHalftoneEffect", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", nullptr,
};
const char* const kNames9[] = {
    "JXCircularScreen", "JXCMYKHalftone", "JXDotScreen", "JXHatchedScreen", "JXLineScreen", nullptr,
};
const char* const kCategories10[] = {
    "JXCategoryTileEffect", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", nullptr,
};
// All 15 tile names sit in this one group; no private group repeats JXCategoryTileEffect.
const char* const kNames10[] = {
    "JXAffineTile", "JXAffineClamp", "JXKaleidoscope", "JXOpTile", "JXParallelogramTile", "JXTriangleTile",
    "JXPerspectiveTile", "JXFourfoldRotatedTile", "JXSixfoldRotatedTile", "JXTwelvefoldReflectedTile",
    "JXFourfoldTranslatedTile", "JXGlideReflectedTile", "JXEightfoldReflectedTile", "JXFourfoldReflectedTile",
    "JXSixfoldReflectedTile", nullptr,
};
const char* const kCategories11[] = {
    "JXCategoryStylize", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", nullptr,
};
// These 15 are the public half of JXCategoryStylize; group 23 holds as many private ones.
const char* const kNames11[] = {
    "JXBlendWithMask", "JXBloom", "JXComicEffect", "JXCrystallize", "JXEdges", "JXEdgeWork", "JXGloom",
    "JXHeightFieldFromMask", "JXHexagonalPixellate", "JXLineOverlay", "JXPixellate", "JXPointillize",
    "JXShadedMaterial", "JXSpotColor", "JXSpotLight", nullptr,
};
const char* const kCategories12[] = {
    "JXCategorySharpen", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", nullptr,
};
const char* const kNames12[] = {"JXSharpenLuminance", "JXUnsharpMask", nullptr};
const char* const kCategories13[] = {
    "JXCategoryBlur", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", nullptr,
};
// Seven public blurs stand against 20 private ones in group 25, so the private mark decides most
// of what a query for JXCategoryBlur leaves out.
const char* const kNames13[] = {
    "JXBoxBlur", "JXDiscBlur", "JXGaussianBlur", "JXMedianFilter", "JXMotionBlur", "JXNoiseReduction", "JXZoomBlur",
    nullptr,
};
const char* const kCategories14[] = {
    "JXCategoryGenerator", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", nullptr,
};
const char* const kNames14[] = {
    "JXCheckerboardGenerator", "JXConstantColorGenerator", "JXLenticularHaloGenerator", "JXRandomGenerator",
    "JXStarShineGenerator", "JXStripesGenerator", "JXSunbeamsGenerator", nullptr,
};
const char* const kCategories15[] = {
    "JXCategoryGradient", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", nullptr,
};
const char* const kNames15[] = {"JXGaussianGradient", "JXLinearGradient", "JXRadialGradient", nullptr};
const char* const kCategories16[] = {
    "JXCategoryReduction", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", nullptr,
};
const char* const kNames16[] = {
    "JXAreaHistogram", "JXAreaMaximum", "JXAreaMinimum", "JXAreaMaximumAlpha", "JXAreaMinimumAlpha", "JXAreaAverage",
    "JXRowAverage", "JXColumnAverage", nullptr,
};
// From here on each list also carries JXCategoryDuzidePrivate. That one string hides the names
// from queries that do not ask for it and makes localisation use the bare name as display name,
// with no description or reference URL. It does not stop filterWithName from making the filter.
const char* const kCategories17[] = {
    "JXCategoryReduction", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", "JXCategoryDuzidePrivate",
    nullptr,
};
const char* const kNames17[] = {"JXAreaCummulativeHistogramAlpha", nullptr};
const char* const kCategories18[] = {
    "JXCategoryDistortionEffect", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn",
    "JXCategoryDuzidePrivate", nullptr,
};
const char* const kNames18[] = {"JXShapedWaterRipple", nullptr};
// Group 3's categories plus the private mark. To make one of these names public, move it to the
// list in group 3; leaving it in both would keep it private, because the later group replaces the
// entry.
const char* const kCategories19[] = {
    "JXCategoryColorAdjustment", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryInterlaced",
    "JXCategoryNonSquarePixels", "JXCategoryBuiltIn", "JXCategoryDuzidePrivate", nullptr,
};
const char* const kNames19[] = {
    "JXHDRToneMapping", "JXLuminanceGamutMapping", "JXDesaturateGamutMapping", "JXGamutClamp", "JXGamutAlarm",
    "JXWhitePoint", "JXCorrectHighlights", "JXHighlightShadow", "JXGamutRollOff", nullptr,
};
const char* const kCategories20[] = {
    "JXCategoryColorEffect", "JXCategoryVideo", "JXCategoryInterlaced", "JXCategoryNonSquarePixels",
    "JXCategoryStillImage", "JXCategoryBuiltIn", "JXCategoryDuzidePrivate", nullptr,
};
const char* const kNames20[] = {"JXOpacity", nullptr};
const char* const kCategories21[] = {
    "JXCategoryTransition", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", "JXCategoryDuzidePrivate",
    nullptr,
};
const char* const kNames21[] = {"JXRotatingCubeTransition", nullptr};
// A query for JXCategoryCompositeOperation alone skips this group. Asking for that and
// JXCategoryDuzidePrivate together finds just its 17 built-in names, because an entry must carry
// both and the 23 public ones do not.
const char* const kCategories22[] = {
    "JXCategoryCompositeOperation", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryInterlaced",
    "JXCategoryNonSquarePixels", "JXCategoryBuiltIn", "JXCategoryDuzidePrivate", nullptr,
};
const char* const kNames22[] = {
    "JXAddBlendMode", "JXAlphaAddBlendMode", "JXBehindBlendMode", "JXHardMixBlendMode", "JXLinearBurnBlendMode",
    "JXLinearDodgeBlendMode", "JXLinearLightBlendMode", "JXLuminescentPremultiplyBlendMode", "JXMixOver",
    "JXPinLightBlendMode", "JXStencilAlphaBlendMode", "JXStencilLumaBlendMode", "JXSilhouetteAlphaBlendMode",
    "JXSilhouetteLumaBlendMode", "JXSubtractBlendMode", "JXVividLightBlendMode", "JXMenuBarBlendMode", nullptr,
};
const char* const kCategories23[] = {
    "JXCategoryStylize", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", "JXCategoryDuzidePrivate",
    nullptr,
};
const char* const kNames23[] = {
    "JXDeBayer", "JXDistanceFieldFromMask", "JXHistogram", "JXLanczosBayerReconstruction", "JXBayerReconstruction",
    "JXBayerReconstructionV0", "JXEmboss", "JXHeightFieldFromConstraints", "JXPixelZoom", "JXRefractedMaterial",
    "JXVideoNoiseFilter", "JXMorphologyGradient", "JXMorphologyLaplacian", "JXSobelEdges",
    "JXAutoBlackPointWhitePoint", nullptr,
};
// The private counterpart of group 12, with seven names against two.
const char* const kCategories24[] = {
    "JXCategorySharpen", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", "JXCategoryDuzidePrivate",
    nullptr,
};
const char* const kNames24[] = {
    "JXRAWSharpen", "JXProSharpen", "JXProSharpenEdges", "JXHomomorphicSharpen", "JXProSharpeningEdgesDisplay",
    "JXSmallHighpassEdges", "JXSmallSharpenEdgesAndChromaBlur", nullptr,
};
const char* const kCategories25[] = {
    "JXCategoryBlur", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", "JXCategoryDuzidePrivate",
    nullptr,
};
const char* const kNames25[] = {
    "JXCheapBlur", "JXCheatBlur", "JXGaussianPyramid", "JXBilateralFilter", "JXMorphology",
    "JXWindowedSincConvolution", "JXLocalContrast", "JXCheapMorphology", "JXPseudoMedian", "JXKuwaharaNagaoFilter",
    "JXSymmetricNearestNeighbor", "JXDiffusion", "JXGaussianChromaBlurMinimum", "JXFlat3X3ChromaBlur",
    "JXSmallCircularChromaBlur", "JXFlat5X5ChromaBlur", "JXSmallChromaMorphologyMinimum", "JXSmallGaussianBlur",
    "JXAxialBlur", "JXAxialMotionBlur", nullptr,
};
// The last list; a new group also needs a row in kGroups below, or its names never reach the
// registry.
const char* const kCategories26[] = {
    "JXCategoryGenerator", "JXCategoryVideo", "JXCategoryStillImage", "JXCategoryBuiltIn", "JXCategoryDuzidePrivate",
    nullptr,
};
const char* const kNames26[] = {
    "JXColorWheelGenerator", "JXSumOf8Conics", "JXRectangleGenerator", "JXCircleGenerator", "JXMenuBarGenerator",
    "JXMenuDuzideGenerator", "JXMenuGenerator", nullptr,
};

// Each row pairs a category list with the names that receive it, so both numbers in a row must
// agree: a mismatch compiles and files the names under the wrong categories. The rows hold 126
// public and 79 private names, 205 in all. Their order matters only if a name appears twice, when
// the later row wins.
const JXFilterBuiltInGroup kGroups[] = {
    {kCategories1, kNames1},
    {kCategories2, kNames2},
    {kCategories3, kNames3},
    {kCategories4, kNames4},
    {kCategories5, kNames5},
    {kCategories6, kNames6},
    {kCategories7, kNames7},
    {kCategories8, kNames8},
    {kCategories9, kNames9},
    {kCategories10, kNames10},
    {kCategories11, kNames11},
    {kCategories12, kNames12},
    {kCategories13, kNames13},
    {kCategories14, kNames14},
    {kCategories15, kNames15},
    {kCategories16, kNames16},
    {kCategories17, kNames17},
    {kCategories18, kNames18},
    {kCategories19, kNames19},
    {kCategories20, kNames20},
    {kCategories21, kNames21},
    {kCategories22, kNames22},
    {kCategories23, kNames23},
    {kCategories24, kNames24},
    {kCategories25, kNames25},
    {kCategories26, kNames26},
};

}  // namespace

// The count comes from the array's size, so adding a row needs no other change. The count pointer
// must not be null.
const JXFilterBuiltInGroup* JXFilterBuiltInGroups(size_t* count) {
  *count = sizeof kGroups / sizeof kGroups[0];
  // The table has static storage: the pointer stays valid for the life of the process and the
  // caller must not free it.
  return kGroups;
}
