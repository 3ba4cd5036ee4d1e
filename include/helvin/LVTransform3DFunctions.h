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

#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"
#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

HELVIN_EXPORT extern const LVTransform3D LVTransform3DIdentity;

HELVIN_EXPORT LVTransform3D LVTransform3DMakeTranslation(double tx, double ty, double tz);
HELVIN_EXPORT void LVTransform3DMakeTranslation_(LVTransform3D *out, double tx, double ty, double tz);

HELVIN_EXPORT LVTransform3D LVTransform3DMakeScale(double sx, double sy, double sz);
HELVIN_EXPORT void LVTransform3DMakeScale_(LVTransform3D *out, double sx, double sy, double sz);

/* Rotation by angle radians about the axis (x, y, z) through the origin. */
HELVIN_EXPORT LVTransform3D LVTransform3DMakeRotation(double angle, double x, double y, double z);
HELVIN_EXPORT void LVTransform3DMakeRotation_(LVTransform3D *out, double angle, double x, double y, double z);

HELVIN_EXPORT LVTransform3D LVTransform3DMakeAffineTransform(DXAffineTransform m);
HELVIN_EXPORT void LVTransform3DMakeAffineTransform_(LVTransform3D *out, const DXAffineTransform *m);

/* translation x t: the offset is taken in t's own space. */
HELVIN_EXPORT LVTransform3D LVTransform3DTranslate(LVTransform3D t, double tx, double ty, double tz);
HELVIN_EXPORT void LVTransform3DTranslate_(LVTransform3D *t, double tx, double ty, double tz);

/* t x translation: the offset is added after t. */
HELVIN_EXPORT LVTransform3D LVTransform3DTranslateRight(LVTransform3D t, double tx, double ty, double tz);
HELVIN_EXPORT void LVTransform3DTranslateRight_(LVTransform3D *t, double tx, double ty, double tz);

/* scale x t. */
HELVIN_EXPORT LVTransform3D LVTransform3DScale(LVTransform3D t, double sx, double sy, double sz);
HELVIN_EXPORT void LVTransform3DScale_(LVTransform3D *t, double sx, double sy, double sz);

/* rotation x t. */
HELVIN_EXPORT LVTransform3D LVTransform3DRotate(LVTransform3D t, double angle, double x, double y, double z);
HELVIN_EXPORT void LVTransform3DRotate_(LVTransform3D *t, double angle, double x, double y, double z);

/* a x b. */
HELVIN_EXPORT LVTransform3D LVTransform3DConcat(LVTransform3D a, LVTransform3D b);
HELVIN_EXPORT void LVTransform3DConcat_(LVTransform3D *out, const LVTransform3D *a, const LVTransform3D *b);

/* m (as a 3D transform) x t. */
HELVIN_EXPORT LVTransform3D LVTransform3DConcatAffineTransform(DXAffineTransform m, LVTransform3D t);
HELVIN_EXPORT void LVTransform3DConcatAffineTransform_(LVTransform3D *out, const DXAffineTransform *m,
                                         const LVTransform3D *t);

/* The inverse; t itself when t cannot be inverted. */
HELVIN_EXPORT LVTransform3D LVTransform3DInvert(LVTransform3D t);
/* True and the inverse in out; false with out untouched when t cannot be inverted. */
HELVIN_EXPORT bool LVTransform3DInvert_(LVTransform3D *out, const LVTransform3D *t);

HELVIN_EXPORT bool LVTransform3DIsIdentity(LVTransform3D t);
HELVIN_EXPORT bool LVTransform3DIsIdentity_(const LVTransform3D *t);

HELVIN_EXPORT bool LVTransform3DEqualToTransform(LVTransform3D a, LVTransform3D b);
HELVIN_EXPORT bool LVTransform3DEqualToTransform_(const LVTransform3D *a, const LVTransform3D *b);

/* Exactly affine: m13, m14, m23, m24, m31, m32, m34, m43 are 0, m33 and m44 are 1. */
HELVIN_EXPORT bool LVTransform3DIsAffine(LVTransform3D t);
HELVIN_EXPORT bool LVTransform3DIsAffine_(const LVTransform3D *t);

/* The affine part (m11, m12, m21, m22, m41, m42); other entries are ignored. */
HELVIN_EXPORT DXAffineTransform LVTransform3DGetAffineTransform(LVTransform3D t);
HELVIN_EXPORT void LVTransform3DGetAffineTransform_(DXAffineTransform *out, const LVTransform3D *t);

#ifdef __cplusplus
}
#endif

#endif
