// JXBilateralFilter: the edge-preserving blur of a radius and an edge
// detail. Its spatial kernel is circular, 1 - 3d^2 + 2d^3 of the distance
// d measured in units of twice the radius (zero from 2r on), normalised to
// sum 1; JXBilateralConvolution does the work.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXBilateralFilter : public JXFilter {
  MR_DECLARE_CLASS(JXBilateralFilter, JXFilter)

 public:
  JXBilateralFilter() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputEdgeDetail;

  // The radius is held to this (about 80,400 points, 8,940 passes).
  static constexpr float kRadiusLimit = 80.0f;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
