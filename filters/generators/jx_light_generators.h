// The light generators: a lens halo of three rings, a star with a cross of
// light, and a sun with beams; the halo's and the beams' striations are
// read from the shared noise image about an offset that circles as
// inputTime runs from 0 to 1.
#pragma once

#include "filters/generators/jx_shape_generators.h"

HV_GENERATOR_CLASS_BEGIN(JXLenticularHaloGenerator)
  Ref<JXVector> inputCenter;
  Ref<JXColor> inputColor;
  Ref<MRNumber> inputHaloRadius;
  Ref<MRNumber> inputHaloWidth;
  Ref<MRNumber> inputHaloOverlap;
  Ref<MRNumber> inputStriationStrength;
  Ref<MRNumber> inputStriationContrast;
  Ref<MRNumber> inputTime;
  Ref<MRDictionary> customAttributes() const override;
  // The part of the noise image the kernel reads: (77, 77, 102, 102).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect);
};

HV_GENERATOR_CLASS_BEGIN(JXStarShineGenerator)
  Ref<JXVector> inputCenter;
  Ref<JXColor> inputColor;
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputCrossScale;
  Ref<MRNumber> inputCrossAngle;
  Ref<MRNumber> inputCrossOpacity;
  Ref<MRNumber> inputCrossWidth;
  Ref<MRNumber> inputEpsilon;
  Ref<MRDictionary> customAttributes() const override;
};

HV_GENERATOR_CLASS_BEGIN(JXSunbeamsGenerator)
  Ref<JXVector> inputCenter;
  Ref<JXColor> inputColor;
  Ref<MRNumber> inputSunRadius;
  Ref<MRNumber> inputMaxStriationRadius;
  Ref<MRNumber> inputStriationStrength;
  Ref<MRNumber> inputStriationContrast;
  Ref<MRNumber> inputTime;
  Ref<MRDictionary> customAttributes() const override;
  DXRect regionOf(int32_t samplerIndex, DXRect destRect);
};

// The noise offset for a time: (128 + 30·cos a, 128 + 30·sin a), a = 2πt.
DXPoint JXLightNoiseOffset(float time);
