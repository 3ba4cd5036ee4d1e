// Three transitions from inputImage (time 0) to inputTargetImage (time 1):
// a flash of light with noisy striations that grows from a centre until it
// fills inputExtent and fades to the target; a turning pattern of tilted,
// stretched shapes through which the target shows; and the source falling
// away in the order of a mask's values, casting a shadow on the target.
#pragma once

#include "filters/filter_class.h"
#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXFlashTransition)
  Ref<JXImage> inputTargetImage;
  Ref<JXVector> inputCenter;
  Ref<JXVector> inputExtent;
  Ref<JXColor> inputColor;
  Ref<MRNumber> inputTime;
  Ref<MRNumber> inputMaxStriationRadius;
  Ref<MRNumber> inputStriationStrength;
  Ref<MRNumber> inputStriationContrast;
  Ref<MRNumber> inputFadeThreshold;
  Ref<MRDictionary> customAttributes() const override;
};

HV_FILTER_CLASS_BEGIN(JXModTransition)
  Ref<JXImage> inputTargetImage;
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputTime;
  Ref<MRNumber> inputAngle;
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputCompression;
  Ref<MRDictionary> customAttributes() const override;
};

HV_FILTER_CLASS_BEGIN(JXDisintegrateWithMaskTransition)
  Ref<JXImage> inputTargetImage;
  Ref<JXImage> inputMaskImage;
  Ref<MRNumber> inputTime;
  Ref<MRNumber> inputShadowRadius;
  Ref<MRNumber> inputShadowDensity;
  Ref<JXVector> inputShadowOffset;
  Ref<MRDictionary> customAttributes() const override;
  // The images (samplers 0 and 1): the destination. The mask (sampler 2):
  // the destination with its width and height grown by 1, joined with the
  // destination moved back by the shadow offset (the user info).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
