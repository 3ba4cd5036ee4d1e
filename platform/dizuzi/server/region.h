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

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DXSRegion *DXSRegionRef;

DXSRegionRef DXSNewEmptyRegion(void);
// A region from band data of the given length in bytes; null when the data
// is malformed (lengths, order of bands and spans, terminator).
DXSRegionRef DXSNewRegionWithData(const int32_t *data, size_t length);
// A region of one rectangle; the empty region for a width or height below 1.
DXSRegionRef DXSNewRegionWithRect(int32_t x, int32_t y, int32_t width, int32_t height);
DXSRegionRef DXSRetainRegion(DXSRegionRef region);
void DXSReleaseRegion(DXSRegionRef region);

bool DXSRegionIsEmpty(DXSRegionRef region);
// The band data of the region and its length in bytes. The words stay valid
// while the region lives. False when the region is null or memory ran out.
bool DXSGetRegionData(DXSRegionRef region, const int32_t **data, size_t *length);

#ifdef __cplusplus
}
#endif

#endif
