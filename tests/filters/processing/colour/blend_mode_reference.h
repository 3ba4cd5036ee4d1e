// Double-precision references of the blend modes on premultiplied colour:
// the blend functions of the compositing standards (and this library's own
// for the private modes), composited as source over.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>

namespace blend_reference {

// Premultiplied foreground f and background b in, premultiplied result out.
using Rule = std::function<void(const double f[4], const double b[4], double out[4])>;
// A separable blend function of the background and foreground colours.
using Blend = std::function<double(double cb, double cs)>;

inline double unpremultiplied(double c, double a) { return a > 0 ? c / a : 0; }

// (1 - ab) Cs + (1 - as) Cb + as ab B, alpha as + ab - as ab; B the blend of
// the unpremultiplied colours.
inline void sourceOver(const double f[4], const double b[4], const double blended[3], double out[4]) {
  for (int c = 0; c < 3; c++) out[c] = f[c] * (1 - b[3]) + b[c] * (1 - f[3]) + f[3] * b[3] * blended[c];
  out[3] = f[3] + b[3] - f[3] * b[3];
}

inline Rule separable(Blend blend) {
  return [blend](const double f[4], const double b[4], double out[4]) {
    double m[3];
    for (int c = 0; c < 3; c++) m[c] = blend(unpremultiplied(b[c], b[3]), unpremultiplied(f[c], f[3]));
    sourceOver(f, b, m, out);
  };
}

inline double dodge(double cb, double cs) { return cb == 0 ? 0 : cs >= 1 ? 1 : std::min(1.0, cb / (1 - cs)); }
inline double burn(double cb, double cs) { return cb >= 1 ? 1 : cs <= 0 ? 0 : 1 - std::min(1.0, (1 - cb) / cs); }
inline double softLight(double cb, double cs) {
  if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
  const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
  return cb + (2 * cs - 1) * (d - cb);
}
inline double hardLight(double cb, double cs) {
  return cs <= 0.5 ? cb * 2 * cs : cb + (2 * cs - 1) - cb * (2 * cs - 1);
}

// The non-separable helpers of the standards.
inline double lum(const double c[3]) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
inline double sat(const double c[3]) {
  return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}
inline void clipColor(double c[3]) {
  const double l = lum(c), n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  if (n < 0)
    for (int i = 0; i < 3; i++) c[i] = l + (c[i] - l) * l / (l - n);
  if (x > 1)
    for (int i = 0; i < 3; i++) c[i] = l + (c[i] - l) * (1 - l) / (x - l);
}
inline void setLum(double c[3], double l) {
  const double d = l - lum(c);
  for (int i = 0; i < 3; i++) c[i] += d;
  clipColor(c);
}
inline void setSat(double c[3], double s) {
  const double n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  for (int i = 0; i < 3; i++) c[i] = x > n ? (c[i] - n) * s / (x - n) : 0;
}

enum class Hsl { kHue, kSaturation, kColor, kLuminosity };

inline Rule nonSeparable(Hsl mode) {
  return [mode](const double f[4], const double b[4], double out[4]) {
    double cs[3], cb[3], m[3];
    for (int c = 0; c < 3; c++) cs[c] = unpremultiplied(f[c], f[3]), cb[c] = unpremultiplied(b[c], b[3]);
    switch (mode) {
      case Hsl::kHue: std::copy(cs, cs + 3, m), setSat(m, sat(cb)), setLum(m, lum(cb)); break;
      case Hsl::kSaturation: std::copy(cb, cb + 3, m), setSat(m, sat(cs)), setLum(m, lum(cb)); break;
      case Hsl::kColor: std::copy(cs, cs + 3, m), setLum(m, lum(cb)); break;
      case Hsl::kLuminosity: std::copy(cb, cb + 3, m), setLum(m, lum(cs)); break;
    }
    sourceOver(f, b, m, out);
  };
}

inline double luma(const double c[4]) {
  return std::clamp(0.2125 * c[0] + 0.7154 * c[1] + 0.0721 * c[2], 0.0, 1.0);
}

}  // namespace blend_reference
