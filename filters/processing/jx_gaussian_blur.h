// JXGaussianBlur: an isotropic Gaussian blur whose standard deviation is
// inputRadius pixels. Large blurs reduce the image by 2 (and 4) first, blur
// the rest of the variance with a few short separable passes and enlarge
// the result again with a cubic upsampler.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXGaussianBlur : public JXFilter {
  MR_DECLARE_CLASS(JXGaussianBlur, JXFilter)

 public:
  JXGaussianBlur() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputRadius;

  // Version 1 unless made with version 0; any version from 2 up is 1.
  bool initWithCompatibilityVersion(int32_t version) override;
  int32_t compatibilityVersion() const override { return filterVersion; }
  Ref<JXFilter> _provideFilterCopyWithZone() const override;

  MRObject* outputImage();
  // The plans, each callable on its own: the first release's, the normal
  // (large NO) or large (large YES) plan, and the 3 × 3 plan of radii up
  // to 0.5.
  MRObject* outputImageV0();
  MRObject* outputImageV1(bool large);
  MRObject* outputImageV1Tiny();
  // YES when the radius is below 3.4 (NaN gives NO).
  bool needsV1Large() const;

  // The region of interest of every kernel but the upsamplers; user info
  // (X, Y) is a reduction's scale when both are positive, else the negated
  // growth of a pass on each side.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
  // The upsamplers': user info f = 1/sx (horizontal) or −1/sy (vertical).
  DXRect cubicUpsamplerRegionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);

  Ref<MRDictionary> customAttributes() const override;

 private:
  int32_t filterVersion = 1;
};
