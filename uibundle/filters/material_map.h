// JXMaterialMap: reshapes a material map (the picture of a lit ball that
// fills the map) before the widget shading looks it up: pulls its shading
// towards the rim or the centre, turns and scales the ball about its
// centre, blurs it, widens its rim, flattens it, changes its brightness and
// contrast, and always ends by spreading the ball's circle over the plane.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/number.h"

class JXMaterialMap : public JXFilter {
  MR_DECLARE_CLASS(JXMaterialMap, JXFilter)

 public:
  JXMaterialMap() = default;
  Ref<JXImage> inputMaterialMap;
  Ref<MRNumber> inputPull;
  Ref<MRNumber> inputAngle;
  Ref<MRNumber> inputChoke;
  Ref<MRNumber> inputBlur;
  Ref<MRNumber> inputEdge;
  Ref<MRNumber> inputFlat;
  Ref<MRNumber> inputBright;
  Ref<MRNumber> inputContr;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
  // The user info is the array (map, angle): the map's extent, and the
  // bounding box of that extent turned by the angle (degrees) about the
  // map's centre, for every index and rectangle.
  DXRect mapROI(int32_t index, DXRect rect, MRObject* userInfo);
  DXRect angledROI(int32_t index, DXRect rect, MRObject* userInfo);
};

namespace material_map {

// The pull vector of a pull p (not 0): q = 0.999 ∓ 0.998·p (the constants
// single-precision values, the arithmetic double), k = 1/√tan(q·π/4) with
// the product narrowed to single before the tangent and the result narrowed
// after it; for p > 0 P = (k − 1/k, 1/k, 1/(1/k − k), k/(k − 1/k)),
// otherwise P = (1/k − k, k, 1/(k − 1/k), 1/(k·(1/k − k))), in single
// precision. The kernel reads the radius d as d·P.w·P.x/(P.x·d + P.y).
struct Pull {
  float k;
  float p[4];
};
Pull pullVector(float pull);

// The turn of an angle in degrees: θ = α·π/180 narrowed to single, less 2π
// (narrowed again) when above π.
float turnAngle(float degrees);

}  // namespace material_map
