#ifndef HELVIN_TOOLKIT_SCAN_CONVERTER_MATH_H
#define HELVIN_TOOLKIT_SCAN_CONVERTER_MATH_H

// Arithmetic shared by the scan converter's stages: float conversion and
// estimates, and cubic Bezier helpers one coordinate at a time (values in
// power form, cuts at a parameter, the parameters where a coordinate turns).

#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace LV::ScanConverter {

// The nearest 32-bit float; magnitudes that round beyond the float range
// become infinities. A plain conversion of those is undefined, so the
// processor's own conversion is used where there is one.
inline float to_float(double v) {
#if defined(__SSE2__)
  return _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(v)));
#else
  if (v > FLT_MAX) return INFINITY;
  if (v < -FLT_MAX) return -INFINITY;
  return static_cast<float>(v);
#endif
}

// 1/v from the single-precision estimate (about 12 bits), unrefined.
inline float reciprocal_estimate(float v) {
#if defined(__SSE__)
  return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(v)));
#else
  return 1.0f / v;
#endif
}

// 1/sqrt(v) from the single-precision estimate, refined by two Newton steps.
inline float reciprocal_sqrt(float v) {
#if defined(__SSE__)
  float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(v)));
  r = r * (1.5f - 0.5f * v * r * r);
  r = r * (1.5f - 0.5f * v * r * r);
  return r;
#else
  return 1.0f / std::sqrt(v);
#endif
}

// The coordinate at t of the cubic with control values v[0..3].
inline double cubic_at(const double v[4], double t) {
  const double d1 = v[1] - v[0];
  const double d2 = v[0] - 2 * v[1] + v[2];
  const double d3 = v[3] - 3 * v[2] + 3 * v[1] - v[0];
  return v[0] + t * (3 * d1 + t * (3 * d2 + t * d3));
}

// Its derivative at t.
inline double cubic_slope(const double v[4], double t) {
  const double d1 = v[1] - v[0];
  const double d2 = v[0] - 2 * v[1] + v[2];
  const double d3 = v[3] - 3 * v[2] + 3 * v[1] - v[0];
  return 3 * d1 + t * (6 * d2 + t * 3 * d3);
}

// The control values of the part [0, t].
inline void cubic_head(const double v[4], double t, double out[4]) {
  const double d1 = v[1] - v[0];
  const double d2 = v[0] - 2 * v[1] + v[2];
  out[0] = v[0];
  out[1] = v[0] + t * d1;
  out[2] = v[0] + 2 * t * d1 + t * t * d2;
  out[3] = cubic_at(v, t);
}

// The control values of the part [t, 1].
inline void cubic_tail(const double v[4], double t, double out[4]) {
  const double s = 1 - t;
  out[0] = cubic_at(v, t);
  out[1] = v[3] - 2 * s * (v[3] - v[2]) + s * s * (v[3] - 2 * v[2] + v[1]);
  out[2] = v[3] - s * (v[3] - v[2]);
  out[3] = v[3];
}

// Where the coordinate with control values v[0..3] turns, as the
// parameters of successive cuts: the first on the whole curve, a second on
// the part left after the first. Only turns inside [1e-10, 0.9999999999]
// cut. Returns the number of cuts (0 to 2).
int cubic_turns(const double v[4], double cuts[2]);

}  // namespace LV::ScanConverter

#endif
