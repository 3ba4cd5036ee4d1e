/*
 * Does area arithmetic on window-server regions in which a null region stands for the infinite
 * plane. The region calls know nothing of that convention, so the operations settle infinite
 * operands first and combine regions only when both sides have one. The immutable operations wrap
 * a freshly made region in a new shape. The mutable ones work out a new region from the current
 * one and pass it to adopt, which swaps it in and drops the old. Ownership follows the underscore:
 * _initWithDXSRegion and _shapeWithDXSRegion consume the reference they are given, the plain forms
 * copy.
 */
#include "image/api/jx_filter_shape.h"

#include "image/engine/shape_transform.h"
#include "platform/dizuzi/geometry.h"

MR_DEFINE_CLASS(JXFilterShape, MRObject)
MR_DEFINE_CLASS(JXMutableFilterShape, JXFilterShape)

namespace {

// Tolerances of the region transform: inside the exact image, or covering it.
constexpr int32_t kInteriorTolerance = -100;
constexpr int32_t kCoveringTolerance = 100;

// Null means infinite, not empty: an empty area is a real region object for which DXSRegionIsEmpty
// holds.
bool infinite(const JXFilterShape* shape) { return shape->DXSRegion() == nullptr; }

// Gets the region of a rectangle by adding it to a temporary empty region. The caller owns the
// result; the temporary is released here.
DXSRegionRef region_of_rect(DXRect rect) {
  DXRect r = DXRectIntegral(rect);
  DXSRegionRef empty = DXSNewEmptyRegion(), out = nullptr;
  if (empty != nullptr) DXSUnionRegionWithRect(empty, &r, &out);
  DXSReleaseRegion(empty);
  return out;
}

// A shape over the region; `owned` regions are taken over.
Ref<JXFilterShape> shape_over(DXSRegionRef owned) { return JXFilterShape::_shapeWithDXSRegion(owned); }

// Makes a new region that the caller owns and leaves the input as it was, so the input may belong
// to a live shape.
DXSRegionRef inset(DXSRegionRef region, int32_t x, int32_t y) {
  DXSRegionRef out = nullptr;
  DXSInsetRegion(region, static_cast<float>(x), static_cast<float>(y), &out);
  return out;
}

DXSRegionRef transformed(DXSRegionRef region, DXAffineTransform t, bool interior) {
  DXSRegionRef out = nullptr;
  fe_DXSTransformRegion(region, &t, interior ? kInteriorTolerance : kCoveringTolerance, &out);
  return out;
}

}  // namespace

JXFilterShape::~JXFilterShape() { DXSReleaseRegion(record_.region); }

// Consumes one reference, so pass a new or copied region, never one that another shape still owns.
// Null turns the shape infinite. Callers must have finished computing from the old region, since
// it is released here.
void JXFilterShape::adopt(DXSRegionRef region) {
  DXSRegionRef old = record_.region;
  record_.region = region;
  DXSReleaseRegion(old);
}

void JXFilterShape::initWithRect(DXRect rect) { adopt(DXRectIsInfinite(rect) ? nullptr : region_of_rect(rect)); }
// Copies, so the caller keeps its own reference and later changes to either side stay apart. The
// underscore form below takes the region itself.
void JXFilterShape::initWithDXSRegion(DXSRegionRef region) { adopt(region ? DXSCopyRegion(region) : nullptr); }
void JXFilterShape::_initWithDXSRegion(DXSRegionRef region) { adopt(region); }

Ref<JXFilterShape> JXFilterShape::shapeWithRect(DXRect rect) {
  Ref<JXFilterShape> s = MRMake<JXFilterShape>();
  s->initWithRect(rect);
  return s;
}

Ref<JXFilterShape> JXFilterShape::shapeWithDXSRegion(DXSRegionRef region) {
  Ref<JXFilterShape> s = MRMake<JXFilterShape>();
  s->initWithDXSRegion(region);
  return s;
}

Ref<JXFilterShape> JXFilterShape::_shapeWithDXSRegion(DXSRegionRef region) {
  Ref<JXFilterShape> s = MRMake<JXFilterShape>();
  s->_initWithDXSRegion(region);
  return s;
}

DXRect JXFilterShape::extent() const {
  if (record_.region == nullptr) return DXRectInfinite;
  DXRect bounds;
  DXSGetRegionBounds(record_.region, &bounds);
  return bounds;
}

// The region is copied instead of returning the receiver, because the receiver may be a mutable
// shape that changes later.
Ref<MRObject> JXFilterShape::copy() const { return Ref<MRObject>(shapeWithDXSRegion(DXSRegion()).get()); }

Ref<MRObject> JXFilterShape::mutableCopy() const {
  Ref<JXMutableFilterShape> s = MRMake<JXMutableFilterShape>();
  s->initWithDXSRegion(DXSRegion());
  return Ref<MRObject>(s.get());
}

Ref<JXFilterShape> JXFilterShape::unionWith(const JXFilterShape* shape) const {
  if (shape == nullptr) return Ref<JXFilterShape>();
  // The infinite plane absorbs whatever is added to it, so one infinite side is enough to settle
  // the result.
  if (infinite(this) || infinite(shape)) return shape_over(nullptr);
  DXSRegionRef out = nullptr;
  DXSUnionRegion(DXSRegion(), shape->DXSRegion(), &out);
  return shape_over(out);
}

Ref<JXFilterShape> JXFilterShape::intersectWith(const JXFilterShape* shape) const {
  if (shape == nullptr) return Ref<JXFilterShape>();
  // The infinite plane is neutral here: the answer is a copy of the other side. If both are
  // infinite, the region copied is null and the result is infinite again.
  if (infinite(this)) return shapeWithDXSRegion(shape->DXSRegion());
  if (infinite(shape)) return shapeWithDXSRegion(DXSRegion());
  DXSRegionRef out = nullptr;
  DXSIntersectRegion(DXSRegion(), shape->DXSRegion(), &out);
  return shape_over(out);
}

Ref<JXFilterShape> JXFilterShape::unionWithRect(DXRect rect) const {
  if (infinite(this) || DXRectIsInfinite(rect)) return shape_over(nullptr);
  DXRect r = DXRectIntegral(rect);
  DXSRegionRef out = nullptr;
  DXSUnionRegionWithRect(DXSRegion(), &r, &out);
  return shape_over(out);
}

Ref<JXFilterShape> JXFilterShape::intersectWithRect(DXRect rect) const {
  // With an infinite receiver the result is the rectangle alone, made integral by shapeWithRect.
  if (infinite(this)) return DXRectIsInfinite(rect) ? shape_over(nullptr) : shapeWithRect(rect);
  if (DXRectIsInfinite(rect)) return shapeWithDXSRegion(DXSRegion());
  DXRect r = DXRectIntegral(rect);
  DXSRegionRef out = nullptr;
  DXSIntersectRegionWithRect(DXSRegion(), &r, &out);
  return shape_over(out);
}

Ref<JXFilterShape> JXFilterShape::insetByX(int32_t x, int32_t y) const {
  if (infinite(this)) return shape_over(nullptr);
  return shape_over(inset(DXSRegion(), x, y));
}

Ref<JXFilterShape> JXFilterShape::transformBy(DXAffineTransform t, bool interior) const {
  // Infinite stays infinite under any transform, even one that would scale a finite area down to
  // nothing.
  if (infinite(this)) return shape_over(nullptr);
  return shape_over(transformed(DXSRegion(), t, interior));
}

void JXMutableFilterShape::union_(const JXFilterShape* shape) {
  if (shape == nullptr || infinite(this)) return;
  if (infinite(shape)) {
    adopt(nullptr);
    return;
  }
  DXSRegionRef out = nullptr;
  // The result goes into a separate region before adopt releases the old one, so passing the
  // receiver itself as the shape works too.
  DXSUnionRegion(DXSRegion(), shape->DXSRegion(), &out);
  adopt(out);
}

void JXMutableFilterShape::intersect(const JXFilterShape* shape) {
  if (shape == nullptr || infinite(shape)) return;
  if (infinite(this)) {
    // Here the argument has a region, since an infinite one returned above. It is copied because
    // adopt takes ownership while the argument keeps its own.
    adopt(DXSCopyRegion(shape->DXSRegion()));
    return;
  }
  DXSRegionRef out = nullptr;
  DXSIntersectRegion(DXSRegion(), shape->DXSRegion(), &out);
  adopt(out);
}

void JXMutableFilterShape::subtract(const JXFilterShape* shape) {
  // The plane with a hole in it cannot be expressed by a null region, so an infinite receiver
  // stays infinite: taking a 10 x 10 square from it changes nothing.
  if (shape == nullptr || infinite(this) || DXSRegionIsEmpty(DXSRegion())) return;
  if (infinite(shape)) {
    // Removing the whole plane leaves nothing. That must be an empty region object, because null
    // would make the shape infinite.
    adopt(DXSNewEmptyRegion());
    return;
  }
  DXSRegionRef out = nullptr;
  DXSDiffRegion(DXSRegion(), shape->DXSRegion(), &out);
  adopt(out);
}

void JXMutableFilterShape::unionRect(DXRect rect) {
  if (infinite(this)) return;
  if (DXRectIsInfinite(rect)) {
    adopt(nullptr);
    return;
  }
  DXRect r = DXRectIntegral(rect);
  DXSRegionRef out = nullptr;
  DXSUnionRegionWithRect(DXSRegion(), &r, &out);
  adopt(out);
}

void JXMutableFilterShape::intersectRect(DXRect rect) {
  if (DXRectIsInfinite(rect)) return;
  if (infinite(this)) {
    // The rectangle as it is (the region covers the pixels it touches).
    DXSRegionRef empty = DXSNewEmptyRegion(), out = nullptr;
    if (empty != nullptr) DXSUnionRegionWithRect(empty, &rect, &out);
    DXSReleaseRegion(empty);
    adopt(out);
    return;
  }
  DXRect r = DXRectIntegral(rect);
  DXSRegionRef out = nullptr;
  DXSIntersectRegionWithRect(DXSRegion(), &r, &out);
  adopt(out);
}

void JXMutableFilterShape::insetByX(int32_t x, int32_t y) {
  // An empty area stays empty even for negative amounts, which would grow any other area.
  if (infinite(this) || DXSRegionIsEmpty(DXSRegion())) return;
  adopt(inset(DXSRegion(), x, y));
}

void JXMutableFilterShape::transform(DXAffineTransform t, bool interior) {
  if (infinite(this) || DXSRegionIsEmpty(DXSRegion())) return;
  adopt(transformed(DXSRegion(), t, interior));
}
