// JXAreaCummulativeHistogramAlpha: cumulative histograms of the alpha of a
// rectangle of its image, built by kernel passes. The area is cut into
// groups of g = ceil(inputCount / 4) columns (1 to 128) and blocks of 8
// rows; for each group and block the result holds, in the group's g pixels
// of four components, the shares of the block's pixels whose alpha is at
// most (c + f) / g, for column c of the group and f = 0.25, 0.5, 0.75, 1:
// 4g thresholds evenly spaced up to 1. Each step counts four columns of
// every group, eight rows at a time, and mixes its counts into the running
// result. The result is the area's width rounded up to whole groups wide
// and its height in blocks of 8 rows high; columns of the last group past
// the area count as clear pixels, rows of the last block past it as none.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXAreaCummulativeHistogramAlpha : public JXFilter {
  MR_DECLARE_CLASS(JXAreaCummulativeHistogramAlpha, JXFilter)

 public:
  JXAreaCummulativeHistogramAlpha() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputExtent;
  Ref<MRNumber> inputCount;

  // Null without an image and for a number that is not finite; the empty
  // image for an area without a row or column.
  MRObject* outputImage();
  // The counting passes (user info the group size (g)): the destination
  // widened to whole groups; the row reductions (user info (1, s)): its
  // rows times s with two rows of margin; the running result (sampler 1)
  // and anything else: the destination itself.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
  Ref<MRDictionary> customAttributes() const override;
};
