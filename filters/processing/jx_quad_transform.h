// JXPerspectiveTransform: the input's extent mapped onto an arbitrary
// quadrilateral by a projective map, with anti-aliased quadrilateral edges.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"

class HELVIN_EXPORT JXPerspectiveTransform : public JXFilter {
  MR_DECLARE_CLASS(JXPerspectiveTransform, JXFilter)

 public:
  JXPerspectiveTransform() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputTopLeft;
  Ref<JXVector> inputTopRight;
  Ref<JXVector> inputBottomRight;
  Ref<JXVector> inputBottomLeft;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
  // The source rectangle that a destination rectangle reads; userInfo is
  // the array (V1, V2, V3, O) of the application.
  DXRect perspectiveROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

// The line through (x0, y0) and (x1, y1) as a·X + b·Y + c: the signed
// distance from the line, positive to the left of its direction, plus 0.5.
void edgefunctioncoefficients(float* a, float* b, float* c, float x0, float y0, float x1, float y1);
