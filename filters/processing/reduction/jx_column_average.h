// JXColumnAverage: the mean of every column of a rectangle of its image
// (inputExtent: left, bottom, width, height), as a strip one pixel high
// from (0, 0), pixel i holding column left + i. Passes average 8 rows (while
// more than 4 are left) or 2, and a JXColorMatrix rescales by the rows the
// passes covered over the area's height. JXRowAverage turns the image a
// quarter turn so that rows become columns: its strip is as wide as the
// area is high, pixel i holding row bottom + i.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"

class HELVIN_EXPORT JXColumnAverage : public JXFilter {
  MR_DECLARE_CLASS(JXColumnAverage, JXFilter)

 public:
  JXColumnAverage() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputExtent;

  // The empty image for an extent that is not finite or an area of zero or
  // negative width or height; null without an image.
  MRObject* outputImage();
  Ref<JXImage> columnAverageImage_extent(JXImage* image, const JXVector* extent);
  // User info a number s: the destination's rows scaled by s, rounded
  // outward; without user info the destination itself.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

class HELVIN_EXPORT JXRowAverage : public JXColumnAverage {
  MR_DECLARE_CLASS(JXRowAverage, JXColumnAverage)

 public:
  JXRowAverage() = default;
  MRObject* outputImage();
};
