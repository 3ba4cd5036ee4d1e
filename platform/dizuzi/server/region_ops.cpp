// Set operations, tests, bounds, transforms and enumeration of regions.

#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/server/region.h"
#include "platform/dizuzi/server/region_internal.h"

// Walks a region by position in pixman's box list. That works because regions do not change after
// creation, and the reference held in region keeps the list alive. The pointer given to the caller
// points at current, so each step overwrites the rectangle before it.
struct DXSRegionEnumeratorState {
  DXSRegionRef region;
  int index = 0;
  DXRect current{};
};

namespace {

// Limits a coordinate before the cast, since converting a double outside the int32_t range is
// undefined. NaN fails both comparisons and would reach the cast, so callers must sort it out
// first.
int32_t clamp_edge(double v) {
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int32_t>(v);
}

// The pixels a rectangle touches; false when it has none.
bool box_of_rect(const DXRect *rect, pixman_box32_t *box) {
  if (rect == nullptr || DXRectIsNull(*rect)) return false;
  DXRect r = DXRectStandardize(*rect);
  // Floor and ceil take in partly covered pixels: x 0.5 with width 1 spans 0.5 to 1.5, which
  // becomes 0 to 2, two pixels.
  double x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
  double x1 = std::ceil(r.origin.x + r.size.width), y1 = std::ceil(r.origin.y + r.size.height);
  if (!(x1 > x0) || !(y1 > y0)) return false;  // also refuses NaN
  *box = pixman_box32_t{clamp_edge(x0), clamp_edge(y0), clamp_edge(x1), clamp_edge(y1)};
  // Checked again after clamping: a rectangle from 3e9 to 4e9 has both edges clamped to INT_MAX
  // and so has no pixels left.
  return box->x2 > box->x1 && box->y2 > box->y1;
}

// Subtracts as doubles, because the width of a box from INT_MIN to INT_MAX is 4294967295 and would
// overflow int32_t.
DXRect rect_of_box(const pixman_box32_t &b) {
  return DXRect{{static_cast<double>(b.x1), static_cast<double>(b.y1)},
                {static_cast<double>(b.x2) - b.x1, static_cast<double>(b.y2) - b.y1}};
}

using BinaryOp = pixman_bool_t (*)(pixman_region32_t *, const pixman_region32_t *,
                                   const pixman_region32_t *);

// Shared body of the set operations. The second operand is a bare pixman region so that a caller
// can pass either a region's own or a temporary one. The inputs are left alone, and *result is
// null on each failure after the first check.
DXSError combine(DXSRegionRef a, pixman_region32_t *b, BinaryOp op, DXSRegionRef *result) {
  if (result == nullptr) return kDXSErrorIllegalArgument;
  *result = nullptr;
  if (a == nullptr || b == nullptr) return kDXSErrorIllegalArgument;
  DXSRegion *r = new (std::nothrow) DXSRegion();
  if (r == nullptr) return kDXSErrorFailure;
  if (!op(&r->region, &a->region, b)) {
    delete r;
    return kDXSErrorFailure;
  }
  *result = r;
  return kDXSErrorSuccess;
}

// Turns the rectangle into a temporary region and combines with that. A rectangle without pixels
// becomes the empty region, so a union gives a copy and an intersection gives nothing, both with
// success.
DXSError combine_rect(DXSRegionRef region, const DXRect *rect, BinaryOp op,
                      DXSRegionRef *result) {
  pixman_region32_t other;
  pixman_box32_t box;
  if (box_of_rect(rect, &box)) {
    pixman_region32_init_rects(&other, &box, 1);
  } else {
    pixman_region32_init(&other);
  }
  DXSError e = combine(region, &other, op, result);
  pixman_region32_fini(&other);
  return e;
}

// True for scales and flips (b and c zero) and for quarter turns (a and d zero). The comparison is
// exact: a turn built from a cosine of 6e-17 instead of 0 counts as not rectilinear.
bool rectilinear(const DXAffineTransform &t) {
  return (t.b == 0 && t.c == 0) || (t.a == 0 && t.d == 0);
}

}  // namespace

extern "C" {

DXSRegionRef DXSCopyRegion(DXSRegionRef region) {
  if (region == nullptr) return nullptr;
  DXSRegion *r = new (std::nothrow) DXSRegion();
  if (r != nullptr && !pixman_region32_copy(&r->region, &region->region)) {
    delete r;
    return nullptr;
  }
  return r;
}

DXSError DXSUnionRegion(DXSRegionRef a, DXSRegionRef b, DXSRegionRef *result) {
  return combine(a, b ? &b->region : nullptr, pixman_region32_union, result);
}

DXSError DXSIntersectRegion(DXSRegionRef a, DXSRegionRef b, DXSRegionRef *result) {
  return combine(a, b ? &b->region : nullptr, pixman_region32_intersect, result);
}

DXSError DXSDiffRegion(DXSRegionRef a, DXSRegionRef b, DXSRegionRef *result) {
  return combine(a, b ? &b->region : nullptr, pixman_region32_subtract, result);
}

DXSError DXSUnionRegionWithRect(DXSRegionRef region, const DXRect *rect, DXSRegionRef *result) {
  return combine_rect(region, rect, pixman_region32_union, result);
}

DXSError DXSIntersectRegionWithRect(DXSRegionRef region, const DXRect *rect,
                                    DXSRegionRef *result) {
  return combine_rect(region, rect, pixman_region32_intersect, result);
}

bool DXSRectInRegion(DXSRegionRef region, const DXRect *rect) {
  if (region == nullptr) return false;
  pixman_box32_t box;
  // No pixels means nothing can lie outside, hence true. The null region has been refused before
  // this.
  if (!box_of_rect(rect, &box)) return true;
  // pixman also tells a partial overlap apart; only full containment counts.
  return pixman_region32_contains_rectangle(&region->region, &box) == PIXMAN_REGION_IN;
}

// Subtracts outer from inner and looks for a remainder, so an empty inner is inside any outer. A
// subtraction that runs out of memory also answers false.
bool DXSRegionInRegion(DXSRegionRef outer, DXSRegionRef inner) {
  if (outer == nullptr || inner == nullptr) return false;
  pixman_region32_t rest;
  pixman_region32_init(&rest);
  bool ok = pixman_region32_subtract(&rest, &inner->region, &outer->region) &&
            !pixman_region32_not_empty(&rest);
  pixman_region32_fini(&rest);
  return ok;
}

bool DXSRegionIsRectangular(DXSRegionRef region) {
  return region != nullptr && pixman_region32_n_rects(&region->region) <= 1;
}

void DXSGetRegionBounds(DXSRegionRef region, DXRect *bounds) {
  if (region == nullptr || !pixman_region32_not_empty(&region->region)) {
    *bounds = DXRectNull;
    return;
  }
  *bounds = rect_of_box(*pixman_region32_extents(&region->region));
}

DXSError DXSTransformRegion(DXSRegionRef region, DXAffineTransform t, int32_t tolerance,
                            DXSRegionRef *result) {
  if (result == nullptr) return kDXSErrorIllegalArgument;
  *result = nullptr;
  if (region == nullptr || std::isnan(t.a) || std::isnan(t.b) || std::isnan(t.c) ||
      std::isnan(t.d) || std::isnan(t.tx) || std::isnan(t.ty)) {
    return kDXSErrorIllegalArgument;
  }
  // Only the sign of the tolerance matters; its size is not used.
  const bool outward = tolerance >= 0;
  const bool keeps_edges = rectilinear(t);
  std::vector<pixman_box32_t> boxes;
  // With neither condition met the list stays empty, and the call succeeds with the empty region.
  if (outward || keeps_edges) {
    int n = 0;
    const pixman_box32_t *in = pixman_region32_rectangles(&region->region, &n);
    try {
      // Each input box adds at most one output box, so after this reservation push_back never
      // allocates and cannot throw out of the C interface.
      boxes.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc &) {
      return kDXSErrorFailure;
    }
    for (int i = 0; i < n; i++) {
      const double xs[2] = {static_cast<double>(in[i].x1), static_cast<double>(in[i].x2)};
      const double ys[2] = {static_cast<double>(in[i].y1), static_cast<double>(in[i].y2)};
      // All four corners are mapped because a flip or turn changes which corner is smallest: with
      // a = -1, x from 0 to 10 becomes -10 to 0.
      double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      for (double x : xs) {
        for (double y : ys) {
          DXPoint p = DXPointApplyAffineTransform(DXPoint{x, y}, t);
          x0 = std::fmin(x0, p.x);
          x1 = std::fmax(x1, p.x);
          y0 = std::fmin(y0, p.y);
          y1 = std::fmax(y1, p.y);
        }
      }
      if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
        return kDXSErrorIllegalArgument;
      }
      if (outward) {
        x0 = std::floor(x0), y0 = std::floor(y0), x1 = std::ceil(x1), y1 = std::ceil(y1);
      } else {
        // Inward rounding can use a box up: 0 to 1 scaled by 0.5 gives 0 to 0, which the test
        // below drops.
        x0 = std::ceil(x0), y0 = std::ceil(y0), x1 = std::floor(x1), y1 = std::floor(y1);
      }
      pixman_box32_t b{clamp_edge(x0), clamp_edge(y0), clamp_edge(x1), clamp_edge(y1)};
      if (b.x2 > b.x1 && b.y2 > b.y1) boxes.push_back(b);
    }
  }
  DXSRegion *r = new (std::nothrow) DXSRegion();
  if (r == nullptr) return kDXSErrorFailure;
  // Mapped boxes may overlap or come out of order; pixman sorts and merges them here. With no
  // boxes the region stays empty, as the constructor made it.
  if (!boxes.empty() &&
      !pixman_region32_init_rects(&r->region, boxes.data(), static_cast<int>(boxes.size()))) {
    delete r;
    return kDXSErrorFailure;
  }
  *result = r;
  return kDXSErrorSuccess;
}

DXSRegionEnumeratorRef DXSRegionEnumerator(DXSRegionRef region) {
  if (region == nullptr) return nullptr;
  DXSRegionEnumeratorState *e = new (std::nothrow) DXSRegionEnumeratorState();
  if (e != nullptr) e->region = DXSRetainRegion(region);
  return e;
}

// The index stops at the end of the list, so further calls keep answering null.
const DXRect *DXSNextRect(DXSRegionEnumeratorRef e) {
  if (e == nullptr) return nullptr;
  int n = 0;
  const pixman_box32_t *boxes = pixman_region32_rectangles(&e->region->region, &n);
  if (e->index >= n) return nullptr;
  e->current = rect_of_box(boxes[e->index++]);
  return &e->current;
}

void DXSReleaseRegionEnumerator(DXSRegionEnumeratorRef e) {
  if (e == nullptr) return;
  DXSReleaseRegion(e->region);
  delete e;
}

}  // extern "C"

// Gives other files the same rounding and clamping that the operations here use.
bool dxs_box_of_rect(const DXRect *rect, pixman_box32_t *box) { return box_of_rect(rect, box); }
