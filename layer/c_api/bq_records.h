// The records behind the layer C API's handles. Each handle is an instance
// of a base-library type registered on first use; its record lives in the
// instance's bytes and is built and torn down by the type's init and
// finalize callbacks.
#pragma once

#include <cstdint>
#include <vector>

#include "helvin/LVAtom.h"
#include "helvin/LVBQ.h"
#include "layer/model/attr_list.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

namespace LV::Render {
class Context;
class Encoder;
class Filter;
class NamedFunction;
class Object;
class Shmem;
class Timing;
}  // namespace LV::Render

// Change groups of a layer: the flags of its set-object command.
enum : uint32_t {
  kLVBQChangeContents = 0x1,
  kLVBQChangeSublayers = 0x2,
  kLVBQChangeMask = 0x4,
  kLVBQChangePosition = 0x8,
  kLVBQChangeBounds = 0x10,
  kLVBQChangeTransform = 0x20,
  kLVBQChangeSublayerTransform = 0x40,
  kLVBQChangeContentsTransform = 0x80,
  kLVBQChangeContentsRect = 0x100,
  kLVBQChangeFilters = 0x200,
  kLVBQChangeBackgroundFilters = 0x400,
  kLVBQChangeCompositingFilter = 0x800,
  kLVBQChangeTiming = 0x1000,
  kLVBQChangeShadow = 0x2000,
  kLVBQChangeAppearance = 0x8000,
  kLVBQChangeContentsCenter = 0x20000,
  kLVBQChangeAttached = 0x40000,
};

struct LVBQLayerRecord {
  LVBQContextRef context = nullptr;  // not retained
  LVBQLayerRef superlayer = nullptr;  // not retained
  DXPoint position = {0, 0};
  double z_position = 0;
  DXRect bounds = {{0, 0}, {0, 0}};
  Ref<MRObject> contents;
  // Holds raw pointers: each sublayer keeps the reference the tree took.
  BQMutableArrayRef sublayers = nullptr;
  LVBQLayerRef mask = nullptr;  // retained
  Ref<MRObject> background_color;
  float opacity = 1;
  _LVAttrList* attributes = nullptr;
  void* user_data = nullptr;
  LVBQLayerDisplayCallback display = nullptr;
  LVBQLayerLayoutCallback layout = nullptr;
  LV::Render::Timing* timing = nullptr;  // one reference
  BQMutableDictionaryRef pending = nullptr;
  uint32_t change_mask = ~0u;
  uint8_t gravity = 9;
  uint8_t edges = 15;
  bool hidden = false, geometry_flipped = false, double_sided = true, masks_to_bounds = false;
  bool sorts_sublayers = true, opaque = false, clears_context = true, has_transform = false;
  bool has_sublayer_transform = false, has_contents_transform = false, has_contents_rect = false;
  bool has_contents_center = false, has_anchor_point = false, has_timing = false;
  bool needs_commit = false, descendant_needs_commit = false;
  bool needs_display = false, descendant_needs_display = false;
  bool needs_layout = false, descendant_needs_layout = false;
  bool committed = false, transform_layer = false;
};

struct LVBQAnimationRecord {
  uint32_t kind = 0;  // the render type code
  _LVAttrList* attributes = nullptr;
  void* user_data = nullptr;
  uint32_t flags = 0x9;
};

struct LVBQFilterRecord {
  _LVAttrList* attributes = nullptr;
  void* user_data = nullptr;
  LVAtom type = 0;
  Ref<MRObject> name;
  LV::Render::Filter* cached = nullptr;  // one reference
  bool enabled = true;
};

struct LVBQTimingFunctionRecord {
  float points[4];
};

struct LVBQValueFunctionRecord {
  uint32_t index;
  LV::Render::NamedFunction* function;  // one reference
};

struct LVBQVectorRecord {
  uint64_t count;
  double values[1];  // count of them, in the same allocation
};

// The record of a handle (null for null or for an object of another type).
LVBQLayerRecord* LVBQLayerGetRecord(LVBQLayerRef layer);
LVBQAnimationRecord* LVBQAnimationGetRecord(LVBQAnimationRef animation);
LVBQFilterRecord* LVBQFilterGetRecord(LVBQFilterRef filter);
const LVBQVectorRecord* LVBQVectorGetRecord(LVBQVectorRef vector);
const LVBQTimingFunctionRecord* LVBQTimingFunctionGetRecord(LVBQTimingFunctionRef function);
const LVBQValueFunctionRecord* LVBQValueFunctionGetRecord(LVBQValueFunctionRef function);

// Whether an object is an instance of a C-API type.
bool LVBQIsLayer(BQTypeRef object);
inline MRObject* LVBQObject(BQTypeRef object) { return static_cast<MRObject*>(const_cast<void*>(object)); }
