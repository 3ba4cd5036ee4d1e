/*
 * Each helper here works on a shape that is either a plain rectangle or a region, and a non-null
 * region pointer takes precedence over the rectangle.
 */
#include "image/engine/graph/render_shape.h"

#include "platform/dizuzi/geometry.h"

void fe_render_shape_intersect_rect(fe_shape *shape, const DXRect &rect) {
  if (shape->region == nullptr) {
    shape->rect = DXRectIntersection(shape->rect, rect);
    return;
  }
  _fe_shape_intersect_rect(shape, &rect);
}

bool fe_render_shape_empty_p(const fe_shape *shape) {
  if (shape->region != nullptr) return DXSRegionIsEmpty(shape->region);
  return DXRectIsEmpty(shape->rect);
}

DXRect fe_render_shape_bounds(const fe_shape *shape) {
  if (shape->region == nullptr) return shape->rect;
  DXRect bounds;
  DXSGetRegionBounds(shape->region, &bounds);
  return bounds;
}

// A shared region is dropped without being freed, and clearing pointer and flag makes a second
// release harmless.
void fe_render_shape_release(fe_shape *shape) {
  if (shape->region != nullptr && (shape->flags & FE_SHAPE_OWNS_REGION)) DXSReleaseRegion(shape->region);
  shape->region = nullptr;
  shape->flags = static_cast<uint8_t>(shape->flags & ~FE_SHAPE_OWNS_REGION);
}
