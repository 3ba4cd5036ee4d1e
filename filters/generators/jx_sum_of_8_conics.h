// JXSumOf8Conics: up to eight glowing conic curves (parabolas, ellipses,
// hyperbolas) of one colour over a base colour. Each curve's vertex, focus
// and parameters become the coefficients of its implicit quadratic and of
// a cross line, so the kernel evaluates two polynomials per curve.
#pragma once

#include "filters/generators/jx_shape_generators.h"

HV_GENERATOR_CLASS_BEGIN(JXSumOf8Conics)
  Ref<JXVector> inputScreenScaling;
  Ref<JXVector> inputScreenOffset;
  Ref<JXColor> inputBaseColor;
  Ref<JXColor> inputCurveColor;
  Ref<MRNumber> inputNoiseAmount;
  Ref<MRNumber> inputNV34;
  Ref<JXVector> inputCenter1, inputCenter2, inputCenter3, inputCenter4, inputCenter5, inputCenter6, inputCenter7,
      inputCenter8;
  Ref<JXVector> inputFocus1, inputFocus2, inputFocus3, inputFocus4, inputFocus5, inputFocus6, inputFocus7,
      inputFocus8;
  Ref<JXVector> inputFalloff1, inputFalloff2, inputEccentricity1, inputEccentricity2, inputLinear1, inputLinear2,
      inputOpacity1, inputOpacity2, inputLength1, inputLength2, inputAntialias1, inputAntialias2, inputAttenuation1,
      inputAttenuation2;
  Ref<MRDictionary> customAttributes() const override;
};

// The conic with vertex (a, b), axis towards the focus (c, d), fall-off e,
// eccentricity f and linear flag g: A·x² + B·xy + C·y² + D·x + E·y + F is
// V² + (1 − f²)·U² − 2kU (U along the axis from the vertex, V across it,
// k the focal parameter), and H·x + I·y + J is V / e.
void convertPointsToCoefficients(float* A, float* B, float* C, float* D, float* E, float* F, float* k, float* H,
                                 float* I, float* J, float a, float b, float c, float d, float e, float f, float g);
