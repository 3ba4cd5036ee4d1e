// Stroked outlines of paths, through FreeType's stroker. Coordinates go
// through FreeType's 26.6 fixed point scaled up so that sixteenths of a
// unit survive; paths too large for that are scaled less.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/path.h"

namespace {

// Guards g_freetype and all work done with it. The stroking function holds it from the library's
// first use until it returns, because one FT_Library must not be used by several threads at once.
std::mutex g_freetype_lock;
FT_Library g_freetype = nullptr;

struct Builder {
  DXPath *path;
  double unscale;
};

// Undoes the scaling of fixed(): with a scale of 1024, a coordinate of 1536 becomes 1.5 again.
DXPoint from_ft(const FT_Vector *v, const Builder *b) { return DXPoint{v->x * b->unscale, v->y * b->unscale}; }

int move_to(const FT_Vector *to, void *user) {
  auto *b = static_cast<Builder *>(user);
  // FreeType contours are closed implicitly and the decomposition reports no close, so each new
  // contour first closes the one before it. The last contour has no move after it and is closed by
  // the caller.
  DXPathCloseSubpath(b->path);
  const DXPoint p = from_ft(to, b);
  DXPathMoveToPoint(b->path, nullptr, p.x, p.y);
  // Zero tells FT_Outline_Decompose to go on; any other value would stop it.
  return 0;
}

int line_to(const FT_Vector *to, void *user) {
  auto *b = static_cast<Builder *>(user);
  const DXPoint p = from_ft(to, b);
  DXPathAddLineToPoint(b->path, nullptr, p.x, p.y);
  return 0;
}

int conic_to(const FT_Vector *control, const FT_Vector *to, void *user) {
  auto *b = static_cast<Builder *>(user);
  const DXPoint c = from_ft(control, b), p = from_ft(to, b);
  DXPathAddQuadCurveToPoint(b->path, nullptr, c.x, c.y, p.x, p.y);
  return 0;
}

int cubic_to(const FT_Vector *c1, const FT_Vector *c2, const FT_Vector *to, void *user) {
  auto *b = static_cast<Builder *>(user);
  const DXPoint p1 = from_ft(c1, b), p2 = from_ft(c2, b), p = from_ft(to, b);
  DXPathAddCurveToPoint(b->path, nullptr, p1.x, p1.y, p2.x, p2.y, p.x, p.y);
  return 0;
}

// Rounds to the nearest step rather than truncating: at a scale of 1024, 0.1 becomes 102.
FT_Pos fixed(double v, double scale) { return FT_Pos(std::lround(v * scale)); }

}  // namespace

Ref<DXPath> DXPathCreateCopyByStrokingPath(DXPathRef path, const DXAffineTransform *transform, double line_width,
                                           int32_t line_cap, int32_t line_join, double miter_limit) {
  if (!path) return nullptr;
  // The transform is applied before stroking, so it moves the centre line but does not scale the
  // width: a width of 3 under a doubling transform still gives a stroke 3 wide.
  Ref<DXPath> source = DXPathCreateCopyByTransformingPath(path, transform);
  Ref<DXPath> result = DXPathCreateMutable();
  // Written as a negated comparison so that a NaN width also lands here. The result is an empty
  // path, not null.
  if (!(line_width > 0) || !std::isfinite(line_width) || source->elements_.empty()) {
    result->mutable_ = false;
    return result;
  }
  const DXRect box = DXPathGetBoundingBox(source.get());
  const double extent = std::max({std::fabs(box.origin.x), std::fabs(box.origin.y),
                                  std::fabs(box.origin.x + box.size.width), std::fabs(box.origin.y + box.size.height),
                                  line_width * std::max(1.0, miter_limit)});
  if (!std::isfinite(extent)) return nullptr;
  // 26.6 with 16 more steps per unit, less for paths that would overflow.
  double scale = 64.0 * 16.0;
  const double limit = double(1 << 30);
  // Takes effect once the extent passes 2^20 units. An extent of 2^21 lowers the scale from 1024
  // to 512, which puts it at exactly 2^30.
  if (extent * scale > limit) scale = limit / std::max(extent, 1.0);

  std::lock_guard<std::mutex> guard(g_freetype_lock);
  if (!g_freetype && FT_Init_FreeType(&g_freetype) != 0) return nullptr;
  FT_Stroker stroker = nullptr;
  if (FT_Stroker_New(g_freetype, &stroker) != 0) return nullptr;
  // Values other than 1 and 2 fall back to butt caps, and below to miter joins.
  const FT_Stroker_LineCap cap = line_cap == 1   ? FT_STROKER_LINECAP_ROUND
                                 : line_cap == 2 ? FT_STROKER_LINECAP_SQUARE
                                                 : FT_STROKER_LINECAP_BUTT;
  const FT_Stroker_LineJoin join = line_join == 1   ? FT_STROKER_LINEJOIN_ROUND
                                   : line_join == 2 ? FT_STROKER_LINEJOIN_BEVEL
                                                    : FT_STROKER_LINEJOIN_MITER_FIXED;
  // The stroker takes a radius, hence half the width, and the miter limit in 16.16 fixed point: 10
  // becomes 655360. Limits below 1 are raised to 1.
  FT_Stroker_Set(stroker, fixed(line_width / 2, scale), cap, join, FT_Fixed(std::max(1.0, miter_limit) * 65536.0));

  // Each subpath is begun at its move and ended open or closed.
  const auto &elements = source->elements_;
  size_t i = 0;
  while (i < elements.size()) {
    if (elements[i].type != kDXPathElementMoveToPoint) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < elements.size() && elements[end].type != kDXPathElementMoveToPoint &&
           elements[end].type != kDXPathElementCloseSubpath)
      ++end;
    const bool closed = end < elements.size() && elements[end].type == kDXPathElementCloseSubpath;
    // A move with no segment after it, closed or not, adds nothing to the outline, not even a dot
    // with round caps.
    if (end > i + 1) {
      FT_Vector start{fixed(elements[i].points[0].x, scale), fixed(elements[i].points[0].y, scale)};
      // The last argument says whether the subpath is open: open ones get caps at both ends,
      // closed ones a join where they meet.
      FT_Stroker_BeginSubPath(stroker, &start, !closed);
      for (size_t k = i + 1; k < end; ++k) {
        const DXPath::Element &e = elements[k];
        FT_Vector p[3];
        for (int n = 0; n < 3; ++n) p[n] = FT_Vector{fixed(e.points[n].x, scale), fixed(e.points[n].y, scale)};
        if (e.type == kDXPathElementAddLineToPoint) FT_Stroker_LineTo(stroker, &p[0]);
        if (e.type == kDXPathElementAddQuadCurveToPoint) FT_Stroker_ConicTo(stroker, &p[0], &p[1]);
        if (e.type == kDXPathElementAddCurveToPoint) FT_Stroker_CubicTo(stroker, &p[0], &p[1], &p[2]);
      }
      FT_Stroker_EndSubPath(stroker);
    }
    // Steps over the close element; an open subpath stopped at the next move or at the end of the
    // list, which must be looked at again.
    i = closed ? end + 1 : end;
  }

  FT_UInt points = 0, contours = 0;
  FT_Stroker_GetCounts(stroker, &points, &contours);
  FT_Outline outline{};
  if (points > 0 && FT_Outline_New(g_freetype, points, FT_Int(contours), &outline) == 0) {
    // FT_Outline_New sets the counts to the allocated sizes, while the export appends after the
    // points already counted. Without this reset it would write past the arrays.
    outline.n_points = 0;
    outline.n_contours = 0;
    FT_Stroker_Export(stroker, &outline);
    FT_Outline_Funcs funcs{};
    funcs.move_to = move_to;
    funcs.line_to = line_to;
    funcs.conic_to = conic_to;
    funcs.cubic_to = cubic_to;
    Builder builder{result.get(), 1.0 / scale};
    FT_Outline_Decompose(&outline, &funcs, &builder);
    DXPathCloseSubpath(result.get());
    FT_Outline_Done(g_freetype, &outline);
  }
  FT_Stroker_Done(stroker);
  result->mutable_ = false;
  return result;
}
