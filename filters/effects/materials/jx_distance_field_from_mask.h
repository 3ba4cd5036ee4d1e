// JXDistanceFieldFromMask: for each pixel inside the mask (alpha at least
// one half), the Euclidean distance between its centre and the nearest
// pixel centre outside, up to inputMaximumDistance, as a grey height 0 … 1
// (distance ÷ maximum; 0 outside the mask). The nearest outside pixel is
// carried from pixel to pixel by one pass per pixel of reach, every pass in
// 32-bit float pixels. In a private registry group.
#pragma once

#include "filters/filter_class.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXDistanceFieldFromMask)
  Ref<MRNumber> inputMaximumDistance;
  Ref<MRDictionary> customAttributes() const override;
  // The passes that read the 3 × 3 neighbourhood (the mask's gradient and
  // each propagation): the destination grown by one pixel.
  DXRect neighboursROI(int32_t samplerIndex, DXRect destRect);
  // The number of propagation passes for a maximum distance and the
  // input's extent: ceil(M·√2), at most √2 times the extent's larger side
  // (rounded up) and at most 4096; 0 for M not above 0.
  static int32_t passCount(float maximum, DXRect extent);
};
