#ifndef HELVIN_PLATFORM_DIZUZI_RECT_TRANSFORM_H
#define HELVIN_PLATFORM_DIZUZI_RECT_TRANSFORM_H

// Rectangles through affine transforms.

#include "helvin/DXGeometry.h"

#ifdef __cplusplus
extern "C" {
#endif

// The bounding box of the rectangle's four corners through the transform;
// the null and the infinite rectangle are returned unchanged.
DXRect DXRectApplyAffineTransform(DXRect rect, DXAffineTransform t);

#ifdef __cplusplus
}
#endif

#endif
