#ifndef HELVIN_PLATFORM_DIZUZI_SERVER_BOUNDING_SHAPE_H
#define HELVIN_PLATFORM_DIZUZI_SERVER_BOUNDING_SHAPE_H

// Window-server bounding shapes: accumulators that gather rectangles and
// regions and hand out the region of everything gathered (the union). They
// are cheap to add to: the union is worked out once, when asked for.

#include <stdbool.h>

#include "helvin/DXGeometry.h"
#include "platform/dizuzi/server/region.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DXSBoundingShape *DXSBoundingShapeRef;

// A new empty accumulator, or null when memory ran out.
DXSBoundingShapeRef DXSNewBoundingShape(void);
void DXSReleaseBoundingShape(DXSBoundingShapeRef shape);

// Adds the pixels a rectangle touches (the rules of the region operations:
// origin rounded down, far edges rounded up, clamped to 32 bits; a null,
// empty or NaN rectangle adds nothing). False when memory ran out.
bool DXSAddRectToBoundingShape(DXSBoundingShapeRef shape, const DXRect *rect);
// Adds every pixel of a region. False when memory ran out.
bool DXSAddRegionToBoundingShape(DXSBoundingShapeRef shape, DXSRegionRef region);

// A new region of everything added so far (the caller releases it), or null
// when memory ran out.
DXSRegionRef DXSBoundingShapeGetRegion(DXSBoundingShapeRef shape);
// Forgets everything added.
void DXSResetBoundingShape(DXSBoundingShapeRef shape);

#ifdef __cplusplus
}
#endif

#endif
