/*
 * Enters the built-in filter classes in the runtime by asking each listed class for its class
 * record, in one long run of calls. The run is made while this file's static objects are
 * constructed, through the constant at the end, and again whenever the function is called; a later
 * run meets records that exist already. Nothing is kept here but the returned number: the lasting
 * state is in the records. A new filter therefore needs three edits that belong together: its
 * header among the includes, its call in the run, and one more in the number.
 */
#include "filters/builtin_filters.h"

#include "filters/processing/blur/jx_box_blur.h"
#include "filters/processing/blur/jx_axial_blur.h"
#include "filters/processing/blur/jx_axial_motion_blur.h"
#include "filters/processing/blur/jx_cheap_blur.h"
#include "filters/processing/blur/jx_cheat_blur.h"
#include "filters/processing/blur/jx_motion_blur.h"
#include "filters/processing/blur/jx_zoom_blur.h"
#include "filters/effects/cells/jx_crystallize.h"
#include "filters/effects/cells/jx_hexagonal_pixellate.h"
#include "filters/effects/cells/jx_pixellate.h"
#include "filters/effects/cells/jx_pointillize.h"
#include "filters/effects/colour_light/jx_comic_effect.h"
#include "filters/effects/colour_light/jx_pixel_zoom.h"
#include "filters/effects/colour_light/jx_spot_color.h"
#include "filters/effects/colour_light/jx_spot_light.h"
#include "filters/effects/colour_light/jx_video_noise_filter.h"
#include "filters/effects/edges/jx_edge_work.h"
#include "filters/effects/edges/jx_edges.h"
#include "filters/effects/edges/jx_emboss.h"
#include "filters/effects/edges/jx_line_overlay.h"
#include "filters/effects/edges/jx_scharr_magnitude.h"
#include "filters/effects/glow/jx_glow.h"
#include "filters/effects/materials/jx_distance_field_from_mask.h"
#include "filters/effects/materials/jx_height_field_from_constraints.h"
#include "filters/effects/materials/jx_height_field_from_mask.h"
#include "filters/effects/materials/jx_refracted_material.h"
#include "filters/effects/materials/jx_shaded_material.h"
#include "filters/effects/jx_affine_tiles.h"
#include "filters/effects/jx_displace_with_noise.h"
#include "filters/effects/jx_halftones.h"
#include "filters/effects/jx_kaleidoscope.h"
#include "filters/effects/jx_lattice_tiles.h"
#include "filters/effects/jx_dissolve_sweep_transitions.h"
#include "filters/effects/jx_flash_mod_disintegrate_transitions.h"
#include "filters/effects/jx_page_curl_ripple_transitions.h"
#include "filters/effects/jx_displacement_distortions.h"
#include "filters/effects/jx_radial_distortions.h"
#include "filters/effects/jx_rotating_cube_transition.h"
#include "filters/effects/jx_refracting_lenses.h"
#include "filters/effects/jx_shaped_water_ripple.h"
#include "filters/effects/jx_swirl_distortions.h"
#include "filters/generators/jx_gradients.h"
#include "filters/generators/jx_light_generators.h"
#include "filters/generators/jx_menu_bar_filters.h"
#include "filters/generators/jx_shape_generators.h"
#include "filters/generators/jx_sum_of_8_conics.h"
#include "filters/processing/colour/jx_blend_modes.h"
#include "filters/processing/colour/jx_blend_with_mask.h"
#include "filters/processing/colour/jx_color_cube.h"
#include "filters/processing/colour/jx_color_effects.h"
#include "filters/processing/colour/jx_gamut_mapping.h"
#include "filters/processing/colour/jx_tone_filters.h"
#include "filters/processing/sharpen/jx_chroma_blurs.h"
#include "filters/processing/sharpen/jx_edge_sharpen_chroma_blur.h"
#include "filters/processing/sharpen/jx_pro_sharpen.h"
#include "filters/processing/sharpen/jx_sharpening.h"
#include "filters/processing/jx_affine_transform.h"
#include "filters/processing/jx_color_controls.h"
#include "filters/processing/jx_color_matrix.h"
#include "filters/processing/jx_compositing.h"
#include "filters/processing/jx_crop.h"
#include "filters/processing/jx_exposure_adjust.h"
#include "filters/processing/jx_gamma_adjust.h"
#include "filters/processing/jx_gaussian_blur.h"
#include "filters/processing/jx_hue_adjust.h"
#include "filters/processing/jx_lanczos_scale.h"
#include "filters/processing/jx_opacity.h"
#include "filters/processing/jx_quad_transform.h"
#include "filters/processing/jx_white_point.h"
#include "filters/processing/jx_white_point_adjust.h"
#include "filters/processing/raw/jx_raw_colour_steps.h"
#include "filters/processing/raw/jx_raw_filter.h"
#include "filters/processing/reduction/jx_area_average.h"
#include "filters/processing/reduction/jx_area_cummulative_histogram_alpha.h"
#include "filters/processing/reduction/jx_area_histogram.h"
#include "filters/processing/reduction/jx_area_maximum.h"
#include "filters/processing/reduction/jx_column_average.h"
#include "filters/processing/reduction/jx_histogram.h"
#include "filters/processing/reduction/jx_histogram_display.h"
#include "filters/processing/raw/jx_raw_gamut_mapping.h"
#include "filters/processing/raw/jx_ycbcr_reconstruction.h"
#include "filters/processing/sample_area/jx_bilateral_convolution.h"
#include "filters/processing/sample_area/jx_bilateral_filter.h"
#include "filters/processing/sample_area/jx_cheap_morphology.h"
#include "filters/processing/sample_area/jx_convolution.h"
#include "filters/processing/sample_area/jx_diffusion.h"
#include "filters/processing/sample_area/jx_disc_blur.h"
#include "filters/processing/sample_area/jx_kuwahara_nagao_filter.h"
#include "filters/processing/sample_area/jx_local_contrast.h"
#include "filters/processing/sample_area/jx_median_filter.h"
#include "filters/processing/sample_area/jx_morphology.h"
#include "filters/processing/sample_area/jx_morphology_edges.h"
#include "filters/processing/sample_area/jx_pseudo_median.h"
#include "filters/processing/sample_area/jx_sample_area_operation.h"
#include "filters/processing/sample_area/jx_symmetric_nearest_neighbor.h"
#include "filters/processing/sample_area/jx_variance_convolution.h"
#include "filters/processing/sample_area/jx_windowed_sinc_convolution.h"

// The order in which static objects of different source files are constructed is not fixed by the
// language. A static object elsewhere that looks up a filter by name while it is constructed may
// thus run before the constant below; calling this function first makes the records exist in time.
// The function returns an int, not void, because a value is needed to initialise a namespace-scope
// constant, and that initialisation is what makes the run happen without a caller.
int JXBuiltinFiltersDefine() {
  // The calls go through the class name, not an object, so no filter instance is made by these
  // lines themselves. The results are dropped: what counts is that the first call builds the
  // function-local record, which the language does once even when several threads arrive together.
  // Each call needs the complete class, so its header must be included; a forward declaration
  // would not compile.
  JXAddBlendMode::classRecord();
  JXAdditionCompositing::classRecord();
  JXAffineTransform::classRecord();
  JXAlphaAddBlendMode::classRecord();
  JXAxialBlur::classRecord();
  JXAxialMotionBlur::classRecord();
  JXBehindBlendMode::classRecord();
  JXBlendWithMask::classRecord();
  JXBoxBlur::classRecord();
  // This first run is only roughly alphabetical: the two blurs here stand before JXBumpDistortion,
  // and JXBilateralConvolution follows JXColorPosterize. Search for a name before adding its call.
  // A repeated call would build no further record, but anyone counting the calls to update the
  // returned number would count that class twice.
  JXCheapBlur::classRecord();
  JXCheatBlur::classRecord();
  JXBumpDistortion::classRecord();
  JXBumpDistortionLinear::classRecord();
  JXCircleSplashDistortion::classRecord();
  JXCircularWrap::classRecord();
  JXColorBlendMode::classRecord();
  JXColorBurnBlendMode::classRecord();
  JXColorControls::classRecord();
  JXColorCube::classRecord();
  JXColorDodgeBlendMode::classRecord();
  JXColorInvert::classRecord();
  JXColorMap::classRecord();
  JXColorMatrix::classRecord();
  JXColorMonochrome::classRecord();
  JXColorPosterize::classRecord();
  JXBilateralConvolution::classRecord();
  JXBilateralFilter::classRecord();
  JXCheapMorphology::classRecord();
  JXConvolution::classRecord();
  JXCrop::classRecord();
  JXDarkenBlendMode::classRecord();
  JXDesaturateGamutMapping::classRecord();
  JXDifferenceBlendMode::classRecord();
  JXDiffusion::classRecord();
  JXDiscBlur::classRecord();
  // Transitions have no heading of their own. They are scattered through the first run, from this
  // one to JXSwipeTransition near its end, so a check that a transition is listed has to read the
  // whole run.
  JXBarsSwipeTransition::classRecord();
  JXCopyMachineTransition::classRecord();
  JXDisintegrateWithMaskTransition::classRecord();
  JXDisplaceWithNoise::classRecord();
  JXDissolveTransition::classRecord();
  JXDisplacementDistortion::classRecord();
  JXExclusionBlendMode::classRecord();
  JXExposureAdjust::classRecord();
  JXFalseColor::classRecord();
  JXGammaAdjust::classRecord();
  JXFlashTransition::classRecord();
  JXGlassDistortion::classRecord();
  JXGlassLozenge::classRecord();
  JXGamutAlarm::classRecord();
  JXGamutClamp::classRecord();
  JXGamutRollOff::classRecord();
  JXGaussianBlur::classRecord();
  JXHardLightBlendMode::classRecord();
  JXHoleDistortion::classRecord();
  JXHardMixBlendMode::classRecord();
  JXHueAdjust::classRecord();
  JXHueBlendMode::classRecord();
  JXLanczosScaleTransform::classRecord();
  JXLightenBlendMode::classRecord();
  JXLinearBurnBlendMode::classRecord();
  JXLinearDodgeBlendMode::classRecord();
  JXLinearLightBlendMode::classRecord();
  JXLuminanceGamutMapping::classRecord();
  JXLuminescentPremultiplyBlendMode::classRecord();
  JXLuminosityBlendMode::classRecord();
  JXMaskToAlpha::classRecord();
  JXMaximumComponent::classRecord();
  JXMaximumCompositing::classRecord();
  JXMinimumComponent::classRecord();
  JXMinimumCompositing::classRecord();
  JXMixOver::classRecord();
  JXModTransition::classRecord();
  JXKuwaharaNagaoFilter::classRecord();
  JXLocalContrast::classRecord();
  JXMedianFilter::classRecord();
  // Related classes are listed one by one, here JXMorphology, then its gradient, Laplacian,
  // maximum and minimum. The includes are no checklist for this, as there are fewer than a hundred
  // of them for more than two hundred calls: including a header does not call classRecord for the
  // classes it declares.
  JXMorphology::classRecord();
  JXMorphologyGradient::classRecord();
  JXMorphologyLaplacian::classRecord();
  JXPseudoMedian::classRecord();
  JXMorphologyMax::classRecord();
  JXMorphologyMin::classRecord();
  JXMotionBlur::classRecord();
  JXMultiplyBlendMode::classRecord();
  JXMultiplyCompositing::classRecord();
  JXOpacity::classRecord();
  JXOverlayBlendMode::classRecord();
  JXPerspectiveTransform::classRecord();
  JXPageCurlTransition::classRecord();
  JXPinchDistortion::classRecord();
  JXPinLightBlendMode::classRecord();
  JXRAWFilterImpl::classRecord();
  JXRAWGamutMapping::classRecord();
  JXRAWTemperatureAdjust::classRecord();
  JXSampleAreaOperation::classRecord();
  JXRippleTransition::classRecord();
  JXRotatingCubeTransition::classRecord();
  JXSaturationBlendMode::classRecord();
  JXScreenBlendMode::classRecord();
  JXSepiaTone::classRecord();
  JXShapedWaterRipple::classRecord();
  JXSilhouetteAlphaBlendMode::classRecord();
  JXSilhouetteLumaBlendMode::classRecord();
  JXSoftLightBlendMode::classRecord();
  JXSourceAtopCompositing::classRecord();
  JXSourceInCompositing::classRecord();
  JXSourceOutCompositing::classRecord();
  JXSourceOverCompositing::classRecord();
  JXStencilAlphaBlendMode::classRecord();
  JXStencilLumaBlendMode::classRecord();
  JXSubtractBlendMode::classRecord();
  JXTorusLensDistortion::classRecord();
  JXSwipeTransition::classRecord();
  JXTwirlDistortion::classRecord();
  JXTagWithColorSpace::classRecord();
  JXVividLightBlendMode::classRecord();
  JXVortexDistortion::classRecord();
  JXWhitePoint::classRecord();
  JXWhitePointAdjust::classRecord();
  JXSymmetricNearestNeighbor::classRecord();
  JXVarianceConvolution::classRecord();
  JXWindowedSincConvolution::classRecord();
  JXZoomBlur::classRecord();
  // The last call of the run without a heading, which holds 123 calls. The groups that follow are
  // split by subject only; no call takes a value from an earlier one, and the headings have no
  // effect on what is recorded.
  JXYCbCrSubsampledReconstruction::classRecord();
  // Tiles.
  JXAffineClamp::classRecord();
  // The tile group holds 15 calls, from JXAffineClamp to JXKaleidoscope.
  JXAffineTile::classRecord();
  JXOpTile::classRecord();
  JXPerspectiveTile::classRecord();
  JXParallelogramTile::classRecord();
  JXFourfoldReflectedTile::classRecord();
  JXFourfoldTranslatedTile::classRecord();
  JXGlideReflectedTile::classRecord();
  JXFourfoldRotatedTile::classRecord();
  JXEightfoldReflectedTile::classRecord();
  JXTriangleTile::classRecord();
  JXSixfoldReflectedTile::classRecord();
  JXTwelvefoldReflectedTile::classRecord();
  JXSixfoldRotatedTile::classRecord();
  JXKaleidoscope::classRecord();
  // Halftones.
  JXCircularScreen::classRecord();
  // The halftone group holds 5 calls.
  JXCMYKHalftone::classRecord();
  JXDotScreen::classRecord();
  JXHatchedScreen::classRecord();
  JXLineScreen::classRecord();
  // Generators.
  JXCheckerboardGenerator::classRecord();
  // The generator group holds 18 calls, gradients and the menu classes included.
  JXCircleGenerator::classRecord();
  JXColorWheelGenerator::classRecord();
  JXConstantColorGenerator::classRecord();
  JXRandomGenerator::classRecord();
  JXRectangleGenerator::classRecord();
  JXStripesGenerator::classRecord();
  JXGaussianGradient::classRecord();
  JXLinearGradient::classRecord();
  JXRadialGradient::classRecord();
  JXLenticularHaloGenerator::classRecord();
  JXStarShineGenerator::classRecord();
  JXSunbeamsGenerator::classRecord();
  JXSumOf8Conics::classRecord();
  // A blend mode among the generators: it stands with the other menu classes, not with the blend
  // modes of the first run. Look here as well when going through the blend modes.
  JXMenuBarBlendMode::classRecord();
  JXMenuBarGenerator::classRecord();
  JXMenuDuzideGenerator::classRecord();
  JXMenuGenerator::classRecord();
  // Area reductions.
  JXAreaAverage::classRecord();
  // The area group holds 31 calls in two parts: 13 reductions and histograms up to JXRowAverage,
  // then 18 classes of other kinds.
  JXAreaCummulativeHistogramAlpha::classRecord();
  JXAreaHistogram::classRecord();
  JXAreaMaximum::classRecord();
  JXAreaMaximumAlpha::classRecord();
  JXAreaMinimum::classRecord();
  JXAreaMinimumAlpha::classRecord();
  JXAutoBlackPointWhitePoint::classRecord();
  JXColumnAverage::classRecord();
  JXHistogram::classRecord();
  JXHistogramDisplay::classRecord();
  JXPartialAreaHistogram::classRecord();
  JXRowAverage::classRecord();
  // From here to JXHighlightShadow the classes sharpen, reduce noise, blur chroma or adjust tone,
  // though they still stand under the heading for reductions. A new sharpening filter belongs with
  // these.
  JXUnsharpMask::classRecord();
  JXSharpenLuminance::classRecord();
  JXNoiseReduction::classRecord();
  JXRAWSharpen::classRecord();
  JXHomomorphicSharpen::classRecord();
  JXSmallChromaMorphologyMinimum::classRecord();
  JXSmallCircularChromaBlur::classRecord();
  JXFlat3X3ChromaBlur::classRecord();
  JXFlat5X5ChromaBlur::classRecord();
  JXGaussianChromaBlurMinimum::classRecord();
  JXSmallHighpassEdges::classRecord();
  JXSmallSharpenEdgesAndChromaBlur::classRecord();
  JXProSharpen::classRecord();
  JXProSharpenEdges::classRecord();
  JXProSharpeningEdgesDisplay::classRecord();
  JXHDRToneMapping::classRecord();
  JXCorrectHighlights::classRecord();
  JXHighlightShadow::classRecord();
  // Stylize effects.
  JXEdges::classRecord();
  // The last group holds 22 calls and takes in edges, glow, cells, materials and light effects.
  JXSobelEdges::classRecord();
  JXScharrMagnitude::classRecord();
  JXEdgeWork::classRecord();
  JXEmboss::classRecord();
  JXLineOverlay::classRecord();
  JXBloom::classRecord();
  JXGloom::classRecord();
  JXPixellate::classRecord();
  JXHexagonalPixellate::classRecord();
  JXPointillize::classRecord();
  JXCrystallize::classRecord();
  JXDistanceFieldFromMask::classRecord();
  JXHeightFieldFromConstraints::classRecord();
  JXHeightFieldFromMask::classRecord();
  JXShadedMaterial::classRecord();
  JXRefractedMaterial::classRecord();
  JXSpotColor::classRecord();
  JXComicEffect::classRecord();
  JXSpotLight::classRecord();
  JXPixelZoom::classRecord();
  JXVideoNoiseFilter::classRecord();
  // The number is written by hand, not tallied while the calls run, so it has to change with every
  // call added or removed. It is the sum of the groups: 123 without a heading, 15 tiles, 5
  // halftones, 18 generators, 31 under area reductions and 22 stylize effects, which makes 214.
  // The constant below stores it without reading it again; its initialiser still runs, since the
  // calls have side effects. In a static link that happens only if the linker takes in this object
  // file, which a reference to this function from linked code brings about.
  return 214;
}

namespace {

// Class records are function-local statics of the runtime, so defining them
// while the library's static objects are made is safe.
[[maybe_unused]] const int g_builtin_filters = JXBuiltinFiltersDefine();

}  // namespace
