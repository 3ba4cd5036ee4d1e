#ifndef HELVIN_PLATFORM_DIZUZI_SERVER_REGION_H
#define HELVIN_PLATFORM_DIZUZI_SERVER_REGION_H

// Window-server regions: reference-counted sets of pixels.
//
// Their data is a sequence of 32-bit bands. A band is its top y, its length n
// in words (y and n included, n = 2 + 2 * spans) and the span boundaries
// x0 < x1 < x2 < ... ; it covers the rows from its y up to the next band's y
// and, within them, the columns [x0, x1), [x2, x3), .... The data starts with
// the band {INT_MIN, 2} (or a band at INT_MIN with spans, for a region that
// is unbounded upwards) and ends with the word INT_MAX in place of a y.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "helvin/DXGeometry.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DXSRegion *DXSRegionRef;

DXSRegionRef DXSNewEmptyRegion(void);
// A region from band data of the given length in bytes; null when the data
// is malformed (lengths, order of bands and spans, terminator). The data may
// sit at any address (it is read word by word with memcpy).
DXSRegionRef DXSNewRegionWithData(const int32_t *data, size_t length);
// A region of one rectangle; the empty region for a width or height below 1.
DXSRegionRef DXSNewRegionWithRect(int32_t x, int32_t y, int32_t width, int32_t height);
DXSRegionRef DXSRetainRegion(DXSRegionRef region);
void DXSReleaseRegion(DXSRegionRef region);

bool DXSRegionIsEmpty(DXSRegionRef region);
// The band data of the region and its length in bytes. The words stay valid
// while the region lives. False when the region is null or memory ran out.
bool DXSGetRegionData(DXSRegionRef region, const int32_t **data, size_t *length);

// Results of the region operations that make a new region.
typedef int32_t DXSError;
enum {
  kDXSErrorSuccess = 0,
  kDXSErrorFailure = 1000,          // memory ran out
  kDXSErrorIllegalArgument = 1001,  // a null region or a NaN coordinate
};

// Operations taking a DXRect use the pixels it touches: the origin rounded
// down, the far edges rounded up, clamped to 32 bits; a null, empty or NaN
// rectangle has no pixels. Every operation that makes a region stores a new
// region in *result (null on failure) that the caller releases.

// A new region with the same pixels; null for null or when memory ran out.
DXSRegionRef DXSCopyRegion(DXSRegionRef region);
DXSError DXSUnionRegion(DXSRegionRef a, DXSRegionRef b, DXSRegionRef *result);
DXSError DXSIntersectRegion(DXSRegionRef a, DXSRegionRef b, DXSRegionRef *result);
// The pixels of a that are not in b.
DXSError DXSDiffRegion(DXSRegionRef a, DXSRegionRef b, DXSRegionRef *result);
DXSError DXSUnionRegionWithRect(DXSRegionRef region, const DXRect *rect, DXSRegionRef *result);
DXSError DXSIntersectRegionWithRect(DXSRegionRef region, const DXRect *rect,
                                    DXSRegionRef *result);

// Whether every pixel of the rectangle is in the region (true for a
// rectangle without pixels; false for a null region).
bool DXSRectInRegion(DXSRegionRef region, const DXRect *rect);
// Whether every pixel of inner is in outer (false when either is null).
bool DXSRegionInRegion(DXSRegionRef outer, DXSRegionRef inner);
// Whether the region is a single rectangle or empty.
bool DXSRegionIsRectangular(DXSRegionRef region);
// The bounding box of the region; the null rectangle for an empty or null region.
void DXSGetRegionBounds(DXSRegionRef region, DXRect *bounds);

// The region through an affine transform. A rectilinear transform (one that
// keeps edges horizontal or vertical) maps each rectangle of the region; a
// tolerance of 0 or more rounds the results outward (the result covers the
// exact image), a negative tolerance inward (the result lies inside it).
// Other transforms give, for a tolerance of 0 or more, the union of the
// bounding boxes of the mapped rectangles rounded outward, and for a
// negative tolerance the empty region. A transform with a NaN coefficient
// is an illegal argument.
DXSError DXSTransformRegion(DXSRegionRef region, DXAffineTransform transform, int32_t tolerance,
                            DXSRegionRef *result);

// The region inset by dx on the left and right and by dy at the top and
// bottom: positive amounts shrink it (a pixel stays when every pixel
// within the amounts around it is in the region), negative ones grow it
// (every pixel within the amounts of one in the region joins). Fractional
// amounts round outward when growing, so shrinking by a fraction takes
// the whole pixel. An amount that is NaN is an illegal argument.
DXSError DXSInsetRegion(DXSRegionRef region, float dx, float dy, DXSRegionRef *result);

// Enumeration of a region's rectangles, band by band from the smallest y,
// left to right within a band. The enumerator keeps the region alive.
typedef struct DXSRegionEnumeratorState *DXSRegionEnumeratorRef;
// Null for a null region or when memory ran out.
DXSRegionEnumeratorRef DXSRegionEnumerator(DXSRegionRef region);
// The next rectangle (valid until the next call), or null after the last.
const DXRect *DXSNextRect(DXSRegionEnumeratorRef enumerator);
void DXSReleaseRegionEnumerator(DXSRegionEnumeratorRef enumerator);

#ifdef __cplusplus
}
#endif

#endif
