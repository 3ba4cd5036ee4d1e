/*
 * Turns a radius into a list of whole-pixel points with sinc weights and hands it to the shared
 * convolution. outputImage settles the radius first, then circlePoints calls windowedSinc for the
 * points inside the circle and normalises the results, and convolve runs the list.
 */
#include "filters/processing/sample_area/jx_windowed_sinc_convolution.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/processing/sample_area/pass_support.h"
#include "filters/processing/sample_area/point_lists.h"
#include "helvin/JXFilterKeys.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXWindowedSincConvolution, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXWindowedSincConvolution::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXWindowedSincConvolution::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXWindowedSincConvolution::outputImage>());
})

namespace {
std::atomic<bool> radiusLogged{false};
}  // namespace

// Weights may be negative: d = 3 with r = 6 gives t = 1.5 and about -0.212. The caller must keep r
// away from 0, since 3 / r is not finite there.
double JXWindowedSincConvolution::windowedSinc(double d, double r) {
  const double t = (3.0 / r) * d;
  // The centre point has d = 0, where the formula below would divide 0 by 0.
  if (t == 0) return 1.0;
  return std::sin(M_PI * t) / (M_PI * t);
}

Ref<MRDictionary> JXWindowedSincConvolution::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputRadius").get(),
        filter_support::numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 2.164},
                                                                    {kJXAttributeMin, 0},
                                                                    {kJXAttributeSliderMin, 0},
                                                                    {kJXAttributeSliderMax, 10}})
            .get()}});
}

// Identity: a radius of 0 (nil reads as 0). A negative radius gives the
// points and weights of its magnitude.
MRObject* JXWindowedSincConvolution::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  float r = filter_support::floatOf(inputRadius.get());
  // Has to come before the kernel is built, because windowedSinc divides by the radius.
  if (r == 0) return filter_support::autoreleased(inputImage);
  r = sample_area::clampRadius(r, kRadiusLimit, "JXWindowedSincConvolution", &radiusLogged);
  // The lambda captures the clamped r, so the lobes fit the same circle the points are taken from.
  // A radius of 0.5 leaves just the centre point with weight 1.
  const sample_area::PointList list = sample_area::circlePoints(r, [r](int32_t x, int32_t y) {
    return windowedSinc(static_cast<double>(std::sqrt(static_cast<float>(x * x + y * y))), static_cast<double>(r));
  });
  // The points are whole pixels, so linear filtering is left off.
  return sample_area::convolve(inputImage.get(), list, false);
}
