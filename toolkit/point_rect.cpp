/*
 * Multiplies points, as row vectors, by 4x4 matrices and turns the results into plane points and
 * upright rectangles. Functions with a trailing underscore work in place, and their by-value
 * partners run them on a copy. A rectangle is split into corners, each corner goes through the
 * chosen point function, and the bounding box of the results replaces it, so a rotated rectangle
 * comes back as the box around it.
 */
#include "toolkit/point_rect.h"

#include <cstring>

#include "platform/dizuzi/geometry.h"

extern "C" {

const LVPoint LVPointZero = {0.0, 0.0, 0.0, 0.0};
const DXRect LV_DXRectUnit = {{0.0, 0.0}, {1.0, 1.0}};

// The result keeps its w undivided, so transforms can be chained; LVPointToDXPoint does the
// division at the end.
void LVPointApplyTransform_(LVPoint *p, const LVTransform3D *t) {
  const LVPoint a = *p;
  LVPoint r;
  r.x = a.x * t->m11 + a.y * t->m21 + a.z * t->m31 + a.w * t->m41;
  r.y = a.x * t->m12 + a.y * t->m22 + a.z * t->m32 + a.w * t->m42;
  r.z = a.x * t->m13 + a.y * t->m23 + a.z * t->m33 + a.w * t->m43;
  r.w = a.x * t->m14 + a.y * t->m24 + a.z * t->m34 + a.w * t->m44;
  *p = r;
}

LVPoint LVPointApplyTransform(LVPoint p, LVTransform3D t) {
  LVPointApplyTransform_(&p, &t);
  return p;
}

void LVPointArrayApplyTransform(LVPoint *points, size_t stride, size_t count,
                                const LVTransform3D *t) {
  // Copied because the loop writes through points, which must not change the matrix halfway.
  const LVTransform3D m = *t;
  char *at = reinterpret_cast<char *>(points);
  for (size_t i = 0; i < count; i++, at += stride) {
    // Points may sit inside larger records at any stride.
    LVPoint p;
    // Copying bytes, rather than dereferencing, also allows strides that leave a point misaligned.
    std::memcpy(&p, at, sizeof p);
    LVPointApplyTransform_(&p, &m);
    std::memcpy(at, &p, sizeof p);
  }
}

DXPoint LVPointToDXPoint(LVPoint p, double *z) {
  // A w of 2 halves x, y and z; a w of 0 or less makes the factor infinite, and a coordinate of 0
  // then becomes NaN.
  double f = LVProjectionFactor(p.w);
  if (z) *z = p.z * f;
  return DXPoint{p.x * f, p.y * f};
}

bool LVPointEqualToPoint(LVPoint a, LVPoint b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

void LV_DXPointApplyTransform_(DXPoint *p, const LVTransform3D *t) {
  const double x = p->x, y = p->y;
  // The point lies at z = 0, so the third matrix row drops out.
  double w = x * t->m14 + y * t->m24 + t->m44;
  double f = LVProjectionFactor(w);
  p->x = (x * t->m11 + y * t->m21 + t->m41) * f;
  p->y = (x * t->m12 + y * t->m22 + t->m42) * f;
}

DXPoint LV_DXPointApplyTransform(DXPoint p, LVTransform3D t) {
  LV_DXPointApplyTransform_(&p, &t);
  return p;
}

void LV_DXPointUnapplyInverseTransform_(DXPoint *p, const LVTransform3D *t) {
  const double x = p->x, y = p->y;
  // The input depth at which the output lands on z' = 0; a zero m33 is not
  // guarded and propagates as an infinite or NaN depth.
  double z = -(x * t->m13 + y * t->m23 + t->m43) / t->m33;
  // The depth found above feeds w, x and y alike. With m33 = 1, m43 = 5 and m13 = m23 = 0, z is
  // -5.
  double w = x * t->m14 + y * t->m24 + t->m44 + z * t->m34;
  double f = LVProjectionFactor(w);
  p->x = (x * t->m11 + y * t->m21 + t->m41 + z * t->m31) * f;
  p->y = (x * t->m12 + y * t->m22 + t->m42 + z * t->m32) * f;
}

DXPoint LV_DXPointUnapplyInverseTransform(DXPoint p, LVTransform3D t) {
  LV_DXPointUnapplyInverseTransform_(&p, &t);
  return p;
}

void LV_DXRectToCornerPoints(const DXRect *r, DXPoint corners[4]) {
  const double x0 = r->origin.x, y0 = r->origin.y;
  const double x1 = x0 + r->size.width, y1 = y0 + r->size.height;
  corners[0] = DXPoint{x0, y0};
  corners[1] = DXPoint{x1, y0};
  corners[2] = DXPoint{x1, y1};
  corners[3] = DXPoint{x0, y1};
}

void LV_DXPointArrayToRect(DXRect *out, size_t count, const DXPoint *points) {
  double min_x = points[0].x, max_x = points[0].x;
  double min_y = points[0].y, max_y = points[0].y;
  for (size_t i = 1; i < count; i++) {
    const double px = points[i].x, py = points[i].y;
    // A NaN coordinate takes the maximum, so that it shows in the size.
    if (min_x > px) {
      min_x = px;
    } else {
      // Minimum and maximum start equal, so a new minimum cannot also be a new maximum.
      max_x = max_x > px ? max_x : px;
    }
    if (min_y > py) {
      min_y = py;
    } else {
      max_y = max_y > py ? max_y : py;
    }
  }
  if (min_x > max_x || min_y > max_y) {
    *out = DXRectNull;
    return;
  }
  DXRect r = {{min_x, min_y}, {max_x - min_x, max_y - min_y}};
  // One test covers both sides, since an infinite or NaN width or height makes the sum non-finite
  // too.
  if (!std::isfinite(r.size.width + r.size.height)) r = DXRectInfinite;
  *out = r;
}

namespace {

using PointMap = void (*)(DXPoint *, const LVTransform3D *);

void map_rect(DXRect *r, const LVTransform3D *t, PointMap map) {
  // These two pass through unchanged, before any corner arithmetic touches their special values.
  if (DXRectIsInfinite(*r) || DXRectIsNull(*r)) return;
  DXPoint corners[4];
  LV_DXRectToCornerPoints(r, corners);
  for (DXPoint &c : corners) map(&c, t);
  LV_DXPointArrayToRect(r, 4, corners);
}

}  // namespace

void LV_DXRectApplyTransform_(DXRect *r, const LVTransform3D *t) {
  map_rect(r, t, LV_DXPointApplyTransform_);
}

DXRect LV_DXRectApplyTransform(DXRect r, LVTransform3D t) {
  LV_DXRectApplyTransform_(&r, &t);
  return r;
}

void LV_DXRectUnapplyInverseTransform_(DXRect *r, const LVTransform3D *t) {
  map_rect(r, t, LV_DXPointUnapplyInverseTransform_);
}

DXRect LV_DXRectUnapplyInverseTransform(DXRect r, LVTransform3D t) {
  LV_DXRectUnapplyInverseTransform_(&r, &t);
  return r;
}

bool LV_DXRoundRectContainsPoint(const DXRect *r, const DXPoint *p, double radius) {
  const double x0 = r->origin.x, y0 = r->origin.y;
  const double x1 = x0 + r->size.width, y1 = y0 + r->size.height;
  const double px = p->x, py = p->y;
  // Written as a negation so that NaN bounds are rejected along with empty and negative sizes.
  if (!(x1 > x0 && y1 > y0)) return false;
  if (!(x0 <= px && px < x1 && y0 <= py && py < y1)) return false;
  if (radius <= 0.0) return true;

  // Positive when the point lies within the radius of that edge.
  const double dx0 = x0 - px + radius, dy0 = y0 - py + radius;
  const double dx1 = px - x1 + radius, dy1 = py - y1 + radius;
  const double r2 = radius * radius;
  const double corners[4][2] = {{dx0, dy0}, {dx1, dy0}, {dx1, dy1}, {dx0, dy1}};
  for (const auto &c : corners) {
    // Only a point within the radius of two adjoining edges can be cut off by a corner. For a 10
    // by 10 rectangle at the origin with radius 3, (1, 1) gives 4 + 4 = 8 against 9 and is inside,
    // while (0.5, 0.5) gives 12.5 and is outside.
    if (c[0] > 0.0 && c[1] > 0.0 && r2 < c[0] * c[0] + c[1] * c[1]) return false;
  }
  return true;
}

}  // extern "C"
