// The blend modes: thirty two-image filters that mix a foreground
// (inputImage) into a background (inputBackgroundImage). Twenty-six apply
// one kernel named after the mode to the foreground and the background;
// the hue, saturation, colour and luminosity modes convert both images to
// a hue-saturation-lightness form, mix the two forms and convert back with
// the unconverted images (four applications). Every result is defined
// where either image is. The thirty differ only in their kernel, so they
// share this file pair.
#pragma once

#include "helvin/HelvinExport.h"
#include "filters/filter_class.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"

// The modes of the published compositing standards.
HV_TWO_IMAGE_FILTER(JXMultiplyBlendMode)
HV_TWO_IMAGE_FILTER(JXScreenBlendMode)
HV_TWO_IMAGE_FILTER(JXOverlayBlendMode)
HV_TWO_IMAGE_FILTER(JXDarkenBlendMode)
HV_TWO_IMAGE_FILTER(JXLightenBlendMode)
HV_TWO_IMAGE_FILTER(JXColorDodgeBlendMode)
HV_TWO_IMAGE_FILTER(JXColorBurnBlendMode)
HV_TWO_IMAGE_FILTER(JXHardLightBlendMode)
HV_TWO_IMAGE_FILTER(JXSoftLightBlendMode)
HV_TWO_IMAGE_FILTER(JXDifferenceBlendMode)
HV_TWO_IMAGE_FILTER(JXExclusionBlendMode)
HV_TWO_IMAGE_FILTER(JXHueBlendMode)
HV_TWO_IMAGE_FILTER(JXSaturationBlendMode)
HV_TWO_IMAGE_FILTER(JXColorBlendMode)
HV_TWO_IMAGE_FILTER(JXLuminosityBlendMode)
// The private modes (formulas beside their kernels).
HV_TWO_IMAGE_FILTER(JXAddBlendMode)
HV_TWO_IMAGE_FILTER(JXAlphaAddBlendMode)
HV_TWO_IMAGE_FILTER(JXBehindBlendMode)
HV_TWO_IMAGE_FILTER(JXHardMixBlendMode)
HV_TWO_IMAGE_FILTER(JXLinearBurnBlendMode)
HV_TWO_IMAGE_FILTER(JXLinearDodgeBlendMode)
HV_TWO_IMAGE_FILTER(JXLinearLightBlendMode)
HV_TWO_IMAGE_FILTER(JXLuminescentPremultiplyBlendMode)
HV_TWO_IMAGE_FILTER(JXPinLightBlendMode)
HV_TWO_IMAGE_FILTER(JXSilhouetteAlphaBlendMode)
HV_TWO_IMAGE_FILTER(JXSilhouetteLumaBlendMode)
HV_TWO_IMAGE_FILTER(JXStencilAlphaBlendMode)
HV_TWO_IMAGE_FILTER(JXStencilLumaBlendMode)
HV_TWO_IMAGE_FILTER(JXSubtractBlendMode)
HV_TWO_IMAGE_FILTER(JXVividLightBlendMode)

