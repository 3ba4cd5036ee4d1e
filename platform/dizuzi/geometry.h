#ifndef HELVIN_PLATFORM_DIZUZI_GEOMETRY_H
#define HELVIN_PLATFORM_DIZUZI_GEOMETRY_H

// Points, sizes, rectangles and affine transforms of the 2D graphics layer.
//
// Rectangles may have negative sizes; every operation that reasons about
// edges standardises first. Two special rectangles exist: the null rectangle
// (no points at all, origin at +infinity) and the infinite rectangle (every
// point). Affine transforms map row vectors: (x, y, 1) times the matrix
// [a b 0; c d 0; tx ty 1], so t1 x t2 applies t1 first.

#include "helvin/HelvinExport.h"
#include <stdbool.h>

#include "helvin/DXGeometry.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const DXPoint DXPointZero;
extern const DXSize DXSizeZero;
extern const DXRect DXRectZero;
extern const DXRect DXRectNull;
extern const DXRect DXRectInfinite;
extern const DXAffineTransform DXAffineTransformIdentity;

DXPoint DXPointMake(double x, double y);
DXSize DXSizeMake(double width, double height);
DXRect DXRectMake(double x, double y, double width, double height);

bool DXPointEqualToPoint(DXPoint a, DXPoint b);
bool DXSizeEqualToSize(DXSize a, DXSize b);

double DXRectGetMinX(DXRect r);
double DXRectGetMidX(DXRect r);
double DXRectGetMaxX(DXRect r);
double DXRectGetMinY(DXRect r);
double DXRectGetMidY(DXRect r);
double DXRectGetMaxY(DXRect r);
double DXRectGetWidth(DXRect r);
double DXRectGetHeight(DXRect r);

bool DXRectIsNull(DXRect r);
bool DXRectIsInfinite(DXRect r);
// True for the null rectangle and for any rectangle of zero (or NaN) width or height.
bool DXRectIsEmpty(DXRect r);

// The same rectangle with non-negative width and height.
DXRect DXRectStandardize(DXRect r);
// The smallest rectangle with integral edges that encloses r; null and
// infinite rectangles are returned unchanged.
DXRect DXRectIntegral(DXRect r);
// Moves every edge inwards by dx and dy; the null rectangle when the
// result would have a negative size.
HELVIN_EXPORT DXRect DXRectInset(DXRect r, double dx, double dy);
DXRect DXRectOffset(DXRect r, double dx, double dy);
// The smallest rectangle enclosing both; a null input gives the other.
DXRect DXRectUnion(DXRect a, DXRect b);
// The overlap; the null rectangle when the two do not overlap.
DXRect DXRectIntersection(DXRect a, DXRect b);
bool DXRectIntersectsRect(DXRect a, DXRect b);
// Half-open on the far edges: min <= p < max on both axes.
bool DXRectContainsPoint(DXRect r, DXPoint p);
// True when b lies wholly inside a (edges may touch); false when a is null.
bool DXRectContainsRect(DXRect a, DXRect b);
bool DXRectEqualToRect(DXRect a, DXRect b);

DXAffineTransform DXAffineTransformMake(double a, double b, double c, double d, double tx, double ty);
DXAffineTransform DXAffineTransformMakeTranslation(double tx, double ty);
DXAffineTransform DXAffineTransformMakeScale(double sx, double sy);
// A positive angle turns the x axis towards the y axis.
DXAffineTransform DXAffineTransformMakeRotation(double angle);
bool DXAffineTransformIsIdentity(DXAffineTransform t);
bool DXAffineTransformEqualToTransform(DXAffineTransform t1, DXAffineTransform t2);
// t1 x t2: a point goes through t1 first, then t2.
DXAffineTransform DXAffineTransformConcat(DXAffineTransform t1, DXAffineTransform t2);
// The inverse; t itself, unchanged, when t is singular.
DXAffineTransform DXAffineTransformInvert(DXAffineTransform t);
// Each of these acts before t: translation x t, scale x t, rotation x t.
DXAffineTransform DXAffineTransformTranslate(DXAffineTransform t, double tx, double ty);
DXAffineTransform DXAffineTransformScale(DXAffineTransform t, double sx, double sy);
DXAffineTransform DXAffineTransformRotate(DXAffineTransform t, double angle);
DXPoint DXPointApplyAffineTransform(DXPoint p, DXAffineTransform t);

#ifdef __cplusplus
}
#endif

#endif
