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
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"

#define HV_BLEND_MODE_FILTER(NAME)               \
  class HELVIN_EXPORT NAME : public JXFilter {   \
    MR_DECLARE_CLASS(NAME, JXFilter)             \
                                                 \
   public:                                       \
    NAME() = default;                            \
    Ref<JXImage> inputImage;                     \
    Ref<JXImage> inputBackgroundImage;           \
                                                 \
    MRObject* outputImage();                     \
  };

// The modes of the published compositing standards.
HV_BLEND_MODE_FILTER(JXMultiplyBlendMode)
HV_BLEND_MODE_FILTER(JXScreenBlendMode)
HV_BLEND_MODE_FILTER(JXOverlayBlendMode)
HV_BLEND_MODE_FILTER(JXDarkenBlendMode)
HV_BLEND_MODE_FILTER(JXLightenBlendMode)
HV_BLEND_MODE_FILTER(JXColorDodgeBlendMode)
HV_BLEND_MODE_FILTER(JXColorBurnBlendMode)
HV_BLEND_MODE_FILTER(JXHardLightBlendMode)
HV_BLEND_MODE_FILTER(JXSoftLightBlendMode)
HV_BLEND_MODE_FILTER(JXDifferenceBlendMode)
HV_BLEND_MODE_FILTER(JXExclusionBlendMode)
HV_BLEND_MODE_FILTER(JXHueBlendMode)
HV_BLEND_MODE_FILTER(JXSaturationBlendMode)
HV_BLEND_MODE_FILTER(JXColorBlendMode)
HV_BLEND_MODE_FILTER(JXLuminosityBlendMode)
// The private modes (formulas beside their kernels).
HV_BLEND_MODE_FILTER(JXAddBlendMode)
HV_BLEND_MODE_FILTER(JXAlphaAddBlendMode)
HV_BLEND_MODE_FILTER(JXBehindBlendMode)
HV_BLEND_MODE_FILTER(JXHardMixBlendMode)
HV_BLEND_MODE_FILTER(JXLinearBurnBlendMode)
HV_BLEND_MODE_FILTER(JXLinearDodgeBlendMode)
HV_BLEND_MODE_FILTER(JXLinearLightBlendMode)
HV_BLEND_MODE_FILTER(JXLuminescentPremultiplyBlendMode)
HV_BLEND_MODE_FILTER(JXPinLightBlendMode)
HV_BLEND_MODE_FILTER(JXSilhouetteAlphaBlendMode)
HV_BLEND_MODE_FILTER(JXSilhouetteLumaBlendMode)
HV_BLEND_MODE_FILTER(JXStencilAlphaBlendMode)
HV_BLEND_MODE_FILTER(JXStencilLumaBlendMode)
HV_BLEND_MODE_FILTER(JXSubtractBlendMode)
HV_BLEND_MODE_FILTER(JXVividLightBlendMode)

#undef HV_BLEND_MODE_FILTER
