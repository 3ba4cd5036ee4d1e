// JXCheatBlur: a fast approximation of a large blur. Box-averaging
// reductions by 6, 4 or 2 shrink the image until the remaining amount is
// small, one four-sample cross blurs the small image, and a plain affine
// scale enlarges the result again: soft but blocky.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXCheatBlur : public JXFilter {
  MR_DECLARE_CLASS(JXCheatBlur, JXFilter)

 public:
  JXCheatBlur() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputAmount;

  MRObject* outputImage();
  // User info a number n: for a reduction by n > 1 the destination scaled
  // by n and grown by n/2; otherwise (the cross) grown by 2.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);

  Ref<MRDictionary> customAttributes() const override;
};
