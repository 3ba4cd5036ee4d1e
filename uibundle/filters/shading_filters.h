// The shading and height-field generator filters, with which the bundles
// turn a widget's masks into shaded, lit layers: a height field from a mask,
// a layer shaded with a material map at the height field's slope, sphere and
// linear bump height fields, a coloured layer from a mask and a shadow
// layer from a mask; and the coefficients of a linear edge ramp along a
// segment, which the full button's passes share.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

// Blurs the mask with shrinking radii (each blur multiplied back onto the
// mask extended over the plane), then gives the result the mask's alpha.
class JXAdvancedHeightFieldFromMask : public JXFilter {
  MR_DECLARE_CLASS(JXAdvancedHeightFieldFromMask, JXFilter)

 public:
  JXAdvancedHeightFieldFromMask() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputEdgeClamp;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};

// Shades inputImage with the material map inputShadingMap at the slope of
// inputHeightField, or makes a transparency layer from the height field and
// the map.
class JXAdvancedShadedMaterial : public JXFilter {
  MR_DECLARE_CLASS(JXAdvancedShadedMaterial, JXFilter)

 public:
  JXAdvancedShadedMaterial() = default;
  Ref<JXImage> inputImage;
  Ref<JXImage> inputHeightField;
  Ref<JXImage> inputShadingMap;
  Ref<MRNumber> inputShadingHeightFactor;
  Ref<MRNumber> inputShadingOpacity;
  Ref<MRNumber> inputShadingMapHasAlpha;
  Ref<MRNumber> inputGenerateTransparency;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
  // The regions of the transparency kernel (height field, map, ...) and of
  // the shading kernels (layer, height field, map, ...).
  DXRect transparencyROI(int32_t index, DXRect rect);
  DXRect emapROI(int32_t index, DXRect rect);
};

// A height between two levels following a sphere about a centre.
class JXSphereGradient : public JXFilter {
  MR_DECLARE_CLASS(JXSphereGradient, JXFilter)

 public:
  JXSphereGradient() = default;
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputLevel1;
  Ref<MRNumber> inputLevel2;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};

// A height between two levels across a band through a centre,
// perpendicular to the direction of an angle.
class JXLinearBumpField : public JXFilter {
  MR_DECLARE_CLASS(JXLinearBumpField, JXFilter)

 public:
  JXLinearBumpField() = default;
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputSize;
  Ref<MRNumber> inputAngle;
  Ref<MRNumber> inputLevel1;
  Ref<MRNumber> inputLevel2;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};

// inputColor with the mask's coverage as alpha.
class JXAdvancedMaskToAlpha : public JXFilter {
  MR_DECLARE_CLASS(JXAdvancedMaskToAlpha, JXFilter)

 public:
  JXAdvancedMaskToAlpha() = default;
  Ref<JXImage> inputImage;
  Ref<JXColor> inputColor;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};

// inputColor with the mask's coverage times inputOpacity as alpha.
class JXMakeShadowMask : public JXFilter {
  MR_DECLARE_CLASS(JXMakeShadowMask, JXFilter)

 public:
  JXMakeShadowMask() = default;
  Ref<JXImage> inputImage;
  Ref<JXColor> inputColor;
  Ref<MRNumber> inputOpacity;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};

// The coefficients of a·x + b·y + c: the signed distance of (x, y) from the
// line through (x1, y1) and (x2, y2) in units of the ramp width w, plus 0.5
// (0.5 on the line, greater to the left of the direction from the first
// point to the second). A zero-length segment or a width of 0 gives
// infinite or NaN coefficients, as the arithmetic does.
void edge_function_coefficients(double* a, double* b, double* c, float x1, float y1, float x2, float y2, float w);

// The mask's coverage, as masktoalpha reads it: the luminance
// 0.3·r + 0.59·g + 0.11·b of its premultiplied colour (a widget mask is
// opaque grey, white where it covers). makeshadowmask casts its shadow from
// the dark part, the alpha less that coverage: a widget mask is black
// inside the shape.
inline constexpr double kCoverageRed = 0.3, kCoverageGreen = 0.59, kCoverageBlue = 0.11;
