/*
 * Maps shapes and regions through affine matrices and forms unions of shapes. Transforms try the
 * cheapest exact case first: identity, whole-pixel translation, then matrices that keep edges
 * axis-aligned. What remains is cut into tiles whose rounded images are gathered in a bounding
 * shape, which follows a rotated outline more closely than one box. The sign of the tolerance
 * selects between a covering result and an inner one. New regions are stored through
 * fe_shape_set_region or set_rect, which keep the ownership flag in step with the region.
 */
#include "image/engine/shape_transform.h"

#include <algorithm>
#include <cmath>

#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/rect_transform.h"
#include "platform/dizuzi/server/bounding_shape.h"

namespace {

// Areas of at least this many square pixels are transformed as tiles.
constexpr double kTileArea = 100000.0;
// The smallest side of a tile.
constexpr float kMinimumTile = 100.0f;

// Tests at float precision, so 3.00000001 counts as whole because it rounds to 3, while 0.5 does
// not.
bool whole_p(double v) {
  float f = static_cast<float>(v);
  return std::floor(f) == f;
}

// Adds the tiles of one rectangle, each through the matrix and rounded outward.
bool add_tiles(DXSBoundingShapeRef accumulator, const DXRect &rect, const DXAffineTransform &m, int32_t tolerance) {
  float longer = static_cast<float>(std::max(rect.size.width, rect.size.height));
  // Tolerance must be positive here; the callers return earlier for 0 or less. A 1000 by 400
  // rectangle with tolerance 50 gets side 1000 / 5 = 200 and so 5 by 2 tiles; with tolerance 200
  // the quotient 50 is raised to 100.
  float side = std::max(kMinimumTile, longer / (static_cast<float>(tolerance) / 10.0f));
  double s = side;
  double x_end = rect.origin.x + rect.size.width, y_end = rect.origin.y + rect.size.height;
  for (double y = rect.origin.y; y < y_end; y += s) {
    // The last row and column are cut short, so no tile reaches past the rectangle.
    double h = std::min(s, y_end - y);
    for (double x = rect.origin.x; x < x_end; x += s) {
      double w = std::min(s, x_end - x);
      // Rounding each image outward makes neighbouring tiles overlap or touch, so their union
      // covers the whole transformed rectangle.
      DXRect tile = DXRectIntegral(DXRectApplyAffineTransform(DXRectMake(x, y, w, h), m));
      if (!DXSAddRectToBoundingShape(accumulator, &tile)) return false;
    }
  }
  return true;
}

DXSRegionRef transform_by_tiles(DXSRegionRef region, const DXAffineTransform &m, int32_t tolerance) {
  DXSBoundingShapeRef accumulator = DXSNewBoundingShape();
  if (accumulator == nullptr) return nullptr;
  bool ok = true;
  DXSRegionEnumeratorRef e = DXSRegionEnumerator(region);
  if (e == nullptr) ok = false;
  for (const DXRect *r = ok ? DXSNextRect(e) : nullptr; r != nullptr && ok; r = DXSNextRect(e)) {
    ok = add_tiles(accumulator, *r, m, tolerance);
  }
  DXSReleaseRegionEnumerator(e);
  // After a failed step the tiles gathered so far would not cover the image, so null is returned
  // instead of a partial region.
  DXSRegionRef result = ok ? DXSBoundingShapeGetRegion(accumulator) : nullptr;
  DXSReleaseBoundingShape(accumulator);
  return result;
}

// Drops a region the shape owns and makes the shape the rectangle.
void set_rect(fe_shape *shape, const DXRect &rect) {
  if ((shape->flags & FE_SHAPE_OWNS_REGION) && shape->region != nullptr) DXSReleaseRegion(shape->region);
  shape->region = nullptr;
  // Without clearing the flag, a later fe_shape_set_region would treat the null region as an owned
  // one.
  shape->flags &= static_cast<uint8_t>(~FE_SHAPE_OWNS_REGION);
  shape->rect = rect;
}

}  // namespace

bool fe_affine_rectilinear_p(const DXAffineTransform &m) {
  // The second case covers quarter turns, such as a = 0, b = 1, c = -1, d = 0, which swap the
  // axes.
  return (m.b == 0 && m.c == 0) || (m.a == 0 && m.d == 0);
}

void fe_DXSTransformRegion(DXSRegionRef region, const DXAffineTransform *matrix, int32_t tolerance,
                           DXSRegionRef *out) {
  *out = nullptr;
  if (region == nullptr) return;
  const DXAffineTransform &m = *matrix;
  if (m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1) {
    if (m.tx == 0 && m.ty == 0) {
      *out = DXSCopyRegion(region);
      return;
    }
    if (whole_p(m.tx) && whole_p(m.ty)) {
      // Uses the same float rounding as whole_p, so an offset of 3.00000001 moves the region by
      // exactly 3.
      DXAffineTransform offset = DXAffineTransformMakeTranslation(std::floor(static_cast<float>(m.tx)),
                                                                  std::floor(static_cast<float>(m.ty)));
      DXSTransformRegion(region, offset, 1, out);
      return;
    }
  }
  if (fe_affine_rectilinear_p(m)) {
    DXSTransformRegion(region, m, tolerance >= 0 ? 1 : -1, out);
    return;
  }
  // Outward-rounded tiles could reach outside the exact image, so a caller wanting an inner result
  // gets an empty region.
  if (tolerance <= 0) {
    *out = DXSNewEmptyRegion();
    return;
  }
  *out = transform_by_tiles(region, m, tolerance);
}

void fe_shape_transform(fe_shape *shape, const DXAffineTransform *matrix, int32_t tolerance) {
  const DXAffineTransform &m = *matrix;
  if (DXAffineTransformIsIdentity(m)) return;
  if (shape->region != nullptr) {
    DXSRegionRef result = nullptr;
    fe_DXSTransformRegion(shape->region, matrix, tolerance, &result);
    if (result == nullptr) result = DXSNewEmptyRegion();
    fe_shape_set_region(shape, result);
    return;
  }
  if (DXRectIsInfinite(shape->rect)) return;
  if (fe_affine_rectilinear_p(m)) {
    DXRect r = DXRectApplyAffineTransform(shape->rect, m);
    shape->rect = tolerance > 0 ? DXRectIntegral(r) : r;
    return;
  }
  if (tolerance <= 0) {
    set_rect(shape, DXRectNull);
    return;
  }
  // Makes the sides positive for the area test: a width of -400 and height of 300 would otherwise
  // give -120000 and pass as small.
  DXRect r = DXRectStandardize(shape->rect);
  // A 300 by 300 rectangle (90000) becomes one rounded box; 400 by 300 (120000) goes on to the
  // tiles.
  if (DXRectIsNull(r) || r.size.width * r.size.height < kTileArea) {
    shape->rect = DXRectIntegral(DXRectApplyAffineTransform(r, m));
    return;
  }
  DXSRegionRef rect_region = fe_region_with_rect(&r);
  DXSRegionRef result = nullptr;
  if (rect_region != nullptr) fe_DXSTransformRegion(rect_region, matrix, tolerance, &result);
  DXSReleaseRegion(rect_region);
  if (result != nullptr) {
    fe_shape_set_region(shape, result);
  } else {
    // No memory for the tiles: the rounded bounding box still covers the image.
    shape->rect = DXRectIntegral(DXRectApplyAffineTransform(r, m));
  }
}

void fe_shape_union(fe_shape *a, const fe_shape *b) {
  if (a->region == nullptr && DXRectIsInfinite(a->rect)) return;
  if (a->region == nullptr && b->region == nullptr) {
    DXRect u = DXRectUnion(a->rect, b->rect);
    // An empty or infinite union is fully described by a rectangle, so no region is built.
    if (DXRectIsEmpty(u) || DXRectIsInfinite(u)) {
      a->rect = u;
      return;
    }
    // A region keeps the gap between separate rectangles, which the bounding rectangle u would
    // fill. The result is not normalised, so it may be a region of a single rectangle.
    DXSRegionRef first = fe_region_with_rect(&a->rect);
    DXSRegionRef result = nullptr;
    if (first != nullptr) fe_DXSUnionRegionWithRect(first, &b->rect, &result);
    DXSReleaseRegion(first);
    if (result != nullptr)
      fe_shape_set_region(a, result);
    else
      a->rect = u;  // no memory: the bounding rectangle still holds both
    return;
  }
  if (a->region == nullptr) {
    DXSRegionRef result = nullptr;
    fe_DXSUnionRegionWithRect(b->region, &a->rect, &result);
    if (result != nullptr) fe_shape_set_region(a, result);
    return;
  }
  if (b->region == nullptr) {
    // Emptiness and infinity are settled before the region call: an empty rectangle adds nothing,
    // and an infinite one would shrink to the guard rectangle.
    if (DXRectIsEmpty(b->rect)) return;
    if (DXRectIsInfinite(b->rect)) {
      set_rect(a, DXRectInfinite);
      return;
    }
    DXSRegionRef result = nullptr;
    fe_DXSUnionRegionWithRect(a->region, &b->rect, &result);
    if (result != nullptr) fe_shape_set_region(a, result);
    return;
  }
  DXSRegionRef result = nullptr;
  DXSUnionRegion(a->region, b->region, &result);
  if (result != nullptr) fe_shape_set_region(a, result);
}

DXSRegionRef fe_shape_region(const fe_shape *shape) {
  if (shape->region != nullptr) return DXSCopyRegion(shape->region);
  // Null stands for the infinite shape, as it does in region objects.
  if (DXRectIsInfinite(shape->rect)) return nullptr;
  return fe_region_with_rect(&shape->rect);
}
