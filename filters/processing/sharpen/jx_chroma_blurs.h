// The chroma blurs: filters that change the colour (chrominance) of an
// image over a small neighbourhood and keep its luminance: a one-pixel
// chroma morphology, a circular, a flat 3 × 3 and a flat 5 × 5 blur of the
// chroma, and a Gaussian chroma blur that mixes the input's luminance back
// in.
#pragma once

#include <cstdint>

#include "filters/filter_class.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

// Each pixel takes the least saturated chroma of its 3 × 3 neighbourhood.
HV_FILTER_CLASS_BEGIN(JXSmallChromaMorphologyMinimum)
  // The destination grown by 1.
  DXRect smallChromaMorphologyMinimumROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

// The chroma blurred by nine linear taps 1.29 pixels out, by inputAmount.
HV_FILTER_CLASS_BEGIN(JXSmallCircularChromaBlur)
  Ref<MRNumber> inputAmount;
  Ref<MRDictionary> customAttributes() const override;
  // The destination grown by 2: linear taps 1.29 pixels out read pixels
  // two away.
  DXRect cheapChromaBlurROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

// The chroma averaged over 3 × 3 pixels, by inputAmount.
HV_FILTER_CLASS_BEGIN(JXFlat3X3ChromaBlur)
  Ref<MRNumber> inputAmount;
  Ref<MRDictionary> customAttributes() const override;
  // The destination grown by 1.
  DXRect cheapChromaBlurROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

// The chroma averaged over 5 × 5 pixels (nine linear taps), by inputAmount.
HV_FILTER_CLASS_BEGIN(JXFlat5X5ChromaBlur)
  Ref<MRNumber> inputAmount;
  Ref<MRDictionary> customAttributes() const override;
  // The destination grown by 2.
  DXRect cheapChromaBlurROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

// The chroma of the Gaussian blur of inputRadius with the input's
// luminance.
HV_FILTER_CLASS_BEGIN(JXGaussianChromaBlurMinimum)
  Ref<MRNumber> inputRadius;
  Ref<MRDictionary> customAttributes() const override;
};
