// Point and weight lists of the filters that hand a disc-shaped kernel to
// JXConvolution: the integer offsets strictly inside a circle, row by row
// (y outer, x inner), with weights normalised to sum 1 in single precision.
#pragma once

#include <functional>

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/array.h"

namespace sample_area {

struct PointList {
  Ref<MRMutableArray> points;   // JXVector
  Ref<MRMutableArray> weights;  // MRNumber, single precision
};

// The offsets (x, y), |x|, |y| <= |r| truncated, with r * r > x * x + y * y
// in single precision, each weighted weight(x, y) / total.
PointList circlePoints(float r, const std::function<double(int32_t x, int32_t y)>& weight);

// A JXConvolution of the image with the lists, linear sampling or not;
// its output image (autoreleased), or nil.
MRObject* convolve(JXImage* image, const PointList& list, bool linear);

}  // namespace sample_area
