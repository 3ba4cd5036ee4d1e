// JXHeightFieldFromConstraints: a height field relaxed from
// inputInitialImage toward inputConstraintImage within the mask inputImage,
// by blur and mix steps at radii shrinking from inputBlurRadius by 0.312
// each step while they are at least 0.3. In a private registry group.
#pragma once

#include "filters/filter_class.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXHeightFieldFromConstraints)
  Ref<JXImage> inputInitialImage;
  Ref<JXImage> inputConstraintImage;
  Ref<MRNumber> inputBlurRadius;
  Ref<MRDictionary> customAttributes() const override;
};
