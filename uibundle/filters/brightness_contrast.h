// The brightness and contrast change that the material map's stage and the
// brightness-contrast filter share: each colour value v becomes v·k + o,
// with the contrast scaling about 0.5 and the brightness shifting.
#pragma once

#include <cmath>

#include "filters/kernel_unit_clamp.h"

namespace generator_support {

// k = 4^contrast (the power in double precision) and
// o = brightness + (1 - k)·0.5 (double precision), each narrowed to single.
inline void brightnessContrastNumbers(float brightness, float contrast, float* k, float* o) {
  *k = static_cast<float>(std::pow(4.0, static_cast<double>(contrast)));
  *o = static_cast<float>(brightness + (1 - static_cast<double>(*k)) * 0.5);
}

}  // namespace generator_support

// A kernel of that change named NAME(sampler image, float k, float o): it
// acts on the unpremultiplied colour, keeps alpha, and holds the colour to
// 0 … 1 (NaN as 0) before premultiplying it again.
#define HV_BRIGHTNESS_CONTRAST_KERNEL(NAME)                        \
  "kernel vec4 " NAME "(sampler image, float k, float o) {\n"      \
  "  vec4 s = sample(image, samplerCoord(image));\n"               \
  "  vec4 c = unpremultiply(s);\n"                                 \
  "  vec4 v = vec4(c.rgb * k + o, c.a);\n"                         \
  HV_KERNEL_UNIT_CLAMP("v", "vc")                                  \
  "  return premultiply(vc);\n"                                    \
  "}\n"
