// JXSpotLight: the image lit by a spot light at inputLightPosition (3D,
// the image in the plane z = 0) aimed at inputLightPointsAt, in inputColor
// times inputBrightness, its cone narrowing as inputConcentration falls.
#pragma once

#include "filters/filter_class.h"
#include "image/api/jx_color.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXSpotLight)
  Ref<JXVector> inputLightPosition;
  Ref<JXVector> inputLightPointsAt;
  Ref<MRNumber> inputBrightness;
  Ref<MRNumber> inputConcentration;
  Ref<JXColor> inputColor;
  Ref<MRDictionary> customAttributes() const override;
};
