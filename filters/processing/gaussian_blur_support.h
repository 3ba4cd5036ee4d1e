// What the plans of JXGaussianBlur share (defined with the filter): its
// kernels, each compiled once per process, and the small makers of their
// arguments.
#pragma once

#include <cstdint>

#include "image/api/jx_filter_shape.h"
#include "image/api/jx_image.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"

class JXKernel;

namespace gaussian_blur {

enum class Kernel {
  kReduction2,  // JXGaussianReduction2
  kReduction4,  // JXGaussianReduction4
  kBlur7,       // JXGaussianBlur7
  kBlur11,      // JXGaussianBlur11
  kBlur15,      // JXGaussianBlur15
  kBlur19,      // JXGaussianBlur19
  kBlur3x3,     // JXGaussianBlur3x3
  kUpsampleH,   // JXCubicHorizontalUpsample
  kUpsampleV,   // JXCubicVerticalUpsample
};

// The kernel, compiled on first use; null when it does not compile.
JXKernel* kernel(Kernel which);

// An offset along a pass's axis: (offset, 0) or (0, offset).
Ref<JXVector> along(bool horizontal, double offset);
// A sampler over the image with the filter mode ("linear", "nearest").
Ref<JXSampler> sampler(JXImage* image, const char* mode);
// The sampler's definition scaled by (fx, fy) (the covering approximation)
// and then inset by (ix, iy); null for a null sampler.
Ref<JXFilterShape> scaledAndInset(const JXSampler* s, double fx, double fy, int32_t ix, int32_t iy);

}  // namespace gaussian_blur
