#include "toolkit/transform3d.h"

#include <cmath>
#include <cstring>

#include "platform/dizuzi/geometry.h"

namespace {

// Transforms are handled as plain arrays of sixteen doubles in row order,
// copied in and out so that every input is read before any output is written.
struct Mat {
  double m[16];
};

inline Mat load(const LVTransform3D *t) {
  Mat r;
  std::memcpy(r.m, t, sizeof r.m);
  return r;
}

inline void store(LVTransform3D *t, const Mat &r) { std::memcpy(t, r.m, sizeof r.m); }

// Two doubles side by side, so that a row is read and written as two pairs.
typedef double Pair __attribute__((vector_size(16)));

// One row of t x translation: x, y and z gain w times the offsets; w stays.
// The row is written as two whole pairs (w too, unchanged), so that later
// reads of it in pairs are served from the stores.
inline void translate_row(double *row, Pair txy, double tz) {
  Pair xy, zw;
  std::memcpy(&xy, row, sizeof xy);
  std::memcpy(&zw, row + 2, sizeof zw);
  const double w = zw[1];
  const Pair ww = {w, w};
  xy = xy + ww * txy;
  zw = Pair{zw[0] + w * tz, w};
  std::memcpy(row, &xy, sizeof xy);
  std::memcpy(row + 2, &zw, sizeof zw);
}

}  // namespace

extern "C" {

const LVTransform3D LVTransform3DIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void LVTransform3DMakeTranslation_(LVTransform3D *out, double tx, double ty, double tz) {
  *out = LVTransform3DIdentity;
  out->m41 = tx;
  out->m42 = ty;
  out->m43 = tz;
}

LVTransform3D LVTransform3DMakeTranslation(double tx, double ty, double tz) {
  LVTransform3D r;
  LVTransform3DMakeTranslation_(&r, tx, ty, tz);
  return r;
}

void LVTransform3DMakeScale_(LVTransform3D *out, double sx, double sy, double sz) {
  *out = LVTransform3DIdentity;
  out->m11 = sx;
  out->m22 = sy;
  out->m33 = sz;
}

LVTransform3D LVTransform3DMakeScale(double sx, double sy, double sz) {
  LVTransform3D r;
  LVTransform3DMakeScale_(&r, sx, sy, sz);
  return r;
}

void LVTransform3DMakeRotation_(LVTransform3D *out, double angle, double x, double y,
                                double z) {
  LVTransform3D r = LVTransform3DIdentity;
  double s = std::sin(angle);
  double c = std::cos(angle);
  // Snap values within 1e-7 of an axis so that quarter and half turns are exact.
  if (std::fabs(s) < 1e-7) {
    s = 0.0;
    c = c > 0 ? 1.0 : -1.0;
  } else if (std::fabs(c) < 1e-7) {
    c = 0.0;
    s = s > 0 ? 1.0 : -1.0;
  }

  if (x == 1.0 && y == 0.0 && z == 0.0) {
    r.m22 = c;
    r.m23 = s;
    r.m32 = -s;
    r.m33 = c;
  } else if (x == 0.0 && y == 1.0 && z == 0.0) {
    r.m11 = c;
    r.m13 = -s;
    r.m31 = s;
    r.m33 = c;
  } else if (x == 0.0 && y == 0.0 && z == 1.0) {
    r.m11 = c;
    r.m12 = s;
    r.m21 = -s;
    r.m22 = c;
  } else {
    double len2 = x * x + y * y + z * z;
    bool usable = true;
    if (len2 != 1.0) {
      double len = std::sqrt(len2);
      // Too short an axis (the zero axis included) leaves the identity.
      if (!(len >= 1e-6)) {
        usable = false;
      } else {
        x /= len;
        y /= len;
        z /= len;
      }
    }
    if (usable) {
      double t = 1.0 - c;
      r.m11 = (1.0 - x * x) * c + x * x;
      r.m12 = x * y * t + z * s;
      r.m13 = x * z * t - y * s;
      r.m21 = x * y * t - z * s;
      r.m22 = (1.0 - y * y) * c + y * y;
      r.m23 = y * z * t + x * s;
      r.m31 = x * z * t + y * s;
      r.m32 = y * z * t - x * s;
      r.m33 = (1.0 - z * z) * c + z * z;
    }
  }
  *out = r;
}

LVTransform3D LVTransform3DMakeRotation(double angle, double x, double y, double z) {
  LVTransform3D r;
  LVTransform3DMakeRotation_(&r, angle, x, y, z);
  return r;
}

void LVTransform3DMakeAffineTransform_(LVTransform3D *out, const DXAffineTransform *m) {
  DXAffineTransform a = *m;
  *out = LVTransform3DIdentity;
  out->m11 = a.a;
  out->m12 = a.b;
  out->m21 = a.c;
  out->m22 = a.d;
  out->m41 = a.tx;
  out->m42 = a.ty;
}

LVTransform3D LVTransform3DMakeAffineTransform(DXAffineTransform m) {
  LVTransform3D r;
  LVTransform3DMakeAffineTransform_(&r, &m);
  return r;
}

void LVTransform3DTranslate_(LVTransform3D *t, double tx, double ty, double tz) {
  Mat a = load(t);
  for (int j = 0; j < 4; j++) {
    a.m[12 + j] = tx * a.m[j] + ty * a.m[4 + j] + tz * a.m[8 + j] + a.m[12 + j];
  }
  store(t, a);
}

LVTransform3D LVTransform3DTranslate(LVTransform3D t, double tx, double ty, double tz) {
  LVTransform3DTranslate_(&t, tx, ty, tz);
  return t;
}

// Works on the rows in place (each row reads only its own w, which it
// keeps): a copy of the whole matrix through a local array made the
// compiler write the rows in halves and read them back whole, which stalls
// the loads.
void LVTransform3DTranslateRight_(LVTransform3D *t, double tx, double ty, double tz) {
  const Pair txy = {tx, ty};
  translate_row(&t->m11, txy, tz);
  translate_row(&t->m21, txy, tz);
  translate_row(&t->m31, txy, tz);
  translate_row(&t->m41, txy, tz);
}

LVTransform3D LVTransform3DTranslateRight(LVTransform3D t, double tx, double ty, double tz) {
  LVTransform3DTranslateRight_(&t, tx, ty, tz);
  return t;
}

void LVTransform3DScale_(LVTransform3D *t, double sx, double sy, double sz) {
  Mat a = load(t);
  const double s[3] = {sx, sy, sz};
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 4; j++) a.m[4 * i + j] *= s[i];
  }
  store(t, a);
}

LVTransform3D LVTransform3DScale(LVTransform3D t, double sx, double sy, double sz) {
  LVTransform3DScale_(&t, sx, sy, sz);
  return t;
}

void LVTransform3DRotate_(LVTransform3D *t, double angle, double x, double y, double z) {
  LVTransform3D r;
  LVTransform3DMakeRotation_(&r, angle, x, y, z);
  LVTransform3DConcat_(t, &r, t);
}

LVTransform3D LVTransform3DRotate(LVTransform3D t, double angle, double x, double y, double z) {
  LVTransform3DRotate_(&t, angle, x, y, z);
  return t;
}

// (a x b)_ij = sum over k of a_ik * b_kj, summed in order of k; b is held
// in registers as pairs of columns and each row of a is read just before
// the row of the product that replaces it, so out may be a or b.
void LVTransform3DConcat_(LVTransform3D *out, const LVTransform3D *a, const LVTransform3D *b) {
  const double *bm = &b->m11;
  auto pair = [](const double *p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  const Pair b0 = pair(bm), b1 = pair(bm + 4), b2 = pair(bm + 8), b3 = pair(bm + 12);
  const Pair c0 = pair(bm + 2), c1 = pair(bm + 6), c2 = pair(bm + 10), c3 = pair(bm + 14);
  const double *am = &a->m11;
  double *om = &out->m11;
  for (int i = 0; i < 4; i++) {
    const double *ai = am + 4 * i;
    const Pair a0 = {ai[0], ai[0]}, a1 = {ai[1], ai[1]}, a2 = {ai[2], ai[2]}, a3 = {ai[3], ai[3]};
    const Pair r01 = a0 * b0 + a1 * b1 + a2 * b2 + a3 * b3;
    const Pair r23 = a0 * c0 + a1 * c1 + a2 * c2 + a3 * c3;
    std::memcpy(om + 4 * i, &r01, sizeof r01);
    std::memcpy(om + 4 * i + 2, &r23, sizeof r23);
  }
}

LVTransform3D LVTransform3DConcat(LVTransform3D a, LVTransform3D b) {
  LVTransform3D r;
  LVTransform3DConcat_(&r, &a, &b);
  return r;
}

void LVTransform3DConcatAffineTransform_(LVTransform3D *out, const DXAffineTransform *m,
                                         const LVTransform3D *t) {
  DXAffineTransform f = *m;
  Mat a = load(t);
  Mat r = a;
  for (int j = 0; j < 4; j++) {
    r.m[j] = f.a * a.m[j] + f.b * a.m[4 + j];
    r.m[4 + j] = f.c * a.m[j] + f.d * a.m[4 + j];
    r.m[12 + j] = f.tx * a.m[j] + f.ty * a.m[4 + j] + a.m[12 + j];
  }
  store(out, r);
}

LVTransform3D LVTransform3DConcatAffineTransform(DXAffineTransform m, LVTransform3D t) {
  LVTransform3D r;
  LVTransform3DConcatAffineTransform_(&r, &m, &t);
  return r;
}

bool LVTransform3DInvert_(LVTransform3D *out, const LVTransform3D *t) {
  if (LVTransform3DIsAffine_(t)) {
    DXAffineTransform a;
    LVTransform3DGetAffineTransform_(&a, t);
    a = DXAffineTransformInvert(a);
    LVTransform3DMakeAffineTransform_(out, &a);
    return true;
  }

  const Mat a = load(t);
  const double m11 = a.m[0], m12 = a.m[1], m13 = a.m[2], m14 = a.m[3];
  const double m21 = a.m[4], m22 = a.m[5], m23 = a.m[6], m24 = a.m[7];
  const double m31 = a.m[8], m32 = a.m[9], m33 = a.m[10], m34 = a.m[11];
  const double m41 = a.m[12], m42 = a.m[13], m43 = a.m[14], m44 = a.m[15];

  // 2x2 minors of rows 3 and 4 (column pairs 12, 13, 14, 23, 24, 34).
  const double s0 = m31 * m42 - m32 * m41;
  const double s1 = m31 * m43 - m33 * m41;
  const double s2 = m31 * m44 - m34 * m41;
  const double s3 = m32 * m43 - m33 * m42;
  const double s4 = m32 * m44 - m34 * m42;
  const double s5 = m33 * m44 - m34 * m43;

  // Cofactors of row 1, built from the minors above.
  const double c11 = m22 * s5 - m23 * s4 + m24 * s3;
  const double c12 = -(m21 * s5 - m23 * s2 + m24 * s1);
  const double c13 = m21 * s4 - m22 * s2 + m24 * s0;
  const double c14 = -(m21 * s3 - m22 * s1 + m23 * s0);

  const double det = m11 * c11 + m12 * c12 + m13 * c13 + m14 * c14;
  if (det == 0.0 || std::isnan(det)) return false;
  const double r = 1.0 / det;

  // 2x2 minors of rows 1 and 2.
  const double k0 = m11 * m22 - m12 * m21;
  const double k1 = m11 * m23 - m13 * m21;
  const double k2 = m11 * m24 - m14 * m21;
  const double k3 = m12 * m23 - m13 * m22;
  const double k4 = m12 * m24 - m14 * m22;
  const double k5 = m13 * m24 - m14 * m23;

  Mat inv;
  // Column j of the inverse holds the cofactors of row j, divided by det.
  inv.m[0] = c11 * r;
  inv.m[4] = c12 * r;
  inv.m[8] = c13 * r;
  inv.m[12] = c14 * r;

  inv.m[1] = -(m12 * s5 - m13 * s4 + m14 * s3) * r;
  inv.m[5] = (m11 * s5 - m13 * s2 + m14 * s1) * r;
  inv.m[9] = -(m11 * s4 - m12 * s2 + m14 * s0) * r;
  inv.m[13] = (m11 * s3 - m12 * s1 + m13 * s0) * r;

  inv.m[2] = (m42 * k5 - m43 * k4 + m44 * k3) * r;
  inv.m[6] = -(m41 * k5 - m43 * k2 + m44 * k1) * r;
  inv.m[10] = (m41 * k4 - m42 * k2 + m44 * k0) * r;
  inv.m[14] = -(m41 * k3 - m42 * k1 + m43 * k0) * r;

  inv.m[3] = -(m32 * k5 - m33 * k4 + m34 * k3) * r;
  inv.m[7] = (m31 * k5 - m33 * k2 + m34 * k1) * r;
  inv.m[11] = -(m31 * k4 - m32 * k2 + m34 * k0) * r;
  inv.m[15] = (m31 * k3 - m32 * k1 + m33 * k0) * r;

  store(out, inv);
  return true;
}

LVTransform3D LVTransform3DInvert(LVTransform3D t) {
  LVTransform3D r;
  if (!LVTransform3DInvert_(&r, &t)) return t;
  return r;
}

bool LVTransform3DEqualToTransform_(const LVTransform3D *a, const LVTransform3D *b) {
  Mat x = load(a), y = load(b);
  for (int i = 0; i < 16; i++) {
    if (!(x.m[i] == y.m[i])) return false;
  }
  return true;
}

bool LVTransform3DEqualToTransform(LVTransform3D a, LVTransform3D b) {
  return LVTransform3DEqualToTransform_(&a, &b);
}

bool LVTransform3DIsIdentity_(const LVTransform3D *t) {
  return LVTransform3DEqualToTransform_(t, &LVTransform3DIdentity);
}

bool LVTransform3DIsIdentity(LVTransform3D t) { return LVTransform3DIsIdentity_(&t); }

bool LVTransform3DIsAffine_(const LVTransform3D *t) {
  return t->m13 == 0.0 && t->m14 == 0.0 && t->m23 == 0.0 && t->m24 == 0.0 && t->m31 == 0.0 &&
         t->m32 == 0.0 && t->m34 == 0.0 && t->m43 == 0.0 && t->m33 == 1.0 && t->m44 == 1.0;
}

bool LVTransform3DIsAffine(LVTransform3D t) { return LVTransform3DIsAffine_(&t); }

void LVTransform3DGetAffineTransform_(DXAffineTransform *out, const LVTransform3D *t) {
  DXAffineTransform a = {t->m11, t->m12, t->m21, t->m22, t->m41, t->m42};
  *out = a;
}

DXAffineTransform LVTransform3DGetAffineTransform(LVTransform3D t) {
  DXAffineTransform a;
  LVTransform3DGetAffineTransform_(&a, &t);
  return a;
}

void LVTransform3DTranspose(LVTransform3D *out, const LVTransform3D *in) {
  Mat a = load(in), r;
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) r.m[4 * j + i] = a.m[4 * i + j];
  }
  store(out, r);
}

bool LVTransform3DIs2DAffine(const LVTransform3D *t) {
  return std::fabs(t->m14) < 1e-6 && std::fabs(t->m24) < 1e-6 && std::fabs(t->m31) < 1e-6 &&
         std::fabs(t->m32) < 1e-6 && std::fabs(t->m34) < 1e-6 &&
         std::fabs(t->m44 - 1.0) < 1e-6;
}

bool LVTransform3DIsRectilinear(const LVTransform3D *t) {
  if (!(std::fabs(t->m14) < 1e-6 && std::fabs(t->m24) < 1e-6 &&
        std::fabs(t->m44 - 1.0) < 1e-6)) {
    return false;
  }
  return (std::fabs(t->m12) < 1e-6 && std::fabs(t->m21) < 1e-6) ||
         (std::fabs(t->m11) < 1e-6 && std::fabs(t->m22) < 1e-6);
}

}  // extern "C"

namespace {

// Squared x and y scale factors, divided by m44 squared unless m44 is 1.
void squared_scales(const LVTransform3D *t, double *sx2, double *sy2) {
  double x2 = t->m11 * t->m11 + t->m12 * t->m12;
  double y2 = t->m21 * t->m21 + t->m22 * t->m22;
  if (t->m44 != 1.0) {
    double r = 1.0 / (t->m44 * t->m44);
    x2 *= r;
    y2 *= r;
  }
  *sx2 = x2;
  *sy2 = y2;
}

}  // namespace

extern "C" {

double LVTransform3DGetScale(const LVTransform3D *t, double *sx, double *sy) {
  double x2, y2;
  squared_scales(t, &x2, &y2);
  if (x2 == 1.0 && y2 == 1.0) {
    if (sx) *sx = 1.0;
    if (sy) *sy = 1.0;
    return 1.0;
  }
  // Single precision is all the callers need.
  double x = static_cast<double>(std::sqrt(static_cast<float>(x2)));
  double y = static_cast<double>(std::sqrt(static_cast<float>(y2)));
  if (sx) *sx = x;
  if (sy) *sy = y;
  return (x + y) * 0.5;
}

void LVTransform3DGetScaleRecip(const LVTransform3D *t, double *rsx, double *rsy) {
  double x2, y2;
  squared_scales(t, &x2, &y2);
  if (x2 == 1.0 && y2 == 1.0) {
    if (rsx) *rsx = 1.0;
    if (rsy) *rsy = 1.0;
    return;
  }
  if (rsx) *rsx = static_cast<double>(1.0f / std::sqrt(static_cast<float>(x2)));
  if (rsy) *rsy = static_cast<double>(1.0f / std::sqrt(static_cast<float>(y2)));
}

}  // extern "C"
