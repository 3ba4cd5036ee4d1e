/*
 * Compiles the noise reduction kernel into its slot and turns a sharpness and a noise level into
 * the vector P that steers it.
 */
#include "filters/noise_reduction_kernel.h"

#include <atomic>

#include "filters/kernel_slot.h"
#include "image/api/jx_vector.h"

namespace {

const char kNoiseReduction[] =
    "kernel vec4 noiseReduction(sampler src, vec2 offsets, vec3 weights, vec3 P) {\n"
    "  vec2 p = destCoord();\n"
    "  vec4 c = sample(src, samplerTransform(src, p));\n"
    "  vec2 a = vec2(offsets.x, 0.0);\n"
    "  vec2 a2 = vec2(0.0, offsets.x);\n"
    "  vec2 g = vec2(offsets.y, offsets.y);\n"
    "  vec2 g2 = vec2(offsets.y, -offsets.y);\n"
    "  vec4 axial = sample(src, samplerTransform(src, p + a)) + sample(src, samplerTransform(src, p - a)) +\n"
    "               sample(src, samplerTransform(src, p + a2)) + sample(src, samplerTransform(src, p - a2));\n"
    "  vec4 diagonal = sample(src, samplerTransform(src, p + g)) + sample(src, samplerTransform(src, p - g)) +\n"
    "                  sample(src, samplerTransform(src, p + g2)) + sample(src, samplerTransform(src, p - g2));\n"
    "  vec4 b = weights.z * c + weights.x * axial + weights.y * diagonal;\n"
    "  vec4 d = c - b;\n"
    "  float m = abs(d.r) + abs(d.g) + abs(d.b);\n"
    "  float k = min(max(P.x + P.y * m, P.z), 1.0);\n"
    "  return c - k * d;\n"
    "}\n";

std::atomic<JXKernel*> noiseReductionSlot{nullptr};

}  // namespace

JXKernel* JXNoiseReductionKernel() { return JXFilterKernelFromSource(kNoiseReduction, &noiseReductionSlot); }

// With m / 3 the mean detail, k is -s + t · (m / 3 - n) before its limits: 1 at a mean of n -
// 0.02, falling to -s at n. For s = 0.5 and n = 0.05, t is -75 and P is about (3.25, -25, -0.5); m
// = 0.09 gives k = 1, the blur, and m = 0.15 gives k = -0.5, sharpening.
Ref<JXVector> JXNoiseReductionParameters(float s, float n) {
  // The negated test also catches a NaN noise level. With P.y = 0, k no longer depends on the
  // detail's size.
  if (!(n > 0)) return JXVector::vectorWithX(static_cast<double>(-s), 0, static_cast<double>(-s));
  const float t = static_cast<float>(static_cast<double>(s + 1.0f) / -0.019999999552965164);
  return JXVector::vectorWithX(static_cast<double>(-s - t * n), static_cast<double>(t) / 3, static_cast<double>(-s));
}
