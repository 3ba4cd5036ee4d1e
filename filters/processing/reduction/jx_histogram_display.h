// JXHistogramDisplay: a histogram strip (pixel x of row 0 holding bin x, as
// the histogram filters make it) drawn as a picture inputHeight pixels high
// from (0, 0): in column x each of red, green and blue is full up to the
// height its bin's value gives (value x inputHeight) and zero above it;
// alpha is 1.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXHistogramDisplay : public JXFilter {
  MR_DECLARE_CLASS(JXHistogramDisplay, JXFilter)

 public:
  JXHistogramDisplay() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputHeight;

  // Domain (0, 0, R, h): R the strip's right edge and h the height, both
  // truncated (a negative height counts as 0).
  MRObject* outputImage();
  // The strip's row under the destination's columns: (x, 0, width, 1).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
