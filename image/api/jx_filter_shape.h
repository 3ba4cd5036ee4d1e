// JXFilterShape: an immutable area of the image plane, a window-server
// region of integer rectangles or (without a region) the infinite plane.
// The shape keeps the engine's region-object record among its fields and
// answers the engine's region type, so the engine takes a shape wherever
// it takes a region value ("definition", "opaque_shape").
// JXMutableFilterShape adds in-place versions of the operations.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "image/engine/region_object.h"
#include "platform/boquel/type_registry.h"
#include "platform/dizuzi/server/region.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class JXMutableFilterShape;

class HELVIN_EXPORT JXFilterShape : public MRObject, public BQTypeIdentified {
  MR_DECLARE_CLASS(JXFilterShape, MRObject)

 public:
  JXFilterShape() = default;
  ~JXFilterShape() override;

  // An infinite rectangle gives the infinite shape; any other the region
  // of its integral rectangle.
  static Ref<JXFilterShape> shapeWithRect(DXRect rect);
  // A copy of the region; null gives the infinite shape.
  static Ref<JXFilterShape> shapeWithDXSRegion(DXSRegionRef region);
  // Takes over the caller's reference to the region.
  static Ref<JXFilterShape> _shapeWithDXSRegion(DXSRegionRef region);

  void initWithRect(DXRect rect);
  void initWithDXSRegion(DXSRegionRef region);
  void _initWithDXSRegion(DXSRegionRef region);

  // The region (not copied); null for the infinite shape.
  DXSRegionRef DXSRegion() const { return record_.region; }
  bool isInfinite() const { return record_.region == nullptr; }
  // The region's bounds, or the infinite rectangle.
  DXRect extent() const;

  BQTypeID bqTypeID() const override { return fe_region_type_id(); }
  BQTypeID _bqTypeID() const { return fe_region_type_id(); }
  void* bqInstanceData() const override { return const_cast<fe_region_record*>(&record_); }

  // An immutable shape over a copy of the region (also for a mutable one).
  Ref<MRObject> copy() const override;
  Ref<MRObject> mutableCopy() const override;

  // New shapes; a null shape argument gives a null result.
  Ref<JXFilterShape> unionWith(const JXFilterShape* shape) const;
  Ref<JXFilterShape> intersectWith(const JXFilterShape* shape) const;
  Ref<JXFilterShape> unionWithRect(DXRect rect) const;
  Ref<JXFilterShape> intersectWithRect(DXRect rect) const;
  // Positive amounts shrink, negative ones grow.
  Ref<JXFilterShape> insetByX(int32_t x, int32_t y) const;
  // interior: the result lies inside the exact image; else it covers it.
  Ref<JXFilterShape> transformBy(DXAffineTransform transform, bool interior) const;

 protected:
  // Replaces the region by one the shape takes over.
  void adopt(DXSRegionRef region);

 private:
  fe_region_record record_{0, nullptr};
};

class HELVIN_EXPORT JXMutableFilterShape : public JXFilterShape {
  MR_DECLARE_CLASS(JXMutableFilterShape, JXFilterShape)

 public:
  JXMutableFilterShape() = default;

  // A null shape argument leaves the receiver unchanged.
  void union_(const JXFilterShape* shape);
  void intersect(const JXFilterShape* shape);
  void subtract(const JXFilterShape* shape);
  void unionRect(DXRect rect);
  void intersectRect(DXRect rect);
  void insetByX(int32_t x, int32_t y);
  void transform(DXAffineTransform transform, bool interior);
};
