// The cubic gradient generators: axial gradients of two to five colour
// stops in which every channel follows its own cubic between neighbouring
// stops, blended with the straight line between them by a smoothness. The
// processor computes every segment's coefficients; the kernel picks the
// segment of a point and evaluates one cubic per channel.
#pragma once

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

// One channel of one segment: the ends and their wanted slopes (inputs),
// and the coefficients of a·x³ + b·x² + c·x + d in the location x itself.
struct CubicSegment {
  double x0, y0, slope0, x1, y1, slope1;
  double a, b, c, d;
};

// Fills a, b, c, d: the Hermite cubic through both ends with their slopes,
// blended with the line through the ends by f (0: the line, 1: the cubic).
// At f exactly 1 the result is checked against the ends and slopes; a
// difference above 0.001 is reported. Equal ends give infinite or NaN
// coefficients, as the arithmetic does.
void computeCubicCoefficients(CubicSegment* segment, float f);
double cubicValue(const CubicSegment& segment, double x);
double cubicDerivativeValue(const CubicSegment& segment, double x);

#define HV_CUBIC_GRADIENT_COMMON(NAME)   \
  MR_DECLARE_CLASS(NAME, JXFilter)       \
                                         \
 public:                                 \
  NAME() = default;                      \
  Ref<JXVector> inputPoint0;             \
  Ref<JXVector> inputPoint1;             \
  Ref<MRNumber> inputSmoothness;         \
  MRObject* outputImage();               \
  Ref<MRDictionary> customAttributes() const override;

class JXCubicGradientGenerator2 : public JXFilter {
  HV_CUBIC_GRADIENT_COMMON(JXCubicGradientGenerator2)
  Ref<JXColor> inputColor0, inputColor1;
  Ref<MRNumber> inputLocation0, inputLocation1;
  Ref<MRNumber> inputSpread0, inputSpread1;
};
class JXCubicGradientGenerator3 : public JXFilter {
  HV_CUBIC_GRADIENT_COMMON(JXCubicGradientGenerator3)
  Ref<JXColor> inputColor0, inputColor1, inputColor2;
  Ref<MRNumber> inputLocation0, inputLocation1, inputLocation2;
  Ref<MRNumber> inputSpread0, inputSpread1, inputSpread2;
};
class JXCubicGradientGenerator4 : public JXFilter {
  HV_CUBIC_GRADIENT_COMMON(JXCubicGradientGenerator4)
  Ref<JXColor> inputColor0, inputColor1, inputColor2, inputColor3;
  Ref<MRNumber> inputLocation0, inputLocation1, inputLocation2, inputLocation3;
  Ref<MRNumber> inputSpread0, inputSpread1, inputSpread2, inputSpread3;
};
class JXCubicGradientGenerator5 : public JXFilter {
  HV_CUBIC_GRADIENT_COMMON(JXCubicGradientGenerator5)
  Ref<JXColor> inputColor0, inputColor1, inputColor2, inputColor3, inputColor4;
  Ref<MRNumber> inputLocation0, inputLocation1, inputLocation2, inputLocation3, inputLocation4;
  Ref<MRNumber> inputSpread0, inputSpread1, inputSpread2, inputSpread3, inputSpread4;
};
#undef HV_CUBIC_GRADIENT_COMMON
