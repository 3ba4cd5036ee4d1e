#ifndef HELVIN_TOOLKIT_TRANSFORM_DECOMPOSE_H
#define HELVIN_TOOLKIT_TRANSFORM_DECOMPOSE_H

// Decomposition of transforms into scale, skew, rotation, translation and
// perspective, the inverse composition, and interpolation through the parts;
// the same three operations for 2D affine transforms.

#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"

struct LVTransform3DDecomposition {
  double scale[3];        // x, y, z; all three negative when the transform mirrors
  double skew[3];         // xy, xz, yz
  double translation[3];  // m41, m42, m43
  double perspective[4];  // (0, 0, 0, 1) without perspective
  double rotation[4];     // quaternion (x, y, z, w), or Euler angles about x, y, z
  bool quaternion;        // true when rotation holds a quaternion
};

struct LV_DXAffineTransformParts {
  double scale_x, scale_y;
  double angle;  // radians
  DXAffineTransform rest;
};

extern "C" {

// True and the filled record; false (record untouched) when m44 is 0 or the
// upper-left 3x3 block is singular. The quaternion flag picks the rotation form.
bool LVTransform3DDecompose(const LVTransform3D *t, LVTransform3DDecomposition *out,
                            bool quaternion);

// The transform a decomposition describes: a point goes through scale, skew
// xy, xz, yz, rotation, translation and perspective in that order.
void LVTransform3DCompose(LVTransform3D *out, const LVTransform3DDecomposition *d);

// Between a (t = 0) and b (t = 1) through the decompositions; when either end
// cannot be decomposed, the entries are blended one by one instead.
void LVTransform3DInterpolate(LVTransform3D *out, const LVTransform3D *a, const LVTransform3D *b,
                              double t);

void LV_DXAffineTransformDecompose(LV_DXAffineTransformParts *out, DXAffineTransform m);
void LV_DXAffineTransformCompose(DXAffineTransform *out, const LV_DXAffineTransformParts *p);
DXAffineTransform LV_DXAffineTransformInterpolate(DXAffineTransform a, DXAffineTransform b,
                                                  double t);

}  // extern "C"

#endif
