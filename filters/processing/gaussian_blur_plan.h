// The plan of one axis of JXGaussianBlur (version 1, normal and large
// plans): how many reductions by 4 and by 2, then how many narrow passes at
// the reduced size, with which planner and of what variance each. Both
// axes of the isotropic blur get the same plan.
//
// The blur matched is the Gaussian of the radius integrated over each
// pixel: variance radius² + 1/12 in squared pixels. Every step is counted
// with the variance its taps add: a reduction by f of standard deviation σ
// adds σ² + f²/12 (its taps are the Gaussian's mass over a window f pixels
// wide), a narrow pass planned with variance u adds u + 1/12 (the mass over
// each pixel), and the cubic B-spline upsampler adds 1/3 of a reduced pixel
// squared along each axis.
//
// What limits the accuracy is the part of each pass's Gaussian that falls
// beyond its taps, so every pass is kept narrow enough for that part to be
// negligible: a reduction reaches 7 (by 2) or 13 (by 4) source pixels and
// blurs with σ 2 or 3, a 15-tap pass holds a variance of at most 5.5 and a
// 19-tap one at most 9 (each about 3.2 σ inside its taps), and the
// passes keep every pixel mass down to 1e−4. Reductions are cheap, so an
// axis is reduced while at least 2 squared pixels of the reduced image
// would be left to blur.
#pragma once

#include <cstdint>

namespace gaussian_blur {

// The standard deviations of the two reductions, in source pixels.
inline constexpr double kReduction2Sigma = 2;
inline constexpr double kReduction4Sigma = 3;
// The mass below which a narrow pass drops a pixel's tap.
inline constexpr double kPassMassCutoff = 1e-4;

struct AxisPlan {
  int32_t reductionsBy4 = 0;  // made first, in the large plan only
  int32_t reductionsBy2 = 0;
  double scale = 1;           // the product of the reduction factors
  int32_t passes = 0;         // narrow passes, 0 when nothing is left to blur
  bool wide = false;          // planned by narrowBlurParametersLarge_v1
  float passVariance = 0;     // handed to each pass's planner
};

// A finite radius's plan; large allows reductions by 4 and 19-tap passes.
AxisPlan planAxis(float radius, bool large);

}  // namespace gaussian_blur
