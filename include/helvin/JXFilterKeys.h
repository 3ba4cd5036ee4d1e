/*
 * Supplies the shared vocabulary with which filters describe their parameters and callers address
 * them. The attribute keys label the entries of a description, the type, set and category strings
 * are values found in such entries, and the input and output keys name the parameters themselves.
 * All of them are plain character arrays, so the compiler cannot tell a key from a value or one
 * group from another; picking from the right group is up to the caller. Since sizeof does not work
 * on these unsized declarations, take a length with strlen.
 */
#ifndef HELVIN_JXFILTERKEYS_H
#define HELVIN_JXFILTERKEYS_H

/* Keys of filter attribute dictionaries, attribute types, user-interface
   sets, standard input and output keys, apply options and filter
   categories. kJXAttributeClass, kJXAttributeName and kJXApplyOptionFormat
   are in JXFilterAttributes.h. */

#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* From here down to the categories, each text is the constant's name without the leading k.
   Renaming a constant and changing its text are separate matters: stored descriptions depend on
   the text, linked clients on the name. */
HELVIN_EXPORT extern const char kJXAttributeFilterName[]; /* "JXAttributeFilterName" */
/* Belongs to the filter as a whole; the similar kJXAttributeDisplayName below has a text of its
   own, so the two can stand in one dictionary without clashing. */
HELVIN_EXPORT extern const char kJXAttributeFilterDisplayName[]; /* "JXAttributeFilterDisplayName" */
HELVIN_EXPORT extern const char kJXAttributeDescription[]; /* "JXAttributeDescription" */
HELVIN_EXPORT extern const char kJXAttributeReferenceDocumentation[]; /* "JXAttributeReferenceDocumentation" */
/* Differs from the next key only in its ending, "Categories" against "Category". They are two
   separate entries, and a lookup with the wrong one compiles and simply finds other data or none. */
HELVIN_EXPORT extern const char kJXAttributeFilterCategories[]; /* "JXAttributeFilterCategories" */
HELVIN_EXPORT extern const char kJXAttributeFilterCategory[]; /* "JXAttributeFilterCategory" */
HELVIN_EXPORT extern const char kJXAttributeType[]; /* "JXAttributeType" */
HELVIN_EXPORT extern const char kJXAttributeMin[]; /* "JXAttributeMin" */
HELVIN_EXPORT extern const char kJXAttributeMax[]; /* "JXAttributeMax" */
/* The slider bounds have keys apart from JXAttributeMin and JXAttributeMax, so a description can
   carry a range for the control that differs from the range of the value. */
HELVIN_EXPORT extern const char kJXAttributeSliderMin[]; /* "JXAttributeSliderMin" */
HELVIN_EXPORT extern const char kJXAttributeSliderMax[]; /* "JXAttributeSliderMax" */
HELVIN_EXPORT extern const char kJXAttributeDefault[]; /* "JXAttributeDefault" */
HELVIN_EXPORT extern const char kJXAttributeIdentity[]; /* "JXAttributeIdentity" */
HELVIN_EXPORT extern const char kJXAttributeDisplayName[]; /* "JXAttributeDisplayName" */
/* The one key of this group whose text lacks the "JXAttribute" prefix, so code that picks out
   attribute keys by that prefix passes over it. */
HELVIN_EXPORT extern const char kJXUIParameterSet[]; /* "JXUIParameterSet" */
/* The type values begin with the full text of their own key, "JXAttributeType". A prefix test
   therefore cannot separate the key from its values; compare whole strings. */
HELVIN_EXPORT extern const char kJXAttributeTypeTime[]; /* "JXAttributeTypeTime" */
HELVIN_EXPORT extern const char kJXAttributeTypeScalar[]; /* "JXAttributeTypeScalar" */
HELVIN_EXPORT extern const char kJXAttributeTypeDistance[]; /* "JXAttributeTypeDistance" */
HELVIN_EXPORT extern const char kJXAttributeTypeAngle[]; /* "JXAttributeTypeAngle" */
HELVIN_EXPORT extern const char kJXAttributeTypeBoolean[]; /* "JXAttributeTypeBoolean" */
HELVIN_EXPORT extern const char kJXAttributeTypeInteger[]; /* "JXAttributeTypeInteger" */
HELVIN_EXPORT extern const char kJXAttributeTypeCount[]; /* "JXAttributeTypeCount" */
/* This text is also the start of "JXAttributeTypePosition3". A comparison cut off after its 23
   characters would take the one for the other. */
HELVIN_EXPORT extern const char kJXAttributeTypePosition[]; /* "JXAttributeTypePosition" */
HELVIN_EXPORT extern const char kJXAttributeTypeOffset[]; /* "JXAttributeTypeOffset" */
HELVIN_EXPORT extern const char kJXAttributeTypePosition3[]; /* "JXAttributeTypePosition3" */
HELVIN_EXPORT extern const char kJXAttributeTypeRectangle[]; /* "JXAttributeTypeRectangle" */
HELVIN_EXPORT extern const char kJXAttributeTypeOpaqueColor[]; /* "JXAttributeTypeOpaqueColor" */
HELVIN_EXPORT extern const char kJXAttributeTypeGradient[]; /* "JXAttributeTypeGradient" */
HELVIN_EXPORT extern const char kJXUISetBasic[]; /* "JXUISetBasic" */
HELVIN_EXPORT extern const char kJXUISetIntermediate[]; /* "JXUISetIntermediate" */
HELVIN_EXPORT extern const char kJXUISetAdvanced[]; /* "JXUISetAdvanced" */
HELVIN_EXPORT extern const char kJXUISetDevelopment[]; /* "JXUISetDevelopment" */
HELVIN_EXPORT extern const char kJXCategoryDistortionEffect[]; /* "JXCategoryDistortionEffect" */
HELVIN_EXPORT extern const char kJXCategoryGeometryAdjustment[]; /* "JXCategoryGeometryAdjustment" */
HELVIN_EXPORT extern const char kJXCategoryCompositeOperation[]; /* "JXCategoryCompositeOperation" */
HELVIN_EXPORT extern const char kJXCategoryHalftoneEffect[]; /* "JXCategoryHalftoneEffect" */
HELVIN_EXPORT extern const char kJXCategoryColorAdjustment[]; /* "JXCategoryColorAdjustment" */
HELVIN_EXPORT extern const char kJXCategoryColorEffect[]; /* "JXCategoryColorEffect" */
HELVIN_EXPORT extern const char kJXCategoryTransition[]; /* "JXCategoryTransition" */
HELVIN_EXPORT extern const char kJXCategoryTileEffect[]; /* "JXCategoryTileEffect" */
HELVIN_EXPORT extern const char kJXCategoryGenerator[]; /* "JXCategoryGenerator" */
HELVIN_EXPORT extern const char kJXCategoryReduction[]; /* "JXCategoryReduction" */
HELVIN_EXPORT extern const char kJXCategoryGradient[]; /* "JXCategoryGradient" */
HELVIN_EXPORT extern const char kJXCategoryStylize[]; /* "JXCategoryStylize" */
HELVIN_EXPORT extern const char kJXCategorySharpen[]; /* "JXCategorySharpen" */
HELVIN_EXPORT extern const char kJXCategoryBlur[]; /* "JXCategoryBlur" */
HELVIN_EXPORT extern const char kJXCategoryVideo[]; /* "JXCategoryVideo" */
HELVIN_EXPORT extern const char kJXCategoryStillImage[]; /* "JXCategoryStillImage" */
HELVIN_EXPORT extern const char kJXCategoryInterlaced[]; /* "JXCategoryInterlaced" */
HELVIN_EXPORT extern const char kJXCategoryNonSquarePixels[]; /* "JXCategoryNonSquarePixels" */
HELVIN_EXPORT extern const char kJXCategoryHighDynamicRange[]; /* "JXCategoryHighDynamicRange" */
HELVIN_EXPORT extern const char kJXCategoryBuiltIn[]; /* "JXCategoryBuiltIn" */
HELVIN_EXPORT extern const char kJXCategoryDuzidePrivate[]; /* "JXCategoryDuzidePrivate" */
HELVIN_EXPORT extern const char kJXCategoryFilterGenerator[]; /* "JXCategoryFilterGenerator" */
/* The pattern of the texts changes here: kJX and the closing Key are dropped and the first letter
   is small, so kJXInputRadiusKey stands for "inputRadius". Three input keys further down depart
   from it, so use the constants instead of deriving a text from a name. */
HELVIN_EXPORT extern const char kJXOutputImageKey[]; /* "outputImage" */
HELVIN_EXPORT extern const char kJXInputImageKey[]; /* "inputImage" */
HELVIN_EXPORT extern const char kJXInputBackgroundImageKey[]; /* "inputBackgroundImage" */
HELVIN_EXPORT extern const char kJXInputTimeKey[]; /* "inputTime" */
HELVIN_EXPORT extern const char kJXInputTransformKey[]; /* "inputTransform" */
HELVIN_EXPORT extern const char kJXInputScaleKey[]; /* "inputScale" */
HELVIN_EXPORT extern const char kJXInputAspectRatioKey[]; /* "inputAspectRatio" */
HELVIN_EXPORT extern const char kJXInputCenterKey[]; /* "inputCenter" */
HELVIN_EXPORT extern const char kJXInputRadiusKey[]; /* "inputRadius" */
HELVIN_EXPORT extern const char kJXInputAngleKey[]; /* "inputAngle" */
HELVIN_EXPORT extern const char kJXInputRefractionKey[]; /* "inputRefraction" */
HELVIN_EXPORT extern const char kJXInputWidthKey[]; /* "inputWidth" */
HELVIN_EXPORT extern const char kJXInputSharpnessKey[]; /* "inputSharpness" */
HELVIN_EXPORT extern const char kJXInputIntensityKey[]; /* "inputIntensity" */
HELVIN_EXPORT extern const char kJXInputEVKey[]; /* "inputEV" */
HELVIN_EXPORT extern const char kJXInputSaturationKey[]; /* "inputSaturation" */
HELVIN_EXPORT extern const char kJXInputColorKey[]; /* "inputColor" */
HELVIN_EXPORT extern const char kJXInputBrightnessKey[]; /* "inputBrightness" */
HELVIN_EXPORT extern const char kJXInputContrastKey[]; /* "inputContrast" */
HELVIN_EXPORT extern const char kJXInputGradientImageKey[]; /* "inputGradientImage" */
HELVIN_EXPORT extern const char kJXInputMaskImageKey[]; /* "inputMaskImage" */
HELVIN_EXPORT extern const char kJXInputShadingImageKey[]; /* "inputShadingImage" */
HELVIN_EXPORT extern const char kJXInputTargetImageKey[]; /* "inputTargetImage" */
HELVIN_EXPORT extern const char kJXInputExtentKey[]; /* "inputExtent" */
/* Departs from the pattern: "Allow" is missing from the text. */
HELVIN_EXPORT extern const char kJXInputAllowDraftModeKey[]; /* "inputDraftMode" */
HELVIN_EXPORT extern const char kJXInputBiasKey[]; /* "inputBias" */
HELVIN_EXPORT extern const char kJXInputBoostKey[]; /* "inputBoost" */
HELVIN_EXPORT extern const char kJXInputBoostShadowAmountKey[]; /* "inputBoostShadowAmount" */
HELVIN_EXPORT extern const char kJXInputDecoderVersionKey[]; /* "inputDecoderVersion" */
/* Departs from the pattern: "Chromatic" is missing from the text. */
HELVIN_EXPORT extern const char kJXInputEnableChromaticNoiseTrackingKey[]; /* "inputEnableNoiseTracking" */
HELVIN_EXPORT extern const char kJXInputEnableSharpeningKey[]; /* "inputEnableSharpening" */
/* Departs from the pattern: the text drops "Image", while the next key keeps it in
   "inputImageOrientation". */
HELVIN_EXPORT extern const char kJXInputIgnoreImageOrientationKey[]; /* "inputIgnoreOrientation" */
HELVIN_EXPORT extern const char kJXInputImageOrientationKey[]; /* "inputImageOrientation" */
HELVIN_EXPORT extern const char kJXInputNeutralChromaticityXKey[]; /* "inputNeutralChromaticityX" */
HELVIN_EXPORT extern const char kJXInputNeutralChromaticityYKey[]; /* "inputNeutralChromaticityY" */
HELVIN_EXPORT extern const char kJXInputNeutralLocationKey[]; /* "inputNeutralLocation" */
HELVIN_EXPORT extern const char kJXInputNeutralTemperatureKey[]; /* "inputNeutralTemperature" */
HELVIN_EXPORT extern const char kJXInputNeutralTintKey[]; /* "inputNeutralTint" */
HELVIN_EXPORT extern const char kJXInputNoiseReductionAmountKey[]; /* "inputNoiseReductionAmount" */
HELVIN_EXPORT extern const char kJXInputScaleFactorKey[]; /* "inputScaleFactor" */
HELVIN_EXPORT extern const char kJXOutputNativeSizeKey[]; /* "outputNativeSize" */
HELVIN_EXPORT extern const char kJXSupportedDecoderVersionsKey[]; /* "supportedDecoderVersions" */
HELVIN_EXPORT extern const char kJXActiveKeys[]; /* "activeKeys" */
/* The apply options have short texts without a prefix. "color_space" is also the text of an image
   option and of a sampler option, so the text alone does not tell which set of options an entry
   belongs to. */
HELVIN_EXPORT extern const char kJXApplyOptionDefinition[]; /* "definition" */
HELVIN_EXPORT extern const char kJXApplyOptionExtent[]; /* "extent" */
HELVIN_EXPORT extern const char kJXApplyOptionColorSpace[]; /* "color_space" */
HELVIN_EXPORT extern const char kJXApplyOptionOpaqueShape[]; /* "opaque_shape" */
HELVIN_EXPORT extern const char kJXApplyOptionUserInfo[]; /* "user_info" */
/* Names a notification and is no dictionary key; its text again follows the first pattern, the
   name without the k. */
HELVIN_EXPORT extern const char kJXFilterAddedNotification[]; /* "JXFilterAddedNotification" */

#ifdef __cplusplus
}
#endif

#endif
