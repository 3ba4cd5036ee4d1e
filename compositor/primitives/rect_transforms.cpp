// Transforms and rectangles of the drawing code.

#include "compositor/primitives/rect_transforms.h"

#include <cmath>

#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3DFunctions.h"
#include "toolkit/bounds.h"
#include "toolkit/shape.h"
#include "toolkit/transform3d.h"

namespace LV::OGL {

namespace {

bool near(double a, double b) { return std::fabs(a - b) < 0.001; }
bool off_grid(double v) { return !near(v, std::nearbyint(v)); }

}  // namespace

bool maybe_concatenate(LVTransform3D &a, LVTransform3D const &b) {
  if (LVTransform3DIsAffine_(&a) || LVTransform3DIsAffine_(&b)) {
    LVTransform3D const a0 = a;
    LVTransform3DConcat_(&a, &a0, &b);
    return true;
  }
  if (b.m13 != 0 || b.m14 != 0 || b.m23 != 0 || b.m24 != 0 || b.m31 != 0 || b.m32 != 0 ||
      b.m34 != 0 || b.m33 != 1 || b.m44 != 1)
    return false;
  LVTransform3D b2 = b;
  b2.m43 = 0;
  LVTransform3D const a0 = a;
  LVTransform3DConcat_(&a, &a0, &b2);
  return true;
}

bool transform_simple_p(LVTransform3D const &m) {
  return near(m.m11, m.m44) && near(m.m22, m.m44) && near(m.m33, m.m44) && near(m.m12, 0) &&
         near(m.m13, 0) && near(m.m14, 0) && near(m.m21, 0) && near(m.m23, 0) &&
         near(m.m24, 0) && near(m.m31, 0) && near(m.m32, 0) && near(m.m34, 0);
}

void point_apply_transform(DXPoint &p, LVTransform3D const &m, bool translation_only) {
  if (translation_only) {
    p.x += m.m41;
    p.y += m.m42;
  } else {
    LV_DXPointApplyTransform_(&p, &m);
  }
}

void rect_apply_transform(DXRect &r, LVTransform3D const &m, bool translation_only) {
  if (translation_only) {
    r.origin.x += m.m41;
    r.origin.y += m.m42;
  } else {
    LV_DXRectApplyTransform_(&r, &m);
  }
}

void rect_unapply_inverse_transform(DXRect &r, LVTransform3D const &m, bool translation_only) {
  if (translation_only) {
    r.origin.x -= m.m41;
    r.origin.y -= m.m42;
    return;
  }
  LVTransform3D inverse;
  if (LVTransform3DInvert_(&inverse, &m)) LV_DXRectUnapplyInverseTransform_(&r, &inverse);
}

bool rect_intersects_clip_p(Gstate const &g, DXRect const &r) {
  if (!g.clip) return false;
  return g.clip->intersects(LV::Bounds(r));
}

uint32_t transform_filter_bits(LVTransform3D const &m, bool translation_only) {
  double const w = m.m44;
  double s = 1, s2 = 1;
  if (std::fabs(w - 1) >= 0.001) s = 1 / w, s2 = 1 / (w * w);
  uint32_t bits = 0;
  if (off_grid(s * m.m41)) bits |= 0x1;
  if (off_grid(s * m.m42)) bits |= 0x8;
  if (translation_only) return bits;
  double const X = m.m11 * m.m11 + m.m12 * m.m12 * s2;
  double const Y = m.m21 * m.m21 + m.m22 * m.m22 * s2;
  if (X < 0.999) bits |= 0x2;
  if (X > 1.001) bits |= 0x4;
  if (Y < 0.999) bits |= 0x10;
  if (Y > 1.001) bits |= 0x20;
  if (!(bits & 0x9) && !LVTransform3DIsRectilinear(&m)) bits |= 0x9;
  return bits;
}

uint32_t rect_transform_filter_bits(DXRect const &r, LVTransform3D const &m,
                                    bool translation_only) {
  uint32_t bits = transform_filter_bits(m, translation_only);
  if ((bits & 0x9) == 0x9) return bits;
  DXPoint p[2] = {r.origin, {r.origin.x + r.size.width, r.origin.y + r.size.height}};
  // With no bits the translation is whole pixels and the scale 1: the
  // corners are on the grid exactly when they are before mapping.
  if (bits != 0)
    for (auto &q : p) point_apply_transform(q, m, translation_only);
  if (!(bits & 0x1) && (off_grid(p[0].x) || off_grid(p[1].x))) bits |= 0x1;
  if (!(bits & 0x8) && (off_grid(p[0].y) || off_grid(p[1].y))) bits |= 0x8;
  return bits;
}

LVTransform3D const &gstate_transform(Gstate const &g) {
  return g.transform ? *g.transform : LVTransform3DIdentity;
}

}  // namespace LV::OGL
