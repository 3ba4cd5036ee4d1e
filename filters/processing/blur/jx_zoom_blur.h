// JXZoomBlur: blurs an image radially about inputCenter by inputAmount, as
// a camera zooming during the exposure would. A progressive blur over the
// scale exponent: each pass mixes samples pulled toward the centre by the
// factors s, s², s³ and s⁴, s = 0.995^(2^pass).
#pragma once

#include <cstdint>

#include "filters/processing/blur/progressive_blur.h"
#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXZoomBlur : public JXFilter, public ProgressiveBlurPasses {
  MR_DECLARE_CLASS(JXZoomBlur, JXFilter)

 public:
  JXZoomBlur() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputAmount;

  MRObject* outputImage();
  Ref<JXImage> blurPass(JXSampler* sampler, int32_t pass) override;
  // User info (cx, cy, z), z = s⁴: the destination together with its image
  // pulled toward the centre by z.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);

  Ref<MRDictionary> customAttributes() const override;
};
