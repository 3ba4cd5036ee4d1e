// Two transitions from inputImage (time 0) to inputTargetImage (time 1) lit
// by a shading image: the source curls up around a cylinder moving across
// inputExtent, showing its back side and the target beneath; a ripple
// expands from a centre, refracting and shading as it passes, and leaves
// the target behind it.
#pragma once

#include "filters/filter_class.h"
#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXPageCurlTransition)
  Ref<JXImage> inputTargetImage;
  Ref<JXImage> inputBacksideImage;
  Ref<JXImage> inputShadingImage;
  Ref<JXVector> inputExtent;
  Ref<MRNumber> inputTime;
  Ref<MRNumber> inputAngle;
  Ref<MRNumber> inputRadius;
  Ref<MRDictionary> customAttributes() const override;
  // The source and the back side (samplers 0 and 1): the destination; the
  // shading image (sampler 2): its whole extent, the user info's four
  // numbers, whatever the destination.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

HV_FILTER_CLASS_BEGIN(JXRippleTransition)
  Ref<JXImage> inputTargetImage;
  Ref<JXImage> inputShadingImage;
  Ref<JXVector> inputCenter;
  Ref<JXVector> inputExtent;
  Ref<MRNumber> inputTime;
  Ref<MRNumber> inputWidth;
  Ref<MRNumber> inputScale;
  Ref<MRDictionary> customAttributes() const override;
  // The images (samplers 0 and 1): the destination grown by |scale| (the
  // user info's first number) on every side; the shading image: its whole
  // extent (the next four numbers).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

