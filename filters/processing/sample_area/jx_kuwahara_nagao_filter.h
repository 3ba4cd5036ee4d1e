// JXKuwaharaNagaoFilter: edge-preserving smoothing. Around each pixel four
// m x m windows, one towards each diagonal (m = floor((radius + 1) / 2 +
// 0.5)); the output is the mean of the window whose colour variances sum
// smallest (ties to the first window). Means from JXBoxBlur, variances
// from JXVarianceConvolution, both made by name.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXKuwaharaNagaoFilter : public JXFilter {
  MR_DECLARE_CLASS(JXKuwaharaNagaoFilter, JXFilter)

 public:
  JXKuwaharaNagaoFilter() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputRadius;

  MRObject* outputImage();
  // The destination shifted by the offsets' smallest and grown by their
  // span, for both samplers; the user info is the four window offsets.
  DXRect kuwaharaNagaoROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
  Ref<MRDictionary> customAttributes() const override;
};
