// JXHeightFieldFromMask: a rounded height field from a mask: the mask
// blurred and multiplied by itself at radii halving from inputRadius while
// they are at least 1, then given the mask's alpha.
#pragma once

#include "filters/filter_class.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXHeightFieldFromMask)
  Ref<MRNumber> inputRadius;
  Ref<MRDictionary> customAttributes() const override;
};
