// JXGammaAdjust: raises each colour component to a power.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

// Holds the image and the power as references that start out nil; outputImage reads both anew on
// each call, and customAttributes describes inputPower alone.
class HELVIN_EXPORT JXGammaAdjust : public JXFilter {
  MR_DECLARE_CLASS(JXGammaAdjust, JXFilter)

 public:
  JXGammaAdjust() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputPower;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
