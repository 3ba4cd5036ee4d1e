// JXHueAdjust: rotates the hue by an angle in radians.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXHueAdjust : public JXFilter {
  MR_DECLARE_CLASS(JXHueAdjust, JXFilter)

 public:
  JXHueAdjust() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputAngle;

  MRObject* outputImage();
};
