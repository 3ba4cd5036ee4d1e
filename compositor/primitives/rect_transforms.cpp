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

// Joins transforms and carries points and rectangles through them, forward or back. Callers that
// pass translation_only get a shortcut that reads just m41 and m42, so the flag must be true to
// the matrix. The near test gives transform_simple_p its tolerance, whereas maybe_concatenate
// compares its elements exactly.
bool near(double a, double b) { return std::fabs(a - b) < 0.001; }

}  // namespace

bool maybe_concatenate(LVTransform3D &a, LVTransform3D const &b) {
  if (LVTransform3DIsAffine_(&a) || LVTransform3DIsAffine_(&b)) {
    // The left operand is read from a copy because the product is written over a.
    LVTransform3D const a0 = a;
    LVTransform3DConcat_(&a, &a0, &b);
    return true;
  }
  if (b.m13 != 0 || b.m14 != 0 || b.m23 != 0 || b.m24 != 0 || b.m31 != 0 || b.m32 != 0 ||
      b.m34 != 0 || b.m33 != 1 || b.m44 != 1)
    return false;
  LVTransform3D b2 = b;
  // With a.m43 = 3 and b.m43 = 5, the joined m43 stays 3.
  b2.m43 = 0;
  LVTransform3D const a0 = a;
  LVTransform3DConcat_(&a, &a0, &b2);
  return true;
}

bool transform_simple_p(LVTransform3D const &m) {
  // The diagonal is held against m44, not 1, so a diagonal of four 2s passes; m41 to m43 are not
  // looked at.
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
  // A Gstate without a clip counts as touching nothing, not as unbounded.
  if (!g.clip) return false;
  return g.clip->intersects(LV::Bounds(r));
}

LVTransform3D const &gstate_transform(Gstate const &g) {
  return g.transform ? *g.transform : LVTransform3DIdentity;
}

}  // namespace LV::OGL
