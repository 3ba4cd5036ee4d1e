// JXWindowedSincConvolution: a circular sinc kernel, every pixel within
// the radius weighted sinc(3 d / r) of its distance d (three lobes out to
// the radius), the weights normalised to sum 1, run by JXConvolution.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXWindowedSincConvolution : public JXFilter {
  MR_DECLARE_CLASS(JXWindowedSincConvolution, JXFilter)

 public:
  JXWindowedSincConvolution() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputRadius;

  // The radius's magnitude is held to this (70,685 points, 8,836 passes).
  static constexpr float kRadiusLimit = 150.0f;

  // sin(pi t) / (pi t) with t = 3 d / r; 1 at t = 0.
  static double windowedSinc(double d, double r);

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
