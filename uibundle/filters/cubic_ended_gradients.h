// Two-colour axial gradients whose blend factor follows a polynomial per
// channel: one cubic with given end slopes, or a straight middle piece
// joined smoothly to cubic start and end pieces. An unset inputGamma is 1
// (no shaping).
#pragma once

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

class JXCubicGradientGenerator : public JXFilter {
  MR_DECLARE_CLASS(JXCubicGradientGenerator, JXFilter)

 public:
  JXCubicGradientGenerator() = default;
  Ref<JXVector> inputPoint0, inputPoint1;
  Ref<JXColor> inputColor0, inputColor1;
  Ref<MRNumber> inputRedSlope0, inputRedSlope1, inputGreenSlope0, inputGreenSlope1;
  Ref<MRNumber> inputBlueSlope0, inputBlueSlope1, inputAlphaSlope0, inputAlphaSlope1;
  Ref<MRNumber> inputGamma;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};

#define HV_CUBIC_ENDS_CHANNEL(C)                                                   \
  Ref<MRNumber> input##C##Slope0, input##C##Slope1, input##C##Break0, input##C##Break1; \
  Ref<MRNumber> input##C##LinearSlope, input##C##LinearBias;

class JXLinearGradientWithCubicEndsGenerator : public JXFilter {
  MR_DECLARE_CLASS(JXLinearGradientWithCubicEndsGenerator, JXFilter)

 public:
  JXLinearGradientWithCubicEndsGenerator() = default;
  Ref<JXVector> inputPoint0, inputPoint1;
  Ref<JXColor> inputColor0, inputColor1;
  HV_CUBIC_ENDS_CHANNEL(Red)
  HV_CUBIC_ENDS_CHANNEL(Green)
  HV_CUBIC_ENDS_CHANNEL(Blue)
  HV_CUBIC_ENDS_CHANNEL(Alpha)
  Ref<MRNumber> inputGamma;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
#undef HV_CUBIC_ENDS_CHANNEL
