// JXWhitePointAdjust: multiplies each colour by a colour.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

// Both inputs are also registered by key under their member names, so an input added here needs
// its ivar in the class definition as well.
class HELVIN_EXPORT JXWhitePointAdjust : public JXFilter {
  MR_DECLARE_CLASS(JXWhitePointAdjust, JXFilter)

 public:
  JXWhitePointAdjust() = default;
  Ref<JXImage> inputImage;
  Ref<JXColor> inputColor;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
