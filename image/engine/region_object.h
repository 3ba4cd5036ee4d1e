#ifndef HELVIN_IMAGE_ENGINE_REGION_OBJECT_H
#define HELVIN_IMAGE_ENGINE_REGION_OBJECT_H

#include "helvin/Boquel.h"
#include "helvin/DXGeometry.h"
#include "platform/dizuzi/server/region.h"
#include "platform/runtime/ref.h"

// Region objects ("fe_region_t"): base-library objects that carry a
// window-server region through option lists. The instance record is a
// 32-bit word followed by the region (null for the infinite shape); the
// object releases the region when it is finalised. Both descriptions are
// "<fe_region_t %p>".

class MRObject;

struct fe_region_record {
  uint32_t pad;
  DXSRegionRef region;
};

// Registered on first call.
BQTypeID fe_region_type_id();

// A new region object holding (retaining) the region, or null.
Ref<MRObject> fe_region_new(DXSRegionRef region);

// The region of a region object (borrowed), or null for any other object.
DXSRegionRef fe_region_dxs_region(const MRObject *object);

// The bounds of the object's region; the infinite rectangle without one.
void fe_region_bounds(DXRect *out, const MRObject *object);

// A new region for an option value, owned by the caller: a copy of a region
// object's region; for an array the region of the rectangle it holds (an
// array whose length is not four gives an empty region), or null when that
// rectangle is infinite; null for anything else.
DXSRegionRef fe_region_value(const MRObject *value);

#endif
