// JXAxialMotionBlur: a directional blur (inputAngle, radians) whose length
// grows along an axis, none at inputPoint0 and inputAmount pixels at
// inputPoint1. One pass per level along the angle, each level folded in by
// the pixel's own radius.
#pragma once

#include <cstdint>

#include "filters/processing/blur/progressive_blur.h"
#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXAxialMotionBlur : public JXFilter, public ProgressiveBlurPasses {
  MR_DECLARE_CLASS(JXAxialMotionBlur, JXFilter)

 public:
  JXAxialMotionBlur() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputPoint0;
  Ref<JXVector> inputPoint1;
  Ref<MRNumber> inputAmount;
  Ref<MRNumber> inputAngle;

  MRObject* outputImage();
  Ref<JXImage> blurPass(JXSampler* sampler, int32_t pass) override;
  Ref<JXImage> accumulate(JXSampler* accumulated, JXSampler* stage, float minRadius, float factor) override;

  Ref<MRDictionary> customAttributes() const override;
};
