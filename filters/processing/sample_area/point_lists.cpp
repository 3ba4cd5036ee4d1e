/*
 * Builds matching lists of points and weights for a circle, and runs such lists through a
 * JXConvolution whose inputs are set by key. The weight function is called twice for a point, once
 * for the total and once for the stored value, so it must give the same answer both times.
 */
#include "filters/processing/sample_area/point_lists.h"

#include <cmath>

#include "filters/filter_support.h"
#include "filters/processing/sample_area/jx_convolution.h"
#include "filters/saturating_int.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

using filter_support::S;

namespace sample_area {

PointList circlePoints(float r, const std::function<double(int32_t x, int32_t y)>& weight) {
  const int32_t n = filter_support::saturatingInt32(std::fabs(static_cast<double>(r)));
  // Squaring drops the sign, so -r gives the circle of r. The test is strict: for r = 3 the 25
  // points of the 5 x 5 square pass, while (3, 0), at exactly 9, does not.
  const float rr = r * r;
  // The total is kept in single precision, each addition made in double.
  float total = 0;
  for (int32_t y = -n; y <= n; y++)
    for (int32_t x = -n; x <= n; x++)
      if (rr > static_cast<float>(x * x + y * y)) total = static_cast<float>(static_cast<double>(total) + weight(x, y));
  const float f = 1.0f / total;
  PointList list{MRMutableArray::array(), MRMutableArray::array()};
  for (int32_t y = -n; y <= n; y++)
    for (int32_t x = -n; x <= n; x++)
      if (rr > static_cast<float>(x * x + y * y)) {
        // Point and weight are added together, so entry i of one list belongs to entry i of the
        // other. The circle test must be the same as in the first loop, or the weights would no
        // longer sum to 1.
        list.points->addObject(JXVector::vectorWithX(x, y).get());
        list.weights->addObject(MRNumber::numberWithFloat(static_cast<float>(f * weight(x, y))).get());
      }
  return list;
}

MRObject* convolve(JXImage* image, const PointList& list, bool linear) {
  Ref<JXConvolution> convolution = MRMake<JXConvolution>();
  convolution->setValue_forKey(MRNumber::numberWithBool(linear).get(), S("inputLinearFilterModeEnabled").get());
  convolution->setValue_forKey(image, S("inputImage").get());
  convolution->setValue_forKey(list.points.get(), S("inputPoints").get());
  convolution->setValue_forKey(list.weights.get(), S("inputWeights").get());
  Ref<MRObject> out = convolution->valueForKey(S("outputImage").get());
  // The Ref gives up its ownership to the autorelease pool, so the result outlives both out and
  // the local convolution.
  return out ? out.leak()->autorelease() : nullptr;
}

}  // namespace sample_area
