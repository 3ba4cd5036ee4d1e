// The tone filters: JXHDRToneMapping compresses values above a knee;
// JXCorrectHighlights pulls highlights down against a blurred copy of the
// image; JXHighlightShadow lifts shadows and lowers highlights separately
// in YIQ, against two blurred copies of the luminance.
#pragma once

#include "filters/filter_class.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXHDRToneMapping)
  Ref<MRNumber> inputKneeLow;
  Ref<MRNumber> inputKneeHigh;
  Ref<MRDictionary> customAttributes() const override;
};

HV_FILTER_CLASS_BEGIN(JXCorrectHighlights)
  Ref<MRNumber> inputTonalWidth;
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputSaturation;
  Ref<MRDictionary> customAttributes() const override;
};

HV_FILTER_CLASS_BEGIN(JXHighlightShadow)
  Ref<MRNumber> inputShadowAmount;
  Ref<MRNumber> inputShadowTonalWidth;
  Ref<MRNumber> inputShadowRadius;
  Ref<MRNumber> inputHighlightAmount;
  Ref<MRNumber> inputHighlightTonalWidth;
  Ref<MRNumber> inputHighlightRadius;
  Ref<MRNumber> inputColorCorrection;
  Ref<MRNumber> inputMidtoneContrast;
  Ref<MRNumber> inputBlackClip;
  Ref<MRNumber> inputWhiteClip;
  Ref<MRDictionary> customAttributes() const override;
};
