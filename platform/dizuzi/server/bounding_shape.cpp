// Bounding-shape accumulators: boxes gathered in a vector, united by pixman
// when the region is asked for.

#include "platform/dizuzi/server/bounding_shape.h"

#include <new>
#include <vector>

#include "platform/dizuzi/server/region_internal.h"

// The boxes as they were added, overlaps and duplicates included. Asking for the region leaves
// them in place, so more can be added and the region asked for again.
struct DXSBoundingShape {
  std::vector<pixman_box32_t> boxes;
};

extern "C" {

DXSBoundingShapeRef DXSNewBoundingShape(void) { return new (std::nothrow) DXSBoundingShape(); }

void DXSReleaseBoundingShape(DXSBoundingShapeRef shape) { delete shape; }

bool DXSAddRectToBoundingShape(DXSBoundingShapeRef shape, const DXRect *rect) {
  if (shape == nullptr) return false;
  pixman_box32_t box;
  // A rectangle that covers no pixels is a success, so the caller does not mistake it for a lack
  // of memory.
  if (!dxs_box_of_rect(rect, &box)) return true;
  // The exception is caught here because callers may be C code, which it must not pass through.
  try {
    shape->boxes.push_back(box);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

bool DXSAddRegionToBoundingShape(DXSBoundingShapeRef shape, DXSRegionRef region) {
  if (shape == nullptr) return false;
  if (region == nullptr) return true;
  int n = 0;
  // The array belongs to the region; its boxes are copied below, so the region may be released
  // afterwards.
  const pixman_box32_t *boxes = pixman_region32_rectangles(&region->region, &n);
  try {
    shape->boxes.insert(shape->boxes.end(), boxes, boxes + n);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

DXSRegionRef DXSBoundingShapeGetRegion(DXSBoundingShapeRef shape) {
  if (shape == nullptr) return nullptr;
  // Each call makes a separate region, and without any boxes it is handed out just as constructed.
  DXSRegion *region = new (std::nothrow) DXSRegion();
  if (region == nullptr) return nullptr;
  // Overlapping boxes are united by the validation of init_rects.
  if (!shape->boxes.empty() &&
      !pixman_region32_init_rects(&region->region, shape->boxes.data(), static_cast<int>(shape->boxes.size()))) {
    delete region;
    return nullptr;
  }
  return region;
}

void DXSResetBoundingShape(DXSBoundingShapeRef shape) {
  // clear keeps the vector's capacity, so refilling the shape to a similar size needs no new
  // allocation.
  if (shape != nullptr) shape->boxes.clear();
}

}  // extern "C"
