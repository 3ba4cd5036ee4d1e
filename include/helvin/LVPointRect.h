#ifndef HELVIN_LVPOINTRECT_H
#define HELVIN_LVPOINTRECT_H

/* Homogeneous points and the mapping of points and rectangles through
 * LVTransform3D values.
 *
 * Dividing by w uses one rule everywhere: the factor is w itself when
 * |w - 1| < 1e-6, 1/w when w > 0, and +infinity when w <= 0 (a point at or
 * behind the eye plane). Rectangles with such a corner become DXRectInfinite. */

#include <stdbool.h>
#include <stddef.h>

#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"
#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LVPoint {
  double x, y, z, w;
} LVPoint;

/* All four components 0, w included. */
HELVIN_EXPORT extern const LVPoint LVPointZero;
/* The rectangle (0, 0, 1, 1). */
HELVIN_EXPORT extern const DXRect LV_DXRectUnit;

/* The row (x, y, z, w) times the transform; no division. */
HELVIN_EXPORT LVPoint LVPointApplyTransform(LVPoint p, LVTransform3D t);
HELVIN_EXPORT void LVPointApplyTransform_(LVPoint *p, const LVTransform3D *t);
/* Each of count points, stride bytes apart, replaced by its product with t. */
HELVIN_EXPORT void LVPointArrayApplyTransform(LVPoint *points, size_t stride, size_t count,
                                const LVTransform3D *t);
/* (x, y) times the projection factor of w; z times it stored where z is given. */
HELVIN_EXPORT DXPoint LVPointToDXPoint(LVPoint p, double *z);
HELVIN_EXPORT bool LVPointEqualToPoint(LVPoint a, LVPoint b);

/* The point (x, y, 0, 1) through the transform, projected. */
HELVIN_EXPORT DXPoint LV_DXPointApplyTransform(DXPoint p, LVTransform3D t);
HELVIN_EXPORT void LV_DXPointApplyTransform_(DXPoint *p, const LVTransform3D *t);

/* With t the inverse of a layer's transform T: the point of the layer's own
 * plane (z = 0) that T maps onto p. */
HELVIN_EXPORT DXPoint LV_DXPointUnapplyInverseTransform(DXPoint p, LVTransform3D t);
HELVIN_EXPORT void LV_DXPointUnapplyInverseTransform_(DXPoint *p, const LVTransform3D *t);

/* The bounding box of the four mapped corners; null and infinite rectangles
 * are returned unchanged. */
HELVIN_EXPORT DXRect LV_DXRectApplyTransform(DXRect r, LVTransform3D t);
HELVIN_EXPORT void LV_DXRectApplyTransform_(DXRect *r, const LVTransform3D *t);
HELVIN_EXPORT DXRect LV_DXRectUnapplyInverseTransform(DXRect r, LVTransform3D t);
HELVIN_EXPORT void LV_DXRectUnapplyInverseTransform_(DXRect *r, const LVTransform3D *t);

#ifdef __cplusplus
}
#endif

#endif
