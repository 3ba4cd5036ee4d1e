// JXWhitePoint: stretches each colour component so that the black point's
// maps to 0 and the white point's to 1, blended with the unchanged colour
// by the intensity (0 leaves the image as it is, 1 is the full stretch).
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXWhitePoint : public JXFilter {
  MR_DECLARE_CLASS(JXWhitePoint, JXFilter)

 public:
  JXWhitePoint() = default;
  Ref<JXImage> inputImage;
  Ref<JXColor> inputBlackPoint;
  Ref<JXColor> inputWhitePoint;
  Ref<MRNumber> inputIntensity;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
