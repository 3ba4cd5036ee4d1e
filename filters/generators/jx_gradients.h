// The gradients: two colours blended along a line (linear, with a
// compatibility version that exchanges the ends), between two circles
// (radial) or from a centre outward with a Gaussian fall-off.
#pragma once

#include "filters/generators/jx_shape_generators.h"

HV_GENERATOR_CLASS_BEGIN(JXLinearGradient)
  Ref<JXVector> inputPoint0;
  Ref<JXVector> inputPoint1;
  Ref<JXColor> inputColor0;
  Ref<JXColor> inputColor1;
  int32_t filterVersion = 1;
  Ref<MRDictionary> customAttributes() const override;
  // Above 1, and −1 (the newest), are version 1; other values are kept.
  bool initWithCompatibilityVersion(int32_t version) override;
  int32_t compatibilityVersion() const override { return filterVersion; }
  Ref<JXFilter> _provideFilterCopyWithZone() const override;
};

HV_GENERATOR_CLASS_BEGIN(JXRadialGradient)
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputRadius0;
  Ref<MRNumber> inputRadius1;
  Ref<JXColor> inputColor0;
  Ref<JXColor> inputColor1;
  Ref<MRDictionary> customAttributes() const override;
};

HV_GENERATOR_CLASS_BEGIN(JXGaussianGradient)
  Ref<JXVector> inputCenter;
  Ref<JXColor> inputColor0;
  Ref<JXColor> inputColor1;
  Ref<MRNumber> inputRadius;
  Ref<MRDictionary> customAttributes() const override;
};
