/*
 * Implements areas that are either a plain rectangle or a region, with the region taking
 * precedence whenever it is not null. Intersections stay in rectangle arithmetic when both sides
 * are rectangles and otherwise build a new region, which the shape then owns. Normalising
 * afterwards turns a rectangular region back into a plain rectangle, so later operations can take
 * the cheaper path. Infinite rectangles are swapped for the guard rectangle before they reach a
 * region call.
 */
#include "image/engine/shape.h"

#include "platform/dizuzi/geometry.h"

// Spans -2e9 to 2e9 on both axes.
const DXRect fe_guard_rect = {{-2e9, -2e9}, {4e9, 4e9}};

namespace {

const DXRect *guarded(const DXRect *rect) {
  return DXRectIsInfinite(*rect) ? &fe_guard_rect : rect;
}

DXRect bounds_of(DXSRegionRef region) {
  DXRect r;
  DXSGetRegionBounds(region, &r);
  return r;
}

}  // namespace

void fe_shape_set_region(fe_shape *shape, DXSRegionRef owned_region) {
  // Setting the region the shape already owns must not release it, or the shape would keep a
  // dangling pointer.
  if ((shape->flags & FE_SHAPE_OWNS_REGION) && shape->region != owned_region) {
    DXSReleaseRegion(shape->region);
  }
  shape->region = owned_region;
  shape->flags |= FE_SHAPE_OWNS_REGION;
}

void fe_shape_normalize(fe_shape *shape) {
  if (shape->region == nullptr || !DXSRegionIsRectangular(shape->region)) return;
  // The bounds have to be read before the region is released.
  shape->rect = bounds_of(shape->region);
  if (shape->flags & FE_SHAPE_OWNS_REGION) DXSReleaseRegion(shape->region);
  shape->region = nullptr;
  shape->flags &= static_cast<uint8_t>(~FE_SHAPE_OWNS_REGION);
}

const DXRect *fe_shape_iterator_init(DXSRegionEnumeratorRef *enumerator, const fe_shape *shape) {
  if (shape->region == nullptr) {
    *enumerator = nullptr;
    // Points into the shape itself, so it is valid only as long as the shape is alive and
    // unchanged.
    return &shape->rect;
  }
  *enumerator = DXSRegionEnumerator(shape->region);
  return DXSNextRect(*enumerator);
}

bool fe_shape_rectangular_p(const fe_shape *shape) {
  return shape->region == nullptr || DXSRegionIsRectangular(shape->region);
}

bool fe_shape_contains_shape_p(const fe_shape *a, const fe_shape *b) {
  if (a->region == nullptr) {
    // A rectangle covers a region exactly when it covers the region's bounding box, so no region
    // operation is needed.
    return DXRectContainsRect(a->rect, b->region ? bounds_of(b->region) : b->rect);
  }
  if (b->region == nullptr) return DXSRectInRegion(a->region, guarded(&b->rect));
  return DXSRegionInRegion(a->region, b->region);
}

DXSError fe_DXSUnionRegionWithRect(DXSRegionRef region, const DXRect *rect,
                                   DXSRegionRef *result) {
  return DXSUnionRegionWithRect(region, guarded(rect), result);
}

DXSError fe_DXSIntersectRegionWithRect(DXSRegionRef region, const DXRect *rect,
                                       DXSRegionRef *result) {
  return DXSIntersectRegionWithRect(region, guarded(rect), result);
}

DXSRegionRef fe_region_with_rect(const DXRect *rect) {
  // Adding the rectangle to an empty region yields a region of just that rectangle; the temporary
  // is released afterwards.
  DXSRegionRef empty = DXSNewEmptyRegion();
  DXSRegionRef result = nullptr;
  fe_DXSUnionRegionWithRect(empty, rect, &result);
  DXSReleaseRegion(empty);
  return result;
}

void _fe_shape_intersect(fe_shape *shape, const fe_shape *other) {
  if (shape->region == nullptr && other->region == nullptr) {
    shape->rect = DXRectIntersection(shape->rect, other->rect);
    return;
  }
  DXSRegionRef result = nullptr;
  if (shape->region == nullptr) {
    fe_DXSIntersectRegionWithRect(other->region, &shape->rect, &result);
  } else if (other->region == nullptr) {
    fe_DXSIntersectRegionWithRect(shape->region, &other->rect, &result);
  } else {
    DXSIntersectRegion(shape->region, other->region, &result);
  }
  // The old region was an input to the operation, so it is replaced only now. A null result leaves
  // the shape as it was.
  if (result != nullptr) fe_shape_set_region(shape, result);
  fe_shape_normalize(shape);
}

void _fe_shape_intersect_rect(fe_shape *shape, const DXRect *rect) {
  if (shape->region == nullptr) {
    // Not a region shape: the plain rectangle intersection is the answer.
    shape->rect = DXRectIntersection(shape->rect, *rect);
    return;
  }
  DXSRegionRef result = nullptr;
  fe_DXSIntersectRegionWithRect(shape->region, rect, &result);
  if (result != nullptr) fe_shape_set_region(shape, result);
  fe_shape_normalize(shape);
}

void fe_shape_intersect_region(fe_shape *shape, DXSRegionRef region) {
  DXSRegionRef result = nullptr;
  if (shape->region != nullptr) {
    // The passed region is only read; the caller keeps its ownership.
    DXSIntersectRegion(region, shape->region, &result);
  } else {
    fe_DXSIntersectRegionWithRect(region, &shape->rect, &result);
  }
  if (result != nullptr) fe_shape_set_region(shape, result);
  fe_shape_normalize(shape);
}

void fe_DXRectIntersectRegion(DXRect *out, DXSRegionRef region, const DXRect *rect) {
  // The null rectangle is neutral in a union. For region rectangles spanning x 0 to 10 and 20 to
  // 30, and a rectangle spanning x 5 to 25, the pieces 5 to 10 and 20 to 25 give bounds 5 to 25,
  // gap included.
  DXRect bounds = DXRectNull;
  DXSRegionEnumeratorRef e = DXSRegionEnumerator(region);
  for (const DXRect *r = DXSNextRect(e); r != nullptr; r = DXSNextRect(e)) {
    bounds = DXRectUnion(bounds, DXRectIntersection(*r, *rect));
  }
  DXSReleaseRegionEnumerator(e);
  *out = bounds;
}
