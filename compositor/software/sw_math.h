#ifndef HELVIN_COMPOSITOR_SOFTWARE_SW_MATH_H
#define HELVIN_COMPOSITOR_SOFTWARE_SW_MATH_H

// Reciprocals and reciprocal square roots of the software rasteriser: the
// processor's estimates, refined by one Newton step where exactness matters,
// and the float-to-fixed conversion of texel coordinates.

#include <cmath>
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define HELVIN_SW_HAVE_SSE 1
#endif

namespace LV::OGL {

// 1 / x. A correctly rounded division rather than the processor's
// estimate with a Newton step: the estimate differs between processors and
// leaves exact cases (1 / 1, 1 / 2) one unit short, which moves coverage
// and colour values that are truncated afterwards.
inline float sw_recip(float x) { return 1.0f / x; }

// 1 / sqrt(x), the unrefined estimate (about 12 bits).
inline float sw_rsqrt_estimate(float x) {
#ifdef HELVIN_SW_HAVE_SSE
  return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
  return 1.0f / std::sqrt(x);
#endif
}

// 1 / sqrt(x), correctly rounded (see sw_recip).
inline float sw_rsqrt(float x) { return 1.0f / std::sqrt(x); }

// Truncates toward zero into a 64-bit fixed-point value. Values beyond
// 2^40 (far outside any texture) are held there, and NaN becomes 0, so
// that no conversion or later step overflows.
inline int64_t sw_fix(float v) {
  constexpr float kLimit = 1099511627776.0f;  // 2^40
  if (!(v > -kLimit)) return v != v ? 0 : -int64_t(1) << 40;
  if (!(v < kLimit)) return int64_t(1) << 40;
  return int64_t(v);
}

// Truncates toward zero into an int, holding out-of-range values at the
// limits and NaN at 0.
inline int sw_int(float v) {
  if (!(v > -2147483520.0f)) return v != v ? 0 : -2147483520;
  if (!(v < 2147483520.0f)) return 2147483520;
  return int(v);
}

}  // namespace LV::OGL

#endif
