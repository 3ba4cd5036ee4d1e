// JXSpotColor: up to three colour ranges, each a centre colour with a
// closeness and a contrast, moved toward their replacement colours.
#pragma once

#include "filters/filter_class.h"
#include "image/api/jx_color.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXSpotColor)
  Ref<JXColor> inputCenterColor1;
  Ref<JXColor> inputReplacementColor1;
  Ref<MRNumber> inputCloseness1;
  Ref<MRNumber> inputContrast1;
  Ref<JXColor> inputCenterColor2;
  Ref<JXColor> inputReplacementColor2;
  Ref<MRNumber> inputCloseness2;
  Ref<MRNumber> inputContrast2;
  Ref<JXColor> inputCenterColor3;
  Ref<JXColor> inputReplacementColor3;
  Ref<MRNumber> inputCloseness3;
  Ref<MRNumber> inputContrast3;
  Ref<MRDictionary> customAttributes() const override;
};
