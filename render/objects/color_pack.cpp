// Packing and unpacking the render tree's 32-bit colours.

#include "render/objects/color_pack.h"

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "platform/dizuzi/color.h"
#include "render/objects/object.h"
#include "render/objects/pattern.h"
#include "toolkit/color.h"

namespace LV::Render {
namespace {

uint32_t channel(double value) {
  const double v = value + 0.5;
  if (!(v > 0)) return 0;  // also NaN
  if (v >= 255) return 255;
  return uint32_t(v);
}

// The reciprocal as the processor's approximation refined by one Newton
// step, in single precision.
float reciprocal(float a) {
#if defined(__SSE__)
  const float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(a)));
#else
  const float r = 1.0f / a;
#endif
  return r * (2.0f - a * r);
}

}  // namespace

uint32_t pixel_color(const double rgba[4], bool premultiply) {
  const double alpha = rgba[3];
  uint32_t packed = 0;
  for (int i = 0; i < 3; ++i) {
    double v = rgba[i] * 255;
    if (premultiply) v *= alpha;
    packed = (packed << 8) | channel(v);
  }
  return (packed << 8) | channel(alpha * 255);
}

void float_color(uint32_t packed, float rgba[4], bool unpremultiply) {
  for (int i = 0; i < 4; ++i) rgba[i] = float((packed >> (24 - 8 * i)) & 0xFF) / 255.0f;
  if (!unpremultiply) return;
  if (rgba[3] == 0) {
    rgba[0] = rgba[1] = rgba[2] = 0;
    return;
  }
  const float r = reciprocal(rgba[3]);
  for (int i = 0; i < 3; ++i) rgba[i] *= r;
}

void convert_dxcolor(MRObject *value, DXColorSpace *space, uint32_t *packed, Ref<Object> *pattern) {
  *packed = 0;
  if (pattern) *pattern = nullptr;
  auto *color = dynamic_cast<DXColor *>(value);
  if (!color || !(color->alpha() > 0)) return;
  if (DXPattern *platform_pattern = color->pattern()) {
    // A pattern colour becomes a render pattern (no packed colour).
    if (pattern) *pattern = Pattern::new_pattern(platform_pattern, space);
    return;
  }
  double rgba[4] = {0, 0, 0, 0};
  LV_DXColorGetRGBComponents(color, space, rgba);
  *packed = pixel_color(rgba, true);
}

}  // namespace LV::Render
