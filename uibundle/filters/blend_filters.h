// The blend and adjustment generator filters: three blends that lay an
// image over a background with an opacity (gel, darker, burn) and a
// brightness and contrast adjustment.
#pragma once

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/number.h"

// The blends work on premultiplied colour: with B(cb, cs) the rule on the
// unpremultiplied colours, the combination is
// (1 − αb)·Cs + (1 − αs)·Cb + αs·αb·B(cb, cs), alpha αs + αb − αs·αb, and
// the result is the background mixed towards it by the opacity.
#define HV_BLEND_FILTER(NAME)                     \
  class NAME : public JXFilter {                  \
    MR_DECLARE_CLASS(NAME, JXFilter)              \
                                                  \
   public:                                        \
    NAME() = default;                             \
    Ref<JXImage> inputImage;                      \
    Ref<JXImage> inputBackgroundImage;            \
    Ref<MRNumber> inputOpacity;                   \
                                                  \
    MRObject* outputImage();                      \
    Ref<MRDictionary> customAttributes() const override; \
  };

// Gel: B = cs·(cb + cs·(1 − cb)), a tint that darkens like a gel over a
// dark background and shows the image's own colour over a light one.
HV_BLEND_FILTER(JXGelBlendMode)
// Darker: B = min(cb, cs).
HV_BLEND_FILTER(JXDarkerBlendMode)
// Burn: B = 1 − (1 − cb)/cs, held to 0 … 1 (1 where cb is 1, 0 where cs
// is 0 and cb is not).
HV_BLEND_FILTER(JXBurnBlendMode)
#undef HV_BLEND_FILTER

// v·k + o on each unpremultiplied colour value, with k = 4^contrast and
// o = brightness + (1 − k)·0.5; it applies its kernel even at k = 1, o = 0.
class JXAdjustBrightnessContrast : public JXFilter {
  MR_DECLARE_CLASS(JXAdjustBrightnessContrast, JXFilter)

 public:
  JXAdjustBrightnessContrast() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputBrightness;
  Ref<MRNumber> inputContrast;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
