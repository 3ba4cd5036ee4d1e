#include "filters/processing/gaussian_blur_plan.h"

#include <cmath>

#include "filters/saturating_int.h"

namespace gaussian_blur {

namespace {

// The largest variance of one pass of each planner.
constexpr double kNarrowCap = 5.5;
constexpr double kWideCap = 9;
// An axis is reduced while the variance left after the reduction, in
// squared pixels of the reduced image, would still be at least this.
constexpr double kReduceWhileLeft = 2;
// What the cubic B-spline upsampler adds, in squared reduced pixels.
constexpr double kUpsamplerVariance = 1.0 / 3;

// The variance a reduction by f of standard deviation sigma adds.
constexpr double reductionVariance(double sigma, int f) { return sigma * sigma + f * f / 12.0; }

}  // namespace

AxisPlan planAxis(float radius, bool large) {
  AxisPlan plan;
  const double r2 = static_cast<double>(radius) * radius;
  // Nothing (or next to nothing) to blur.
  if (!(r2 > 1e-6)) return plan;
  // What is left to blur, in squared pixels of the current image.
  double left = r2 + 1.0 / 12;
  auto reduceWhile = [&](int f, double sigma, int32_t& count) {
    const double added = reductionVariance(sigma, f);
    while ((left - added) / (f * f) >= kReduceWhileLeft) {
      left = (left - added) / (f * f);
      plan.scale *= f;
      count++;
    }
  };
  if (large) reduceWhile(4, kReduction4Sigma, plan.reductionsBy4);
  reduceWhile(2, kReduction2Sigma, plan.reductionsBy2);
  if (plan.scale > 1) left -= kUpsamplerVariance;

  const int32_t n = filter_support::saturatingInt32(std::ceil(left / kNarrowCap));
  const int32_t nWide = filter_support::saturatingInt32(std::ceil(left / kWideCap));
  plan.wide = large && nWide < n;
  plan.passes = plan.wide ? nWide : n;
  plan.passVariance = static_cast<float>(left / plan.passes - 1.0 / 12);
  return plan;
}

}  // namespace gaussian_blur
