/*
 * Turns a radius into a normalised circular set of points and weights and lets a
 * JXBilateralConvolution do the filtering. outputImage fills a square grid with the falloff,
 * scales it to sum 1, then copies the nonzero cells into two parallel arrays. Those arrays, the
 * image and the edge detail are set on the convolution by key before its output is read.
 */
#include "filters/processing/sample_area/jx_bilateral_filter.h"

#include <atomic>
#include <cmath>
#include <vector>

#include "filters/filter_support.h"
#include "filters/processing/sample_area/jx_bilateral_convolution.h"
#include "filters/processing/sample_area/pass_support.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_vector.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXBilateralFilter, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXBilateralFilter::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXBilateralFilter::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  MRAddIvar<&JXBilateralFilter::inputEdgeDetail>(cls, "inputEdgeDetail", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXBilateralFilter::outputImage>());
})

namespace {
std::atomic<bool> radiusLogged{false};
}  // namespace

// outputImage does not consult this table: a nil radius there means identity, not 5, and a radius
// of 0.05, below the minimum, is still processed.
Ref<MRDictionary> JXBilateralFilter::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputRadius").get(), filter_support::numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 5},
                                                                                            {kJXAttributeMin, 0.1},
                                                                                            {kJXAttributeSliderMin, 0.1},
                                                                                            {kJXAttributeSliderMax, 50}})
                                    .get()},
       {S("inputEdgeDetail").get(), filter_support::numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 1.5},
                                                                                             {kJXAttributeMin, 0},
                                                                                             {kJXAttributeSliderMin, 0},
                                                                                             {kJXAttributeSliderMax, 3}})
                                        .get()}});
}

// Identity: a radius of 0 (nil reads as 0), and a negative one (no cell of
// the grid is inside the kernel). The grid has side 2K - 1, K = ceil(2r),
// its cells taken row by row (y outer).
MRObject* JXBilateralFilter::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  float r = filter_support::floatOf(inputRadius.get());
  if (r == 0) return filter_support::autoreleased(inputImage);
  // The limit has to apply before the grid is sized, since the cell count grows with the square of
  // the radius: at 80 the side is 319 and the grid has 101,761 cells.
  r = sample_area::clampRadius(r, kRadiusLimit, "JXBilateralFilter", &radiusLogged);
  const double s = 2.0 * static_cast<double>(r);
  // For r = 1.25, s is 2.5 and K is 3, so offsets run from -2 to 2; offset 3 would lie at distance
  // 1.2, outside the circle.
  const int32_t K = filter_support::saturatingInt32(std::ceil(s));
  // This must precede the side: a K below 1 makes 2K - 1 negative, which would become a huge
  // size_t.
  if (K < 1) return filter_support::autoreleased(inputImage);
  const size_t side = static_cast<size_t>(2 * K - 1);
  std::vector<float> grid(side * side, 0.0f);
  float total = 0;
  for (int32_t y = 1 - K; y <= K - 1; y++)
    for (int32_t x = 1 - K; x <= K - 1; x++) {
      const float a = static_cast<float>(x / s), b = static_cast<float>(y / s);
      const float d = std::sqrt(a * a + b * b);
      // The cut is needed because the polynomial rises again past 1: for r = 5 the corner (9, 9)
      // has d of about 1.27 and would get a weight near 0.26.
      if (d >= 1) continue;
      const double dd = d;
      const float cell = static_cast<float>(1.0 - dd * (3.0 - 2.0 * dd) * dd);
      grid[static_cast<size_t>(y + K - 1) * side + static_cast<size_t>(x + K - 1)] = cell;
      total += cell;
    }
  // The centre cell has d = 0 and weight 1, so total is at least 1 and the division is defined.
  const float f = 1.0f / total;
  size_t count = 0;
  for (float& cell : grid)
    if (cell != 0) {
      cell *= f;
      count++;
    }
  if (count == 0) return filter_support::autoreleased(inputImage);
  Ref<MRMutableArray> points = MRMutableArray::array();
  Ref<MRMutableArray> weights = MRMutableArray::array();
  // Point and weight are added together so that equal indices belong together. For r = 1 all nine
  // cells remain: the centre about 0.261, the four sides 0.131 and the corners 0.054.
  for (int32_t y = 1 - K; y <= K - 1; y++)
    for (int32_t x = 1 - K; x <= K - 1; x++) {
      const float cell = grid[static_cast<size_t>(y + K - 1) * side + static_cast<size_t>(x + K - 1)];
      if (cell == 0) continue;
      points->addObject(JXVector::vectorWithX(x, y).get());
      weights->addObject(MRNumber::numberWithFloat(cell).get());
    }
  grid.clear();
  Ref<JXBilateralConvolution> conv = MRMake<JXBilateralConvolution>();
  conv->setValue_forKey(inputImage.get(), S("inputImage").get());
  conv->setValue_forKey(points.get(), S("inputPoints").get());
  conv->setValue_forKey(weights.get(), S("inputWeights").get());
  conv->setValue_forKey(inputEdgeDetail.get(), S("inputEdgeDetail").get());
  Ref<MRObject> out = conv->valueForKey(S("outputImage").get());
  // The local reference passes to the autorelease pool, so the image outlives conv and this call.
  return out ? out.leak()->autorelease() : nullptr;
}
