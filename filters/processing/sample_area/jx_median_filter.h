// JXMedianFilter: the median of each pixel's 3 x 3 neighbourhood, per
// premultiplied component (alpha included), in one kernel pass. Its result
// covers the source's domain grown by one pixel.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"

class HELVIN_EXPORT JXMedianFilter : public JXFilter {
  MR_DECLARE_CLASS(JXMedianFilter, JXFilter)

 public:
  JXMedianFilter() = default;
  Ref<JXImage> inputImage;

  MRObject* outputImage();
  // The destination grown by one pixel on every side, for any sampler.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
