// Stripes of two colours at an angle, one-colour strips and grids of
// lines, and the quadratic transfer curve through (0, 0) with its top at
// (inputK1, inputK2).
#pragma once

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

// Stripes across the direction of inputAngle, inputWidth units each, with
// a hard (softened over inputSoftness) or a linear profile.
class JXUIStripesGenerator : public JXFilter {
  MR_DECLARE_CLASS(JXUIStripesGenerator, JXFilter)

 public:
  JXUIStripesGenerator() = default;
  Ref<JXVector> inputCenter;
  Ref<JXColor> inputColor1, inputColor2;
  Ref<MRNumber> inputWidth, inputAngle, inputSoftness, inputPhase, inputLinear;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};

// Vertical lines of inputColor every inputWidth units from the centre, each
// inputThickness of the period wide.
class JXStripGenerator : public JXFilter {
  MR_DECLARE_CLASS(JXStripGenerator, JXFilter)

 public:
  JXStripGenerator() = default;
  Ref<JXVector> inputCenter;
  Ref<JXColor> inputColor;
  Ref<MRNumber> inputWidth, inputThickness, inputPhase;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};

// The strips in both directions: a grid.
class JXRectsGenerator : public JXFilter {
  MR_DECLARE_CLASS(JXRectsGenerator, JXFilter)

 public:
  JXRectsGenerator() = default;
  Ref<JXVector> inputCenter;
  Ref<JXColor> inputColor;
  Ref<MRNumber> inputWidth, inputThickness, inputXPhase, inputYPhase;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};

// q(v) = c2·v² + c1·v + c0 on each unpremultiplied colour value (alpha
// kept), held to 0 … 1; the curve goes on past its top at K1.
class JXTransferImage : public JXFilter {
  MR_DECLARE_CLASS(JXTransferImage, JXFilter)

 public:
  JXTransferImage() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputK1, inputK2;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
