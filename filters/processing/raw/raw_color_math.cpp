/*
 * Converts temperature and tint to a chromaticity, a white or a correction matrix, and a
 * chromaticity back to temperature and tint. temp_to_xy supplies the locus point and temp_to_angle
 * the direction of a tint step from it; the forward and backward conversions share both, so they
 * stay inverses only while both use the same pair. tempTint_to_matrix joins this to the matrix
 * helpers. Functions that refuse an input leave their output as it was, so callers here preset the
 * buffer where that can happen.
 */
#include "filters/processing/raw/raw_color_math.h"

#include <algorithm>
#include <cmath>

namespace raw_color_math {

const double kBradford[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
// Stored with six decimals rather than computed from the forward matrix.
const double kInvBradford[9] = {0.986993,  -0.147054, 0.159963, 0.432305, 0.51836,
                                0.049291,  -0.008529, 0.040043, 0.968487};
const double kD50[3] = {0.9642, 1.0, 0.8249};

namespace {

const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

void copyMatrix(const double* in, double* out) { std::copy(in, in + 9, out); }

// CIE 1931 (x, y) to CIE 1960 (u, v) and back.
void xyToUv(double x, double y, double* u, double* v) {
  // For (0.3127, 0.329) d is 6.3226, which gives (u, v) of about (0.1978, 0.3122); uvToXy takes
  // that back to the same point.
  const double d = -2.0 * x + 12.0 * y + 3.0;
  *u = 4.0 * x / d;
  *v = 6.0 * y / d;
}
void uvToXy(double u, double v, double* x, double* y) {
  const double d = 2.0 * u - 8.0 * v + 4.0;
  *x = 3.0 * u / d;
  *y = 2.0 * v / d;
}

double clampTemperature(double T) { return std::clamp(T, 2000.0, 50000.0); }

}  // namespace

void VectorMatrix(const double* v, const double* M, double* out) {
  // Copied first so that out may be v itself, as phosphors_to_rgbxyz_matrix does with R, G and B.
  const double a = v[0], b = v[1], c = v[2];
  for (int i = 0; i < 3; ++i) out[i] = M[3 * i] * a + M[3 * i + 1] * b + M[3 * i + 2] * c;
}

void MatrixMatrix(const double* A, const double* B, double* out) {
  // Built in a local because tempTint_to_matrix passes the same array as A and out.
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[3 * i + j] = B[3 * i] * A[j] + B[3 * i + 1] * A[3 + j] + B[3 * i + 2] * A[6 + j];
  copyMatrix(r, out);
}

int InvertMatrix(const double* M, double* out) {
  const double a0 = M[0], a1 = M[1], a2 = M[2], a3 = M[3], a4 = M[4], a5 = M[5], a6 = M[6], a7 = M[7], a8 = M[8];
  const double det = a0 * a4 * a8 - a6 * a4 * a2 + a3 * a2 * a7 - a3 * a1 * a8 + a1 * a5 * a6 - a0 * a5 * a7;
  // Only an exact zero is refused; a tiny determinant still divides and gives very large entries.
  if (det == 0.0) return -1;
  const double r[9] = {(a4 * a8 - a7 * a5) / det, (a7 * a2 - a1 * a8) / det, (a1 * a5 - a4 * a2) / det,
                       (a5 * a6 - a3 * a8) / det, (a8 * a0 - a2 * a6) / det, (a3 * a2 - a0 * a5) / det,
                       (a3 * a7 - a6 * a4) / det, (a6 * a1 - a0 * a7) / det, (a0 * a4 - a3 * a1) / det};
  copyMatrix(r, out);
  return 0;
}

// A zero cone response of the source would divide by zero, and a
// non-finite one would spread NaN through every product made from the
// result; either adapts nothing.
void GetAdaptationMatrix(const double* srcWhite, const double* dstWhite, double* out) {
  double rs[3], rd[3];
  VectorMatrix(srcWhite, kBradford, rs);
  VectorMatrix(dstWhite, kBradford, rd);
  double D[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (rs[i] == 0.0 || !std::isfinite(rs[i]) || !std::isfinite(rd[i])) {
      copyMatrix(kIdentity, out);
      return;
    }
    D[4 * i] = rd[i] / rs[i];
  }
  // D x kBradford first, then kInvBradford in front: into cone responses, scale each by
  // destination over source, and back to XYZ.
  double r[9];
  MatrixMatrix(kBradford, D, r);
  MatrixMatrix(r, kInvBradford, out);
}

void phosphors_to_rgbxyz_matrix(double* out, double rx, double ry, double gx, double gy, double bx, double by,
                                double wx, double wy) {
  const double Dn = ((gx - bx) * ry - (rx - bx) * gy + (rx - gx) * by) * wy;
  // Also refuses a NaN determinant, which the range test lets through.
  if (!(Dn <= -0.0001 || Dn >= 0.0001)) return;
  // Yr, Yg and Yb are the luminances, by Cramer's rule, at which the three primaries add up to the
  // white with Y = 1. Their sum is therefore 1, and RGB (1, 1, 1) lands on the white.
  const double Yr = ((gx - bx) * wy - (wx - bx) * gy + (wx - gx) * by) * ry / Dn;
  const double Yg = -gy * ((rx - bx) * wy - (wx - bx) * ry + (wx - rx) * by) / Dn;
  const double Yb = ((rx - gx) * wy - (wx - gx) * ry + (wx - rx) * gy) * by / Dn;
  double R[3] = {rx * Yr / ry, Yr, Yr * ((1 - rx) / ry - 1)};
  double G[3] = {gx * Yg / gy, Yg, Yg * ((1 - gx) / gy - 1)};
  double B[3] = {bx * Yb / by, Yb, Yb * ((1 - bx) / by - 1)};
  const double W[3] = {wx / wy, 1.0, (1 - wx - wy) / wy};
  double A[9];
  GetAdaptationMatrix(W, kD50, A);
  VectorMatrix(R, A, R);
  VectorMatrix(G, A, G);
  VectorMatrix(B, A, B);
  const double r[9] = {R[0], G[0], B[0], R[1], G[1], B[1], R[2], G[2], B[2]};
  copyMatrix(r, out);
}

// For these primaries Dn is about -0.0704, well outside the refused range, so out is always
// written. tempTint_to_matrix relies on that, as it passes an uninitialised matrix.
void rgb_to_xyz_matrix(double* out) {
  phosphors_to_rgbxyz_matrix(out, 0.63, 0.34, 0.295, 0.605, 0.155, 0.077, 0.3127, 0.329);
}

// A daylight-locus approximation with the radiation constant corrected
// from 1.438 to 1.4388; outside 2000 ... 50000 K the end values hold.
void temp_to_xy(double* x, double* y, double T) {
  double m, px;
  if (T < 2000) {
    m = 0.4997219905476785;
    px = -0.6734 * m * m + 1.0874 * m + 0.15259;
  } else if (T > 50000) {
    m = 0.019988879621907145;
    px = -2.0064 * m * m * m + 1.9018 * m * m + 0.24748 * m + 0.23704;
  } else {
    // At 6500 K m is about 0.15376, and the middle cubic gives x = 0.3127 and then y = 0.3290.
    m = 1000 / (T * 1.4388 / 1.438);
    if (T < 4500)
      px = -0.6734 * m * m + 1.0874 * m + 0.15259;
    else if (T < 7000)
      px = -4.607 * m * m * m + 2.9678 * m * m + 0.09911 * m + 0.244063;
    else
      px = -2.0064 * m * m * m + 1.9018 * m * m + 0.24748 * m + 0.23704;
  }
  // 0.2751 makes the two branches meet at x = 0.35 within 3e-6.
  const double py = px > 0.35 ? -1.3295 * px * px * px - 1.05 * px * px + 2 * px - 0.15247
                              : -3 * px * px + 2.87 * px - 0.2751;
  *x = px;
  *y = py;
}

// Falls from about -0.26 at 50000 K to about -1.48 at 2000 K, so the cosine stays positive and the
// tangent finite, as xy_to_tempTint needs. At 6500 K it is about -0.629, so a positive tint lowers
// u and raises v.
double temp_to_angle(double T) {
  const double m = 1000 / clampTemperature(T);
  const double m2 = m * m;
  return -36.855 * m2 * m2 + 49.864 * m2 * m - 19.656 * m2 - 0.5063 * m - 0.2464;
}

// Bisection for the largest fraction f of 150 whose tinted point stays in
// the valid region: f = 1, 0, then +-0.5, +-0.25, ... over 17 probes.
double maxTintForTemp(double T) {
  double xL, yL, uL, vL;
  temp_to_xy(&xL, &yL, T);
  xyToUv(xL, yL, &uL, &vL);
  const double a = temp_to_angle(T);
  double result = 150, f = 1, step = 1;
  for (int i = 0; i < 17; ++i) {
    const double pu = uL - std::cos(a) * 150 * f / 3000;
    const double pv = vL - std::sin(a) * 150 * f / 3000;
    double px, py;
    uvToXy(pu, pv, &px, &py);
    const bool pass = pv <= 0.4 - 0.1 * pu && px + py <= 1 && py <= 0.86 * (1.039 - px);
    if (pass) {
      // After a pass the later probes all lie above it, so the last pass written is the largest.
      // At 6500 K the first probe, near (0.2985, 0.4319), already passes and the answer is 150.
      result = 150 * f;
      if (i == 0) break;
    }
    if (i == 16) break;
    f = pass ? f + step : f - step;
    step /= 2;
  }
  return result;
}

void tempTint_to_xy(double* x, double* y, double T, double tint) {
  T = clampTemperature(T);
  // Positive tints are rescaled before the clamp so that +150 reaches the
  // boundary of the valid region.
  if (tint > 0) tint = tint * maxTintForTemp(T) / 150;
  tint = std::clamp(tint, -150.0, 150.0);
  double xL, yL, uL, vL;
  temp_to_xy(&xL, &yL, T);
  xyToUv(xL, yL, &uL, &vL);
  // The angle comes from the clamped T, the same temperature as the locus point. Negative tints
  // are not rescaled, only clamped.
  const double a = temp_to_angle(T);
  uvToXy(uL - tint * std::cos(a) / 3000, vL - tint * std::sin(a) / 3000, x, y);
}

void tempTint_to_XYZ(double* out, double T, double tint) {
  double x, y;
  tempTint_to_xy(&x, &y, T, tint);
  if (y < 1e-20) return;
  out[0] = x / y;
  out[1] = 1;
  out[2] = (1 - x) / y - 1;
}

void tempTint_to_matrix(double* out, double T, double tint) {
  // Zeros matter: if tempTint_to_XYZ declines to write, the cone responses are 0 and the
  // adaptation becomes the identity.
  double W[3] = {0, 0, 0};
  tempTint_to_XYZ(W, T, tint);
  double A[9], M[9], Mi[9];
  GetAdaptationMatrix(W, kD50, A);
  rgb_to_xyz_matrix(M);
  copyMatrix(kIdentity, Mi);
  InvertMatrix(M, Mi);
  double r[9];
  copyMatrix(kIdentity, r);
  // The factors pile up on the left, so r ends as Mi x A x M: RGB to XYZ, adapt the white, then
  // back to RGB. Reordering these calls changes the result.
  MatrixMatrix(r, M, r);
  MatrixMatrix(r, A, r);
  MatrixMatrix(r, Mi, r);
  copyMatrix(r, out);
}

// Bisection over s in (0, 1), T = 1000 / (0.48 s + 0.02), for the
// temperature whose isotemperature line passes through (x, y).
void xy_to_tempTint(double* T, double* tint, double x, double y) {
  double u, v;
  xyToUv(x, y, &u, &v);
  double s = 0.5, step = 0.25;
  double Tc = 0, k = 0, du = 0, dv = 0, a = 0;
  for (int i = 0; i < 15; ++i) {
    // Even steps of s are even steps of 1 / T. The first probe is 1000 / 0.26, about 3846 K, and s
    // never reaches 0 or 1, so Tc stays inside 2000 to 50000.
    Tc = 1000 / (0.48 * s + 0.02);
    double xc, yc, uc, vc;
    temp_to_xy(&xc, &yc, Tc);
    xyToUv(xc, yc, &uc, &vc);
    a = temp_to_angle(Tc);
    k = std::tan(a);
    du = u - uc;
    dv = v - vc;
    // A positive value puts the point on the warm side of the line through the probe, so s grows
    // and the temperature falls.
    s = dv - du * k > 0 ? s + step : s - step;
    if (i < 14) step /= 2;
  }
  // Uses Tc, k, du, dv and a of the last probe. Since 1 / (k * k + 1) is the squared cosine, this
  // is the offset projected on the line's direction, times -3000.
  double t = -3000 * (k * dv + du) / (k * k + 1) / std::cos(a);
  // Undoes the rescaling in tempTint_to_xy: where the limit is 100, a tint of 75 was applied as
  // 50, and 50 reads back as 75.
  if (t > 0) t = t * 150 / maxTintForTemp(Tc);
  if (t < -150) t = -150;
  if (t > 150) t = 150;
  *T = Tc;
  *tint = t;
}

}  // namespace raw_color_math
