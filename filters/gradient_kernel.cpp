/*
 * Pairs the source text of the two-image difference with a slot of its own and leaves compiling
 * and caching to JXFilterKernelFromSource, so repeated calls return one stored kernel.
 */
#include "filters/gradient_kernel.h"

#include <atomic>

#include "filters/kernel_slot.h"

namespace {

const char kGradient[] =
    "kernel vec4 gradient(sampler upper, sampler lower) {\n"
    "  vec4 u = sample(upper, samplerCoord(upper));\n"
    "  vec4 l = sample(lower, samplerCoord(lower));\n"
    "  return vec4(abs(u.rgb - l.rgb), max(u.a, l.a));\n"
    "}\n";

std::atomic<JXKernel*> gradientSlot{nullptr};

}  // namespace

JXKernel* JXGradientKernel() { return JXFilterKernelFromSource(kGradient, &gradientSlot); }
