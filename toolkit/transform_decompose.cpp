/*
 * Splits transforms into parts that can be blended separately, rebuilds transforms from such
 * parts, and interpolates by doing both. Points are row vectors, so a 3D matrix is the product
 * scale × skew × rotation × translation × perspective. Decomposing peels scale and skew off the
 * rows of the upper-left 3x3 block until a pure rotation is left; composing starts from the
 * perspective and multiplies each earlier factor on the left. The 3D interpolation blends
 * quaternions, the 2D one a plain angle and a leftover matrix.
 */
#include "toolkit/transform_decompose.h"

#include <cmath>
#include <cstring>

#include "platform/dizuzi/geometry.h"
#include "toolkit/point_rect.h"
#include "toolkit/transform3d.h"

// LV_DXAffineTransformInterpolate copies this record to and from an array of nine doubles, so an
// added field or padding has to stop the build.
static_assert(sizeof(LV_DXAffineTransformParts) == 9 * sizeof(double),
              "affine parts are nine doubles");

namespace {

double dot3(const double a[3], const double b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Scale factor of a row, normalising the row: a squared length of exactly 1
// keeps the row as it is.
double normalise(double r[3]) {
  double len2 = dot3(r, r);
  if (len2 == 1.0) return 1.0;
  double s = std::sqrt(len2);
  if (s != 1.0) {
    double inv = 1.0 / s;
    for (int j = 0; j < 3; j++) r[j] *= inv;
  }
  return s;
}

// r -= k * base
void subtract_scaled(double r[3], double k, const double base[3]) {
  for (int j = 0; j < 3; j++) r[j] -= k * base[j];
}

// Inverts the quaternion matrix built in LVTransform3DCompose, where the diagonal sum plus 1 is
// 4w² and m21 - m12 is 4wz. The rows must be orthonormal with determinant +1.
void quaternion_from_rows(const double r[3][3], double q[4]) {
  double x, y, z, w;
  double u = r[0][0] + r[1][1] + r[2][2] + 1.0;
  if (u > 0.0001) {
    double s = 0.5 / std::sqrt(u);
    w = 0.25 / s;
    x = (r[2][1] - r[1][2]) * s;
    y = (r[0][2] - r[2][0]) * s;
    z = (r[1][0] - r[0][1]) * s;
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    // With w near zero, dividing by it would lose precision, so the largest diagonal entry picks
    // the component to start from. A half turn about z has the diagonal (-1, -1, 1): u is 0, and
    // the z branch below gets q0 = 2, z = 1, w = 0.
    double q0 = std::sqrt(r[0][0] + 1.0 - r[1][1] - r[2][2]);
    x = q0 / 2.0;
    double s = 1.0 / (2.0 * q0);
    y = (r[0][1] + r[1][0]) * s;
    z = (r[2][0] + r[0][2]) * s;
    w = (r[2][1] - r[1][2]) * s;
  } else if (r[2][2] >= r[1][1]) {
    double q0 = std::sqrt(r[2][2] + 1.0 - r[1][1] - r[0][0]);
    z = q0 / 2.0;
    double s = 1.0 / (2.0 * q0);
    x = (r[2][0] + r[0][2]) * s;
    y = (r[1][2] + r[2][1]) * s;
    w = (r[1][0] - r[0][1]) * s;
  } else {
    double q0 = std::sqrt(r[1][1] + 1.0 - r[2][2] - r[0][0]);
    y = q0 / 2.0;
    double s = 1.0 / (2.0 * q0);
    x = (r[0][1] + r[1][0]) * s;
    z = (r[1][2] + r[2][1]) * s;
    w = (r[0][2] - r[2][0]) * s;
  }
  q[0] = x;
  q[1] = y;
  q[2] = z;
  q[3] = w;
}

// out = x * out, for the composition steps.
void premultiply(LVTransform3D *out, const LVTransform3D &x) { LVTransform3DConcat_(out, &x, out); }

// sin-like odd polynomial used for the slerp weights, in single precision.
float slerp_sine(float x) {
  float x2 = x * x;
  return x * (0.9844168f + x2 * (-0.1534627f + x2 * 0.0054653967f));
}

// Both matrices are read whole before the write, so out may be a or b.
void blend_entries(LVTransform3D *out, const LVTransform3D *a, const LVTransform3D *b,
                   double t) {
  double x[16], y[16];
  std::memcpy(x, a, sizeof x);
  std::memcpy(y, b, sizeof y);
  for (int i = 0; i < 16; i++) x[i] = x[i] + (y[i] - x[i]) * t;
  std::memcpy(out, x, sizeof x);
}

}  // namespace

extern "C" {

bool LVTransform3DDecompose(const LVTransform3D *t, LVTransform3DDecomposition *out,
                            bool quaternion) {
  LVTransform3D m = *t;
  if (m.m44 == 0.0) return false;

  // p is m with its fourth column reset to (0, 0, 0, 1), so that m = p × perspective.
  LVTransform3D p = m;
  p.m14 = 0.0;
  p.m24 = 0.0;
  p.m34 = 0.0;
  p.m44 = 1.0;

  double r[3][3] = {{m.m11, m.m12, m.m13}, {m.m21, m.m22, m.m23}, {m.m31, m.m32, m.m33}};
  double cross[3] = {r[1][1] * r[2][2] - r[1][2] * r[2][1], r[1][2] * r[2][0] - r[1][0] * r[2][2],
                     r[1][0] * r[2][1] - r[1][1] * r[2][0]};
  // This is the determinant of the block. Zero means dependent rows, which would leave a zero
  // scale to divide by further down.
  if (dot3(r[0], cross) == 0.0) return false;

  LVTransform3DDecomposition d;
  if (m.m14 != 0.0 || m.m24 != 0.0 || m.m34 != 0.0) {
    LVTransform3D inv = LVTransform3DIdentity;
    // The perspective column is the inverse of p times the fourth column of m; transposing the
    // inverse lets that column be handled as a row vector.
    LVTransform3DInvert_(&inv, &p);
    LVTransform3DTranspose(&inv, &inv);
    LVPoint row = {m.m14, m.m24, m.m34, m.m44};
    LVPointApplyTransform_(&row, &inv);
    d.perspective[0] = row.x;
    d.perspective[1] = row.y;
    d.perspective[2] = row.z;
    d.perspective[3] = row.w;
  } else {
    d.perspective[0] = 0.0;
    d.perspective[1] = 0.0;
    d.perspective[2] = 0.0;
    d.perspective[3] = 1.0;
  }

  d.translation[0] = m.m41;
  d.translation[1] = m.m42;
  d.translation[2] = m.m43;

  d.scale[0] = normalise(r[0]);

  // Each row gives up its part along the rows already done, and the length left over is its scale.
  // Rows (2, 0, 0) and (3, 4, 0) give scale x = 2, a raw skew of 3 and scale y = 4. Composing
  // scales after adding the skew, so the skew is stored divided, as 0.75: 4 × (0.75, 1) = (3, 4).
  d.skew[0] = dot3(r[0], r[1]);
  subtract_scaled(r[1], d.skew[0], r[0]);
  d.scale[1] = normalise(r[1]);
  d.skew[0] /= d.scale[1];

  d.skew[1] = dot3(r[0], r[2]);
  subtract_scaled(r[2], d.skew[1], r[0]);
  d.skew[2] = dot3(r[1], r[2]);
  subtract_scaled(r[2], d.skew[2], r[1]);
  d.scale[2] = normalise(r[2]);
  d.skew[1] /= d.scale[2];
  d.skew[2] /= d.scale[2];

  double c[3] = {r[1][1] * r[2][2] - r[1][2] * r[2][1], r[1][2] * r[2][0] - r[1][0] * r[2][2],
                 r[1][0] * r[2][1] - r[1][1] * r[2][0]};
  double handed = dot3(r[0], c);
  if (handed < 0.0 || std::isnan(handed)) {
    // A rotation cannot mirror, so the reflection moves into the scale; negating both factors
    // keeps their product. A scale of (-1, 1, 1) comes out as (-1, -1, -1) with a half turn about
    // x.
    for (int i = 0; i < 3; i++) {
      d.scale[i] = -d.scale[i];
      for (int j = 0; j < 3; j++) r[i][j] = -r[i][j];
    }
  }

  if (quaternion) {
    quaternion_from_rows(r, d.rotation);
  } else {
    // For turns about x, then y, then z, the first row is (cos ry cos rz, cos ry sin rz, -sin ry).
    // asin keeps ry within a quarter turn, so cos ry is not negative and cancels inside atan2.
    double ry = std::asin(-r[0][2]);
    double rx, rz;
    if (std::cos(ry) != 0.0) {
      rx = std::atan2(r[1][2], r[2][2]);
      rz = std::atan2(r[0][1], r[0][0]);
    } else {
      rx = std::atan2(r[1][0], r[1][1]);
      rz = 0.0;
    }
    d.rotation[0] = rx;
    d.rotation[1] = ry;
    d.rotation[2] = rz;
  }
  d.quaternion = quaternion;

  std::memcpy(out->scale, d.scale, sizeof d.scale);
  std::memcpy(out->skew, d.skew, sizeof d.skew);
  std::memcpy(out->translation, d.translation, sizeof d.translation);
  std::memcpy(out->perspective, d.perspective, sizeof d.perspective);
  // The Euler form has three angles; the fourth rotation field stays as it was.
  std::memcpy(out->rotation, d.rotation, (quaternion ? 4 : 3) * sizeof(double));
  out->quaternion = quaternion;
  return true;
}

void LVTransform3DCompose(LVTransform3D *out, const LVTransform3DDecomposition *dp) {
  const LVTransform3DDecomposition d = *dp;
  // Built from the last factor a point meets back to the first, since each step multiplies on the
  // left.
  LVTransform3D m = LVTransform3DIdentity;
  m.m14 = d.perspective[0];
  m.m24 = d.perspective[1];
  m.m34 = d.perspective[2];
  m.m44 = d.perspective[3];

  LVTransform3DTranslate_(&m, d.translation[0], d.translation[1], d.translation[2]);

  if (d.quaternion) {
    const double x = d.rotation[0], y = d.rotation[1], z = d.rotation[2], w = d.rotation[3];
    LVTransform3D q = LVTransform3DIdentity;
    // This is the transpose of what LVTransform3DMakeRotation_ builds for the same axis and angle.
    // quaternion_from_rows reads the same signs, so the two must change together.
    q.m11 = 1.0 - 2.0 * (y * y + z * z);
    q.m12 = 2.0 * (x * y - w * z);
    q.m13 = 2.0 * (x * z + w * y);
    q.m21 = 2.0 * (x * y + w * z);
    q.m22 = 1.0 - 2.0 * (x * x + z * z);
    q.m23 = 2.0 * (y * z - w * x);
    q.m31 = 2.0 * (x * z - w * y);
    q.m32 = 2.0 * (y * z + w * x);
    q.m33 = 1.0 - 2.0 * (x * x + y * y);
    premultiply(&m, q);
  } else {
    // Rotating about z first makes a point turn about x first, which is the order the angles were
    // extracted for.
    if (d.rotation[2] != 0.0) LVTransform3DRotate_(&m, d.rotation[2], 0.0, 0.0, 1.0);
    if (d.rotation[1] != 0.0) LVTransform3DRotate_(&m, d.rotation[1], 0.0, 1.0, 0.0);
    if (d.rotation[0] != 0.0) LVTransform3DRotate_(&m, d.rotation[0], 1.0, 0.0, 0.0);
  }

  // The order yz, xz, xy makes row 3 exactly (xz, yz, 1), as the decomposition measured it.
  // Reversed, m31 would also gain xy × yz.
  if (d.skew[2] != 0.0) {
    LVTransform3D s = LVTransform3DIdentity;
    s.m32 = d.skew[2];
    premultiply(&m, s);
  }
  if (d.skew[1] != 0.0) {
    LVTransform3D s = LVTransform3DIdentity;
    s.m31 = d.skew[1];
    premultiply(&m, s);
  }
  if (d.skew[0] != 0.0) {
    LVTransform3D s = LVTransform3DIdentity;
    s.m21 = d.skew[0];
    premultiply(&m, s);
  }

  LVTransform3DScale_(&m, d.scale[0], d.scale[1], d.scale[2]);
  *out = m;
}

void LVTransform3DInterpolate(LVTransform3D *out, const LVTransform3D *a, const LVTransform3D *b,
                              double t) {
  LVTransform3DDecomposition da, db;
  std::memset(&da, 0, sizeof da);
  std::memset(&db, 0, sizeof db);
  if (!LVTransform3DDecompose(a, &da, true) || !LVTransform3DDecompose(b, &db, true)) {
    // Without the parts of both ends, blend the matrices entry by entry.
    blend_entries(out, a, b, t);
    return;
  }

  LVTransform3DDecomposition r;
  double *ra[4] = {da.scale, da.skew, da.translation, da.perspective};
  double *rb[4] = {db.scale, db.skew, db.translation, db.perspective};
  double *rr[4] = {r.scale, r.skew, r.translation, r.perspective};
  const int lengths[4] = {3, 3, 3, 4};
  for (int f = 0; f < 4; f++) {
    for (int i = 0; i < lengths[f]; i++) rr[f][i] = ra[f][i] + (rb[f][i] - ra[f][i]) * t;
  }

  double *qa = da.rotation, *qb = db.rotation;
  double d = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
  // q and -q are the same rotation; flipping one end takes the shorter way round.
  if (d < 0.0) {
    for (int i = 0; i < 4; i++) qa[i] = -qa[i];
    d = -d;
  }

  double wa, wb;
  // Close rotations get linear weights, which avoids dividing by the sine of a small angle.
  if (d > 0.95) {
    wa = 1.0 - t;
    wb = t;
  } else {
    double theta = std::acos(d);
    // Dividing by the same polynomial at theta makes the weights reach 0 and 1 at the ends, up to
    // rounding, despite its approximation error.
    double recip = 1.0 / static_cast<double>(slerp_sine(static_cast<float>(theta)));
    wa = static_cast<double>(slerp_sine(static_cast<float>((1.0 - t) * theta))) * recip;
    wb = static_cast<double>(slerp_sine(static_cast<float>(t * theta))) * recip;
  }

  double q[4];
  for (int i = 0; i < 4; i++) q[i] = wa * qa[i] + wb * qb[i];
  double qq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  // Linear weights cut inside the unit sphere: with d just above 0.95 and t = 0.5, qq is about
  // 0.975, so the quaternion is stretched back to unit length.
  if (std::fabs(qq - 1.0) > 0.001) {
    double k = 1.0 / std::sqrt(qq);
    for (int i = 0; i < 4; i++) q[i] *= k;
  }
  std::memcpy(r.rotation, q, sizeof q);
  r.quaternion = true;

  LVTransform3DCompose(out, &r);
}

void LV_DXAffineTransformDecompose(LV_DXAffineTransformParts *out, DXAffineTransform m) {
  double sx = std::sqrt(m.a * m.a + m.b * m.b);
  double sy = std::sqrt(m.c * m.c + m.d * m.d);
  // A negative determinant means a mirroring, which is charged to the axis with the smaller
  // diagonal entry: a = 1, d = -1 gives scale_y = -1, while a = -1, d = 1 gives scale_x = -1.
  if (m.a * m.d - m.b * m.c < 0.0) {
    if (m.a >= m.d) {
      sy = -sy;
    } else {
      sx = -sx;
    }
  }
  DXAffineTransform n = DXAffineTransformScale(m, 1.0 / sx, 1.0 / sy);
  double angle = std::atan2(n.b, n.a);
  out->scale_x = sx;
  out->scale_y = sy;
  out->angle = angle;
  out->rest = DXAffineTransformRotate(n, -angle);
}

void LV_DXAffineTransformCompose(DXAffineTransform *out, const LV_DXAffineTransformParts *p) {
  // Undoes the decomposition's two steps in reverse order, rotation before scale.
  DXAffineTransform m = DXAffineTransformRotate(p->rest, p->angle);
  *out = DXAffineTransformScale(m, p->scale_x, p->scale_y);
}

DXAffineTransform LV_DXAffineTransformInterpolate(DXAffineTransform a, DXAffineTransform b,
                                                  double t) {
  LV_DXAffineTransformParts pa, pb;
  LV_DXAffineTransformDecompose(&pa, a);
  LV_DXAffineTransformDecompose(&pb, b);

  // Opposite mirrorings: turn the first by a half turn instead of passing
  // through a zero scale.
  if ((pa.scale_x < 0.0 && pb.scale_y < 0.0) || (pa.scale_y < 0.0 && pb.scale_x < 0.0)) {
    // Negating both scales is itself a half turn, so shifting the angle by π keeps the transform
    // the same. Scales (-1, 1) against (1, -1) become (1, -1) on both sides.
    pa.scale_x = -pa.scale_x;
    pa.scale_y = -pa.scale_y;
    pa.angle = pa.angle >= 0.0 ? pa.angle - M_PI : pa.angle + M_PI;
  }

  pa.angle = std::fmod(pa.angle, 2.0 * M_PI);
  pb.angle = std::fmod(pb.angle, 2.0 * M_PI);
  // Takes the shorter way round: angles 3 and -3 differ by 6, so the first becomes about -3.28 and
  // the blend covers only 0.28 radians.
  if (std::fabs(pa.angle - pb.angle) > M_PI) {
    if (pa.angle > pb.angle) {
      pa.angle -= 2.0 * M_PI;
    } else {
      pb.angle -= 2.0 * M_PI;
    }
  }

  double va[9], vb[9];
  std::memcpy(va, &pa, sizeof va);
  std::memcpy(vb, &pb, sizeof vb);
  // The leftover matrix is blended entry by entry along with the scales and the angle.
  for (int i = 0; i < 9; i++) va[i] = va[i] + (vb[i] - va[i]) * t;
  LV_DXAffineTransformParts r;
  std::memcpy(&r, va, sizeof va);

  DXAffineTransform out;
  LV_DXAffineTransformCompose(&out, &r);
  return out;
}

}  // extern "C"
