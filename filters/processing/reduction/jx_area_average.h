// JXAreaAverage: the mean colour of a rectangle of its image (inputExtent:
// left, bottom, width, height) in one pixel at (0, 0)-(1, 1). The area is
// moved to the origin and cut out; passes average blocks of 4 x 4 and
// 2 x 2, then columns and rows of 16, 8, 4 and 2 pixels (the complex chain
// starts with 8 x 8 blocks) until one pixel is left, and the last pass
// scales it by the number of pixels the passes covered over the area's
// true pixel count (the blocks reach past the area into clear pixels).
// Both chains go into a JXSwitchImage, the plain one first, unless
// JX_DISABLE_SWITCH (read once per process) is a non-zero integer, which
// gives the plain chain alone.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"

class HELVIN_EXPORT JXAreaAverage : public JXFilter {
  MR_DECLARE_CLASS(JXAreaAverage, JXFilter)

 public:
  JXAreaAverage() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputExtent;

  // The empty image for an extent that is not finite or an area of zero or
  // negative width or height; null without an image.
  MRObject* outputImage();
  // The pass chain over an image already moved to the origin and cut to
  // the area; complex adds the 8 x 8 stage.
  Ref<JXImage> outputImageUsingComplexKernels_andImage(bool complex, JXImage* cropped);
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

// Whether JX_DISABLE_SWITCH turns the two-chain switch of JXAreaAverage
// off; read on the first call of the process.
bool JXAreaAverageSwitchDisabled();
