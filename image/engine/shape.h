#ifndef HELVIN_IMAGE_ENGINE_SHAPE_H
#define HELVIN_IMAGE_ENGINE_SHAPE_H

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "platform/dizuzi/server/region.h"

// Areas of the engine (what to draw, what an image defines, what is opaque):
// a window-server region, or a rectangle when there is no region. The
// rectangle may be null or infinite; regions never hold infinite rectangles,
// which the wrappers below replace by a guard rectangle first.

enum : uint8_t {
  FE_SHAPE_OWNS_REGION = 1,  // the region is released when the shape's region is replaced
};

struct fe_shape {
  DXSRegionRef region;  // null: the shape is the rectangle
  DXRect rect;
  uint8_t flags;
};

// The rectangle from (-2e9, -2e9) of size (4e9, 4e9), which stands for the
// infinite rectangle in region operations.
extern const DXRect fe_guard_rect;

// When the shape's region is a single rectangle (or empty), the rectangle
// becomes the region's bounds and the region is dropped (released if owned).
void fe_shape_normalize(fe_shape *shape);

// Replaces the shape's region by one the shape owns, releasing the old one
// when it was owned.
void fe_shape_set_region(fe_shape *shape, DXSRegionRef owned_region);

// The first rectangle of a shape. For a region shape, *enumerator receives a
// region enumerator that the caller steps with DXSNextRect and releases with
// DXSReleaseRegionEnumerator; null is returned for an empty region. For a
// rectangle shape, *enumerator is null and the shape's own rectangle is
// returned.
const DXRect *fe_shape_iterator_init(DXSRegionEnumeratorRef *enumerator, const fe_shape *shape);

// True without a region, else whether the region is a single rectangle.
bool fe_shape_rectangular_p(const fe_shape *shape);

// Whether a covers b.
bool fe_shape_contains_shape_p(const fe_shape *a, const fe_shape *b);

// The region operations with an infinite rectangle replaced by the guard rectangle.
DXSError fe_DXSUnionRegionWithRect(DXSRegionRef region, const DXRect *rect, DXSRegionRef *result);
DXSError fe_DXSIntersectRegionWithRect(DXSRegionRef region, const DXRect *rect,
                                       DXSRegionRef *result);

// A new region of a rectangle (through the guard rectangle); the caller
// releases it. Null when memory ran out.
DXSRegionRef fe_region_with_rect(const DXRect *rect);

// In-place intersections; the result is normalised. When a region operation
// fails (memory ran out) the shape keeps its previous region.
void _fe_shape_intersect(fe_shape *shape, const fe_shape *other);
// For shapes that have a region.
void _fe_shape_intersect_rect(fe_shape *shape, const DXRect *rect);
void fe_shape_intersect_region(fe_shape *shape, DXSRegionRef region);

// The bounding box of the rectangle's intersection with the region; the null
// rectangle when they do not meet.
void fe_DXRectIntersectRegion(DXRect *out, DXSRegionRef region, const DXRect *rect);

#endif
