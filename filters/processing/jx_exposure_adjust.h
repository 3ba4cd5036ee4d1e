// JXExposureAdjust: scales the colour of its image by 2 raised to the
// exposure value in stops (inputEV).
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXExposureAdjust : public JXFilter {
  MR_DECLARE_CLASS(JXExposureAdjust, JXFilter)

 public:
  JXExposureAdjust() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputEV;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
