#ifndef HELVIN_LVTRANSFORM3DFUNCTIONS_H
#define HELVIN_LVTRANSFORM3DFUNCTIONS_H

/* Functions over LVTransform3D.
 *
 * Points are row vectors multiplied on the left: (x, y, z, 1) x M, so the
 * translation lies in m41, m42, m43 and the perspective in the fourth column.
 * a x b applies a first. A DXAffineTransform (a, b, c, d, tx, ty) is the 3D
 * transform with m11 = a, m12 = b, m21 = c, m22 = d, m41 = tx, m42 = ty.
 *
 * Each function comes in a by-value form and a by-pointer form ending in "_";
 * the pointer forms read every input before writing, so the output may alias
 * an input. */

#include <stdbool.h>

#include "include/helvin/DXGeometry.h"
#include "include/helvin/LVTransform3D.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const LVTransform3D LVTransform3DIdentity;

LVTransform3D LVTransform3DMakeTranslation(double tx, double ty, double tz);
void LVTransform3DMakeTranslation_(LVTransform3D *out, double tx, double ty, double tz);

LVTransform3D LVTransform3DMakeScale(double sx, double sy, double sz);
void LVTransform3DMakeScale_(LVTransform3D *out, double sx, double sy, double sz);

/* Rotation by angle radians about the axis (x, y, z) through the origin. */
LVTransform3D LVTransform3DMakeRotation(double angle, double x, double y, double z);
void LVTransform3DMakeRotation_(LVTransform3D *out, double angle, double x, double y, double z);

LVTransform3D LVTransform3DMakeAffineTransform(DXAffineTransform m);
void LVTransform3DMakeAffineTransform_(LVTransform3D *out, const DXAffineTransform *m);

/* translation x t: the offset is taken in t's own space. */
LVTransform3D LVTransform3DTranslate(LVTransform3D t, double tx, double ty, double tz);
void LVTransform3DTranslate_(LVTransform3D *t, double tx, double ty, double tz);

/* t x translation: the offset is added after t. */
LVTransform3D LVTransform3DTranslateRight(LVTransform3D t, double tx, double ty, double tz);
void LVTransform3DTranslateRight_(LVTransform3D *t, double tx, double ty, double tz);

/* scale x t. */
LVTransform3D LVTransform3DScale(LVTransform3D t, double sx, double sy, double sz);
void LVTransform3DScale_(LVTransform3D *t, double sx, double sy, double sz);

/* rotation x t. */
LVTransform3D LVTransform3DRotate(LVTransform3D t, double angle, double x, double y, double z);
void LVTransform3DRotate_(LVTransform3D *t, double angle, double x, double y, double z);

/* a x b. */
LVTransform3D LVTransform3DConcat(LVTransform3D a, LVTransform3D b);
void LVTransform3DConcat_(LVTransform3D *out, const LVTransform3D *a, const LVTransform3D *b);

/* m (as a 3D transform) x t. */
LVTransform3D LVTransform3DConcatAffineTransform(DXAffineTransform m, LVTransform3D t);
void LVTransform3DConcatAffineTransform_(LVTransform3D *out, const DXAffineTransform *m,
                                         const LVTransform3D *t);

/* The inverse; t itself when t cannot be inverted. */
LVTransform3D LVTransform3DInvert(LVTransform3D t);
/* True and the inverse in out; false with out untouched when t cannot be inverted. */
bool LVTransform3DInvert_(LVTransform3D *out, const LVTransform3D *t);

bool LVTransform3DIsIdentity(LVTransform3D t);
bool LVTransform3DIsIdentity_(const LVTransform3D *t);

bool LVTransform3DEqualToTransform(LVTransform3D a, LVTransform3D b);
bool LVTransform3DEqualToTransform_(const LVTransform3D *a, const LVTransform3D *b);

/* Exactly affine: m13, m14, m23, m24, m31, m32, m34, m43 are 0, m33 and m44 are 1. */
bool LVTransform3DIsAffine(LVTransform3D t);
bool LVTransform3DIsAffine_(const LVTransform3D *t);

/* The affine part (m11, m12, m21, m22, m41, m42); other entries are ignored. */
DXAffineTransform LVTransform3DGetAffineTransform(LVTransform3D t);
void LVTransform3DGetAffineTransform_(DXAffineTransform *out, const LVTransform3D *t);

#ifdef __cplusplus
}
#endif

#endif
