#ifndef HELVIN_IMAGE_ENGINE_GRAPH_RENDER_SHAPE_H
#define HELVIN_IMAGE_ENGINE_GRAPH_RENDER_SHAPE_H

#include "image/engine/shape.h"

// Small shape helpers of the render driver.

inline fe_shape fe_shape_of_rect(const DXRect &rect) { return fe_shape{nullptr, rect, 0}; }
// The shape intersected in place with a rectangle.
void fe_render_shape_intersect_rect(fe_shape *shape, const DXRect &rect);
// A copy of the shape that the caller may change (the region is shared, not owned).
inline fe_shape fe_render_shape_copy(const fe_shape *shape) {
  return fe_shape{shape->region, shape->rect, static_cast<uint8_t>(shape->flags & ~FE_SHAPE_OWNS_REGION)};
}
bool fe_render_shape_empty_p(const fe_shape *shape);
// The bounds of the shape's region, or its rectangle.
DXRect fe_render_shape_bounds(const fe_shape *shape);
void fe_render_shape_release(fe_shape *shape);

#endif
