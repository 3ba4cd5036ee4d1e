// The material light generators: one light of a material drawn onto the
// ball of a material map, given by its centre and radius in the map's
// pixels. A point-like light at a 3D position; a picture reflected in the
// ball from a plane in front of it (optionally lit by a light of its own);
// a reflection picture wrapped over the ball. Each works in the ball's
// units: p·K + O = (p − centre) / radius for a pixel position p.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

class JXMaterialMapLightGenerator : public JXFilter {
  MR_DECLARE_CLASS(JXMaterialMapLightGenerator, JXFilter)

 public:
  JXMaterialMapLightGenerator() = default;
  Ref<JXVector> inputBallCenter;
  Ref<MRNumber> inputBallRadius;
  Ref<JXVector> inputLightPosition;
  Ref<MRNumber> inputLightPower;
  Ref<MRNumber> inputLightBrightness;
  Ref<JXColor> inputLightColor;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};

class JXMaterialMapImageLightGenerator : public JXFilter {
  MR_DECLARE_CLASS(JXMaterialMapImageLightGenerator, JXFilter)

 public:
  JXMaterialMapImageLightGenerator() = default;
  Ref<JXImage> inputReflectedImage;
  Ref<JXVector> inputBallCenter;
  Ref<MRNumber> inputBallRadius;
  Ref<JXVector> inputImagePosition;
  Ref<MRNumber> inputScale;
  Ref<MRNumber> inputAngle;
  Ref<JXVector> inputUpVector;
  Ref<MRNumber> inputBrightness;
  Ref<MRNumber> inputXOffset;
  Ref<MRNumber> inputYOffset;
  Ref<JXColor> inputColor;
  Ref<MRNumber> inputMasked;
  Ref<JXVector> inputLightPosition;
  Ref<MRNumber> inputLightPower;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
  // The whole picture (the extent of the sampler in the user info).
  DXRect imageROI(int32_t index, DXRect rect, MRObject* userInfo);
};

class JXMaterialMapReflectionMapLightGenerator : public JXFilter {
  MR_DECLARE_CLASS(JXMaterialMapReflectionMapLightGenerator, JXFilter)

 public:
  JXMaterialMapReflectionMapLightGenerator() = default;
  Ref<JXImage> inputReflectedImage;
  Ref<JXVector> inputBallCenter;
  Ref<MRNumber> inputBallRadius;
  Ref<MRNumber> inputReflectedImageWidth;
  Ref<MRNumber> inputReflectedImageHeight;
  Ref<MRNumber> inputAngle;
  Ref<MRNumber> inputBrightness;
  Ref<JXColor> inputColor;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
  // (0, 0, width, height) of the two numbers in the user info.
  DXRect reflROI(int32_t index, DXRect rect, MRObject* userInfo);
};

namespace material_lights {

// The frame of the image light's picture plane, in single precision: R =
// U × P normalised (with U = (1, 0, 0) when U × P has no length), V = P × R,
// the axes turned by the angle (radians) A = V·cos − R·sin and B = R·cos +
// V·sin, and the plane Q = (P, −|P|²).
struct PlaneFrame {
  float r[3], v[3], a[3], b[3], q[4];
};
PlaneFrame planeFrame(const float position[3], const float up[3], float angle);

}  // namespace material_lights
