/*
 * Wraps regions in runtime objects and turns option values back into regions. The class is
 * registered when its type id is first asked for, and that id is how the accessors recognise a
 * region object. Creation retains the region and the finalizer releases it, while
 * fe_region_dxs_region only lends it.
 */
#include "image/engine/region_object.h"

#include <cmath>
#include <mutex>

#include "image/engine/shape.h"
#include "image/engine/value_converters.h"
#include "platform/boquel/bridge.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"

namespace {

// Balances the retain made in fe_region_new.
void finalize_region(BQTypeRef object) {
  auto *record = static_cast<fe_region_record *>(BQRuntimeGetInstanceData(object));
  if (record != nullptr) {
    DXSReleaseRegion(record->region);
    record->region = nullptr;
  }
}

// The default description of a registered class is "<fe_region_t %p>".
const BQRuntimeClass kRegionClass = {0, "fe_region_t", nullptr, finalize_region, nullptr, nullptr,
                                     nullptr};

const fe_region_record *record_of(const MRObject *object) {
  // The type test must precede the cast, because the instance data of another class is not a
  // fe_region_record.
  if (object == nullptr || BQGetTypeID(object) != fe_region_type_id()) return nullptr;
  return static_cast<const fe_region_record *>(BQRuntimeGetInstanceData(object));
}

}  // namespace

BQTypeID fe_region_type_id() {
  static std::once_flag once;
  static BQTypeID id = kBQNotATypeID;
  // Threads that race on the first call wait here until one of them has set id, so the class is
  // registered once.
  std::call_once(once, [] { id = BQRuntimeRegisterClass(&kRegionClass); });
  return id;
}

Ref<MRObject> fe_region_new(DXSRegionRef region) {
  BQTypeRef object = BQRuntimeCreateInstance(fe_region_type_id(), sizeof(fe_region_record));
  if (object == nullptr) return Ref<MRObject>();
  auto *record = static_cast<fe_region_record *>(BQRuntimeGetInstanceData(object));
  record->region = DXSRetainRegion(region);
  return Ref<MRObject>::adopt(bq::object(object));
}

DXSRegionRef fe_region_dxs_region(const MRObject *object) {
  const fe_region_record *record = record_of(object);
  return record ? record->region : nullptr;
}

void fe_region_bounds(DXRect *out, const MRObject *object) {
  DXSRegionRef region = fe_region_dxs_region(object);
  // Null covers both a region object that holds no region and an object of another type.
  if (region == nullptr) {
    *out = DXRectInfinite;
    return;
  }
  DXSGetRegionBounds(region, out);
}

DXSRegionRef fe_region_value(const MRObject *value) {
  if (value == nullptr) return nullptr;
  // Tests the record rather than the region, since a region object may hold a null region and
  // still must not be treated as an array.
  if (record_of(value) != nullptr) return DXSCopyRegion(fe_region_dxs_region(value));
  if (dynamic_cast<const MRArray *>(value) == nullptr) return nullptr;
  DXRect rect;
  fe_BQArray_to_DXRect(&rect, value);
  // Option values pass through 32-bit floats, where the infinite rectangle's
  // edges overflow to infinities: any infinite edge of a rectangle that is
  // not the null rectangle makes it infinite.
  if (DXRectIsInfinite(rect) ||
      (!DXRectIsNull(rect) && (std::isinf(rect.origin.x) || std::isinf(rect.origin.y) ||
                               std::isinf(rect.size.width) || std::isinf(rect.size.height)))) {
    return nullptr;
  }
  return fe_region_with_rect(&rect);
}
