// JXEdgeWork: line art like a woodcut. An edge pass marks where the image
// is darker than its blur of inputRadius; three contrast passes, each over
// a blurred copy of the previous result, thicken and harden the lines.
#pragma once

#include "filters/filter_class.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXEdgeWork)
  Ref<MRNumber> inputRadius;
  Ref<MRDictionary> customAttributes() const override;
};
