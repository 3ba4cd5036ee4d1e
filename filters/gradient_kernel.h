// The kernel gradient, which filters of more than one family apply: the
// difference of two images, such as the dilation and the erosion of one
// image (the morphological gradient). One process-wide slot.
#pragma once

class JXKernel;

// gradient(sampler upper, sampler lower): per premultiplied colour
// component |upper - lower|, alpha the larger of the two alphas (so the
// colour never exceeds it). Null when the kernel does not compile.
JXKernel* JXGradientKernel();
