// Insetting regions: growing is the union of every rectangle grown by the
// amounts; shrinking takes away what the grown complement covers.

#include <cmath>

#include "platform/dizuzi/server/region.h"

namespace {

// The region with every rectangle grown by d (d >= 0) along x (or y).
DXSError grow(DXSRegionRef region, double d, bool horizontal, DXSRegionRef *result) {
  DXSRegionRef out = DXSNewEmptyRegion();
  if (out == nullptr) return kDXSErrorFailure;
  DXSRegionEnumeratorRef e = DXSRegionEnumerator(region);
  if (e == nullptr) {
    DXSReleaseRegion(out);
    return kDXSErrorFailure;
  }
  DXSError error = kDXSErrorSuccess;
  for (const DXRect *r = DXSNextRect(e); r != nullptr; r = DXSNextRect(e)) {
    DXRect g = *r;
    if (horizontal) {
      g.origin.x -= d;
      g.size.width += 2 * d;
    } else {
      g.origin.y -= d;
      g.size.height += 2 * d;
    }
    DXSRegionRef next = nullptr;
    error = DXSUnionRegionWithRect(out, &g, &next);
    DXSReleaseRegion(out);
    out = next;
    if (error != kDXSErrorSuccess) break;
  }
  DXSReleaseRegionEnumerator(e);
  *result = out;
  return error;
}

// The region eroded by d (d >= 0) along one axis: what stays when the
// complement within a frame around the bounds is grown by d and taken away.
DXSError shrink(DXSRegionRef region, double d, bool horizontal, DXSRegionRef *result) {
  DXRect frame;
  DXSGetRegionBounds(region, &frame);
  if (DXSRegionIsEmpty(region)) {
    *result = DXSCopyRegion(region);
    return *result ? kDXSErrorSuccess : kDXSErrorFailure;
  }
  const double margin = std::ceil(d) + 1;
  frame.origin.x -= margin;
  frame.origin.y -= margin;
  frame.size.width += 2 * margin;
  frame.size.height += 2 * margin;
  DXSRegionRef box = DXSNewEmptyRegion(), framed = nullptr, outside = nullptr, grown = nullptr;
  DXSError error = box ? DXSUnionRegionWithRect(box, &frame, &framed) : kDXSErrorFailure;
  if (error == kDXSErrorSuccess) error = DXSDiffRegion(framed, region, &outside);
  if (error == kDXSErrorSuccess) error = grow(outside, d, horizontal, &grown);
  if (error == kDXSErrorSuccess) error = DXSDiffRegion(region, grown, result);
  DXSReleaseRegion(box);
  DXSReleaseRegion(framed);
  DXSReleaseRegion(outside);
  DXSReleaseRegion(grown);
  return error;
}

DXSError inset_axis(DXSRegionRef region, double d, bool horizontal, DXSRegionRef *result) {
  if (d == 0) {
    *result = DXSCopyRegion(region);
    return *result ? kDXSErrorSuccess : kDXSErrorFailure;
  }
  return d < 0 ? grow(region, -d, horizontal, result) : shrink(region, d, horizontal, result);
}

}  // namespace

DXSError DXSInsetRegion(DXSRegionRef region, float dx, float dy, DXSRegionRef *result) {
  if (result == nullptr) return kDXSErrorIllegalArgument;
  *result = nullptr;
  if (region == nullptr || std::isnan(dx) || std::isnan(dy)) return kDXSErrorIllegalArgument;
  DXSRegionRef across = nullptr;
  DXSError error = inset_axis(region, dx, true, &across);
  if (error != kDXSErrorSuccess) {
    DXSReleaseRegion(across);
    return error;
  }
  error = inset_axis(across, dy, false, result);
  DXSReleaseRegion(across);
  if (error != kDXSErrorSuccess) {
    DXSReleaseRegion(*result);
    *result = nullptr;
  }
  return error;
}
