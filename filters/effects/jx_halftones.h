// The halftone screens: the input redrawn as a printing screen of rings,
// dots, crossed lines or parallel lines, and as four ink plates of dots
// laid over white.
#pragma once

#include "filters/filter_class.h"
#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXCircularScreen)
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputWidth;
  Ref<MRNumber> inputSharpness;
  Ref<MRDictionary> customAttributes() const override;
};

#define HV_SCREEN_CLASS_BEGIN(NAME) \
  HV_FILTER_CLASS_BEGIN(NAME)       \
  Ref<JXVector> inputCenter;        \
  Ref<MRNumber> inputAngle;         \
  Ref<MRNumber> inputWidth;         \
  Ref<MRNumber> inputSharpness;     \
  Ref<MRDictionary> customAttributes() const override;

HV_SCREEN_CLASS_BEGIN(JXDotScreen)
};
HV_SCREEN_CLASS_BEGIN(JXHatchedScreen)
};
// Version 0 hands the kernel 1/S for the sharpness, later ones 1/(1 - S).
HV_SCREEN_CLASS_BEGIN(JXLineScreen)
  int32_t filterVersion = 1;
  // Above 1, and −1 (the newest), are version 1; other values are kept.
  bool initWithCompatibilityVersion(int32_t version) override;
  int32_t compatibilityVersion() const override { return filterVersion; }
  Ref<JXFilter> _provideFilterCopyWithZone() const override;
};
#undef HV_SCREEN_CLASS_BEGIN

HV_FILTER_CLASS_BEGIN(JXCMYKHalftone)
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputWidth;
  Ref<MRNumber> inputAngle;
  Ref<MRNumber> inputSharpness;
  Ref<MRNumber> inputGCR;
  Ref<MRNumber> inputUCR;
  Ref<MRDictionary> customAttributes() const override;
};

// The rows of the map from image to screen-cell coordinates:
// m = ((c - shear·s)·aspect·scale, (shear·c + s)·aspect·scale, -s·scale,
// c·scale), c and s the cosine and sine of the angle.
void JXCompute2x2Matrix(float m[4], float scale, float angle, float shear, float aspect);
