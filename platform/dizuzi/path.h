#ifndef HELVIN_PLATFORM_DIZUZI_PATH_H
#define HELVIN_PLATFORM_DIZUZI_PATH_H

// Paths of the 2D-graphics layer: subpaths of lines, quadratic and cubic
// curves. A path is mutable or immutable; the functions that add to a path
// do nothing to an immutable one. Every adding function takes an optional
// transform that the points go through first.

#include "helvin/HelvinExport.h"
#include <cstddef>
#include <cstdint>
#include <vector>

#include "helvin/DXGeometry.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

enum DXPathElementType : int32_t {
  kDXPathElementMoveToPoint = 0,
  kDXPathElementAddLineToPoint = 1,
  kDXPathElementAddQuadCurveToPoint = 2,
  kDXPathElementAddCurveToPoint = 3,
  kDXPathElementCloseSubpath = 4,
};

struct DXPathElement {
  DXPathElementType type;
  DXPoint *points;  // 1, 1, 2, 3 or 0 points by type
};

using DXPathApplierFunction = void (*)(void *info, const DXPathElement *element);

class DXPath : public MRObject {
  MR_DECLARE_CLASS(DXPath, MRObject)

 public:
  DXPath() = default;

  struct Element {
    DXPathElementType type;
    DXPoint points[3];
  };

  bool isMutable() const { return mutable_; }
  const std::vector<Element> &elements() const { return elements_; }
  bool isEqual(const MRObject *other) const override;
  uintptr_t hash() const override;

  // Used by the path functions.
  std::vector<Element> elements_;
  bool mutable_ = true;
  // The start of the open subpath, and whether one is open.
  DXPoint start_{0, 0};
  bool open_ = false;
};

using DXPathRef = DXPath *;
using DXMutablePathRef = DXPath *;

HELVIN_EXPORT Ref<DXPath> DXPathCreateMutable();
// Copies; null for a null path.
HELVIN_EXPORT Ref<DXPath> DXPathCreateCopy(DXPathRef path);
HELVIN_EXPORT Ref<DXPath> DXPathCreateMutableCopy(DXPathRef path);
HELVIN_EXPORT Ref<DXPath> DXPathCreateCopyByTransformingPath(DXPathRef path, const DXAffineTransform *transform);
HELVIN_EXPORT Ref<DXPath> DXPathCreateWithRect(DXRect rect, const DXAffineTransform *transform);
HELVIN_EXPORT Ref<DXPath> DXPathCreateWithEllipseInRect(DXRect rect, const DXAffineTransform *transform);
// The outline that stroking the path with these settings covers, as a
// path to fill with the non-zero rule; null for a null path.
HELVIN_EXPORT Ref<DXPath> DXPathCreateCopyByStrokingPath(DXPathRef path, const DXAffineTransform *transform, double line_width,
                                           int32_t line_cap, int32_t line_join, double miter_limit);

// The pieces of the path that the dash pattern (count lengths, on and off
// in turn, starting at phase into the pattern at every subpath) leaves on,
// as open subpaths; curves are flattened. A pattern that is empty, has a
// negative or non-finite length, sums to 0, or would cut the path into
// more than a million pieces gives the path undashed. Null for a null
// path.
HELVIN_EXPORT Ref<DXPath> DXPathCreateDashedPath(DXPathRef path, const DXAffineTransform *transform, double phase,
                                                 const double *lengths, size_t count);

HELVIN_EXPORT void DXPathMoveToPoint(DXMutablePathRef path, const DXAffineTransform *m, double x, double y);
// A line or curve with no current point starts a subpath at its first point.
HELVIN_EXPORT void DXPathAddLineToPoint(DXMutablePathRef path, const DXAffineTransform *m, double x, double y);
HELVIN_EXPORT void DXPathAddQuadCurveToPoint(DXMutablePathRef path, const DXAffineTransform *m, double cpx, double cpy, double x,
                               double y);
HELVIN_EXPORT void DXPathAddCurveToPoint(DXMutablePathRef path, const DXAffineTransform *m, double cp1x, double cp1y,
                           double cp2x, double cp2y, double x, double y);
HELVIN_EXPORT void DXPathCloseSubpath(DXMutablePathRef path);
HELVIN_EXPORT void DXPathAddRect(DXMutablePathRef path, const DXAffineTransform *m, DXRect rect);
HELVIN_EXPORT void DXPathAddRects(DXMutablePathRef path, const DXAffineTransform *m, const DXRect *rects, size_t count);
HELVIN_EXPORT void DXPathAddLines(DXMutablePathRef path, const DXAffineTransform *m, const DXPoint *points, size_t count);
HELVIN_EXPORT void DXPathAddEllipseInRect(DXMutablePathRef path, const DXAffineTransform *m, DXRect rect);
// An arc from start to end angle (radians; counter-clockwise in a y-up
// space unless clockwise), joined by a line to the current point.
HELVIN_EXPORT void DXPathAddArc(DXMutablePathRef path, const DXAffineTransform *m, double x, double y, double radius,
                  double start, double end, bool clockwise);
HELVIN_EXPORT void DXPathAddPath(DXMutablePathRef path, const DXAffineTransform *m, DXPathRef other);

HELVIN_EXPORT bool DXPathIsEmpty(DXPathRef path);
HELVIN_EXPORT bool DXPathEqualToPath(DXPathRef a, DXPathRef b);
// The end point of the last element; (0, 0) for an empty path.
HELVIN_EXPORT DXPoint DXPathGetCurrentPoint(DXPathRef path);
// Whether the path is exactly one closed axis-aligned rectangle; its
// rectangle goes to rect.
HELVIN_EXPORT bool DXPathIsRect(DXPathRef path, DXRect *rect);
// The box of every point, control points included; the null rectangle for
// an empty path.
HELVIN_EXPORT DXRect DXPathGetBoundingBox(DXPathRef path);
// The box of the curves themselves.
HELVIN_EXPORT DXRect DXPathGetPathBoundingBox(DXPathRef path);
// Whether filling the path with the rule covers the point (which goes
// through m first).
HELVIN_EXPORT bool DXPathContainsPoint(DXPathRef path, const DXAffineTransform *m, DXPoint point, bool eo_fill);
HELVIN_EXPORT void DXPathApply(DXPathRef path, void *info, DXPathApplierFunction function);

#endif
