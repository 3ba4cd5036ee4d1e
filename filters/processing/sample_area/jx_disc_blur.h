// JXDiscBlur: the mean over a disc of the radius, the rim anti-aliased (a
// pixel whose centre lies on the circle counts half). Below radius 5 the
// disc goes point by point to a JXConvolution; from 5 up it is a square
// box of about the disc's area (JXBoxBlur) plus a sparse residual (disc
// minus box, equal neighbours merged into one linearly sampled point)
// through JXConvolution, added by a final kernel.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXDiscBlur : public JXFilter {
  MR_DECLARE_CLASS(JXDiscBlur, JXFilter)

 public:
  JXDiscBlur() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputRadius;

  // The radius's magnitude is held to this: a weight grid of 1001 x 1001
  // floats and about 44,000 residual points (5,500 passes).
  static constexpr float kRadiusLimit = 500.0f;
  // The point-by-point variant (every negative radius takes it) is held
  // to this: 70,685 points, 8,836 passes.
  static constexpr float kPointByPointLimit = 150.0f;

  // The coverage of the pixel at (x, y) by the disc of radius r, the disc
  // turned by angle a and stretched by aspect q.
  static double disc(double x, double y, double r, double a, double q);

  MRObject* outputImage();
  MRObject* outputImageOriginal();
  MRObject* outputImageEnhanced();
  Ref<MRDictionary> customAttributes() const override;
};
