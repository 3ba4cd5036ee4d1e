// The shape and pattern generators: filters without an input image that
// make a constant colour, a checkerboard or stripes of two colours, a soft
// disc, a soft rectangle, a colour wheel, or a field of random pixels.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

// A generator class; the family adds its inputs and closes it with "};".
#define HV_GENERATOR_CLASS_BEGIN(NAME)         \
  class HELVIN_EXPORT NAME : public JXFilter { \
    MR_DECLARE_CLASS(NAME, JXFilter)           \
                                               \
   public:                                     \
    NAME() = default;                          \
    MRObject* outputImage();

HV_GENERATOR_CLASS_BEGIN(JXConstantColorGenerator)
  Ref<JXColor> inputColor;
  Ref<MRDictionary> customAttributes() const override;
};

// Squares (checkerboard) or bands (stripes) of inputWidth about the centre.
#define HV_PATTERN_GENERATOR(NAME)                    \
  HV_GENERATOR_CLASS_BEGIN(NAME)                      \
  Ref<JXVector> inputCenter;                          \
  Ref<JXColor> inputColor0;                           \
  Ref<JXColor> inputColor1;                           \
  Ref<MRNumber> inputWidth;                           \
  Ref<MRNumber> inputSharpness;                       \
  Ref<MRDictionary> customAttributes() const override; \
  };
HV_PATTERN_GENERATOR(JXCheckerboardGenerator)
HV_PATTERN_GENERATOR(JXStripesGenerator)
#undef HV_PATTERN_GENERATOR

HV_GENERATOR_CLASS_BEGIN(JXCircleGenerator)
  Ref<JXColor> inputColor;
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputEdgeBlur;
  Ref<MRDictionary> customAttributes() const override;
};

HV_GENERATOR_CLASS_BEGIN(JXRectangleGenerator)
  Ref<JXColor> inputColor;
  Ref<JXVector> inputRectangle;
  Ref<MRNumber> inputEdgeBlur;
  Ref<MRDictionary> customAttributes() const override;
};

HV_GENERATOR_CLASS_BEGIN(JXColorWheelGenerator)
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputBrightness;
  Ref<MRNumber> inputSaturation;
  Ref<MRDictionary> customAttributes() const override;
  // The wheel gives no colour for a point: nil.
  MRObject* createColorAtPoint(DXPoint point);
};

// The shared noise image repeated over the plane.
HV_GENERATOR_CLASS_BEGIN(JXRandomGenerator)
};
