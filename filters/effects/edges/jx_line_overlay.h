// JXLineOverlay: the image as line art in three passes: noise reduction,
// Sobel edges scaled by inputEdgeIntensity, then black lines where the
// edges pass inputThreshold, hardened by inputContrast, and transparency
// elsewhere, so that what lies under the result shows through.
#pragma once

#include "filters/filter_class.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXLineOverlay)
  Ref<MRNumber> inputNRNoiseLevel;
  Ref<MRNumber> inputNRSharpness;
  Ref<MRNumber> inputEdgeIntensity;
  Ref<MRNumber> inputThreshold;
  Ref<MRNumber> inputContrast;
  Ref<MRDictionary> customAttributes() const override;
  // The destination grown by two pixels (the noise reduction's taps) and
  // by one (the edges' neighbourhood), for every sampler.
  DXRect noiseReduceROI(int32_t samplerIndex, DXRect destRect);
  DXRect sobelEdgesROI(int32_t samplerIndex, DXRect destRect);
};
