// The kernel noiseReduction, which filters of more than one family apply
// (the noise reduction of the sharpening family and a stylize overlay):
// one process-wide slot. Each filter hands its own region method with each
// application, so one family's region never reaches the other's passes.
#pragma once

#include "platform/runtime/ref.h"

class JXKernel;
class JXVector;

// noiseReduction(sampler src, vec2 offsets, vec3 weights, vec3 P), src read
// with linear filtering. The blur b = weights.z · c + weights.x · (the four
// axial linear taps offsets.x away) + weights.y · (the four diagonal taps
// (±offsets.y, ±offsets.y)); the detail d = c − b (premultiplied, all four
// components) and its size m = |d.r| + |d.g| + |d.b|. The result is
// c − k·d with k = min(max(P.x + P.y·m, P.z), 1): small details (noise)
// move toward the blur (k up to 1, the blur itself), large ones are
// sharpened (k = P.z < 0). P = (0, 0, 0) gives back c. The taps read at
// most two pixels away. Null when the kernel does not compile.
JXKernel* JXNoiseReductionKernel();

// The kernel's P for a sharpness s and a noise level n, as the filters that
// apply it compute it: t = (s + 1) / -0.02f (the float widened) in double
// precision, rounded to single; P = (-s - t·n, t / 3, -s) for n > 0, else
// (-s, 0, -s).
Ref<JXVector> JXNoiseReductionParameters(float sharpness, float noiseLevel);
