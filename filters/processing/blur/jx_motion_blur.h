// JXMotionBlur: smears an image along one direction (inputAngle, radians)
// by inputRadius pixels, as a camera moving during the exposure would. A
// progressive blur: each pass samples four offsets along the direction, the
// step doubling from pass to pass. Version 1 reads transparent black
// outside the image; any other version spreads the edge pixels.
#pragma once

#include <cstdint>

#include "filters/processing/blur/progressive_blur.h"
#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXMotionBlur : public JXFilter, public ProgressiveBlurPasses {
  MR_DECLARE_CLASS(JXMotionBlur, JXFilter)

 public:
  JXMotionBlur();
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputAngle;

  bool initWithCompatibilityVersion(int32_t version) override;
  int32_t compatibilityVersion() const override { return filterVersion; }
  Ref<JXFilter> _provideFilterCopyWithZone() const override;

  MRObject* outputImage();
  Ref<JXImage> blurPass(JXSampler* sampler, int32_t pass) override;
  // User info (X, Y): the pass's reach; the destination grown by X left
  // and right and by Y below and above.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);

  Ref<MRDictionary> customAttributes() const override;

 private:
  int32_t filterVersion = 1;
};
