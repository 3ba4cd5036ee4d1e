// The first release's plan of JXGaussianBlur: reductions by 2 with a blur
// of variance 10.24 while an axis's variance is above the threshold, then
// at most 12.25 of variance per separable narrow pass with density-sampled
// weights, then an affine enlargement back to the input's size.

#include <cmath>

#include "filters/filter_support.h"
#include "filters/processing/gaussian_blur_support.h"
#include "filters/processing/gaussian_pass_planning.h"
#include "filters/processing/jx_gaussian_blur.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/message.h"

using filter_support::S;
using gaussian_blur::along;
using gaussian_blur::Kernel;
using gaussian_blur::sampler;
using gaussian_blur::scaledAndInset;

MRObject* JXGaussianBlur::outputImageV0() {
  const float radius = filter_support::floatOf(inputRadius.get());
  double vx = static_cast<double>(radius) * radius, vy = vx;
  // No plan for a NaN or infinite radius: the reductions would never end.
  if (!std::isfinite(vx)) return filter_support::autoreleased(inputImage);
  double sx = 1, sy = 1;
  Ref<JXImage> img = inputImage;
  const MRSelector region = MR_SELECTOR("regionOf:destRect:userInfo:");

  // Blurs above radius 10 reduce down to 7.5 pixels of deviation, smaller
  // ones down to 3.5.
  const double t = std::fmax(vx, vy) > 100 ? 7.5 : 3.5;
  const double T = t * t;

  const gaussian_planning::ReductionPass plan = gaussian_planning::downsampleBlurParameters(10.24);
  auto reduce = [&](bool horizontal) {
    Ref<JXSampler> s = sampler(img.get(), kJXSamplerFilterLinear);
    Ref<JXVector> o1 = along(horizontal, plan.offsets[0]), o2 = along(horizontal, plan.offsets[1]),
                  o3 = along(horizontal, plan.offsets[2]);
    Ref<JXVector> w = JXVector::vectorWithX(plan.weights[0], plan.weights[1], plan.weights[2], plan.weights[3]);
    Ref<JXVector> scale = horizontal ? JXVector::vectorWithX(2, 1) : JXVector::vectorWithX(1, 2);
    Ref<JXFilterShape> definition =
        horizontal ? scaledAndInset(s.get(), 0.5, 1, -2, 0) : scaledAndInset(s.get(), 1, 0.5, 0, -2);
    img = apply(gaussian_blur::kernel(Kernel::kReduction2),
                {s.get(), o1.get(), o2.get(), o3.get(), w.get(), scale.get(), S(kJXApplyOptionDefinition).get(),
                 static_cast<MRObject*>(definition.get()), S(kJXApplyOptionUserInfo).get(), scale.get(), nullptr},
                region);
  };
  for (;;) {
    const bool alongX = vx > T, alongY = vy > T;
    if (alongX) {
      reduce(true);
      vx = (vx - 10.24) * 0.25;
      sx *= 2;
    }
    if (alongY) {
      reduce(false);
      vy = (vy - 10.24) * 0.25;
      sy *= 2;
    }
    if (!alongX && !alongY) break;
  }

  auto narrow = [&](bool horizontal, double v) {
    if (!(v > 1e-6)) return;
    // 12.25 of variance per pass, whatever the reduction threshold.
    const int32_t n = filter_support::saturatingInt32(std::ceil(v / 12.25));
    const gaussian_planning::NarrowPass pass = gaussian_planning::narrowBlurParameters(static_cast<float>(v / n));
    // The widest kernel whose outer pair carries weight.
    const int h = pass.weights[3] != 0 ? 7 : pass.weights[2] != 0 ? 5 : 3;
    JXKernel* k = gaussian_blur::kernel(h == 7 ? Kernel::kBlur15 : h == 5 ? Kernel::kBlur11 : Kernel::kBlur7);
    Ref<JXVector> c = along(horizontal, pass.centre);
    Ref<JXVector> o1 = along(horizontal, pass.offsets[0]), o2 = along(horizontal, pass.offsets[1]),
                  o3 = along(horizontal, pass.offsets[2]);
    Ref<JXVector> w = JXVector::vectorWithX(pass.weights[0], pass.weights[1], pass.weights[2], pass.weights[3]);
    Ref<JXVector> info = horizontal ? JXVector::vectorWithX(-h, 0) : JXVector::vectorWithX(0, -h);
    for (int32_t i = 0; i < n && img; i++) {
      Ref<JXSampler> s = sampler(img.get(), kJXSamplerFilterLinear);
      Ref<JXFilterShape> definition =
          horizontal ? scaledAndInset(s.get(), 1, 1, -h, 0) : scaledAndInset(s.get(), 1, 1, 0, -h);
      img = apply(k, {s.get(), c.get(), o1.get(), o2.get(), o3.get(), w.get(), S(kJXApplyOptionDefinition).get(),
                      static_cast<MRObject*>(definition.get()), S(kJXApplyOptionUserInfo).get(), info.get(), nullptr},
                  region);
    }
  };
  narrow(true, vx);
  narrow(false, vy);

  if ((sx > 1 || sy > 1) && img) img = img->imageByApplyingTransform(DXAffineTransformMakeScale(sx, sy));
  return filter_support::autoreleased(img);
}
