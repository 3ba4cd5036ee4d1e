// JXAxialBlur: a blur whose radius grows along an axis, none at inputPoint0
// and inputRadius at inputPoint1, proportional to the pixel's position
// projected onto the line between them. Two one-dimensional passes per
// level (the progressive blur's variable form), each level folded in by the
// pixel's own radius.
#pragma once

#include <cstdint>

#include "filters/processing/blur/progressive_blur.h"
#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXAxialBlur : public JXFilter, public ProgressiveBlurPasses {
  MR_DECLARE_CLASS(JXAxialBlur, JXFilter)

 public:
  JXAxialBlur() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputPoint0;
  Ref<JXVector> inputPoint1;
  Ref<MRNumber> inputRadius;

  MRObject* outputImage();
  // The passes are the progressive blur's own blur1 passes.
  Ref<JXImage> blurPass(JXSampler*, int32_t) override { return Ref<JXImage>(); }
  Ref<JXImage> accumulate(JXSampler* accumulated, JXSampler* stage, float minRadius, float factor) override;

  Ref<MRDictionary> customAttributes() const override;
};
