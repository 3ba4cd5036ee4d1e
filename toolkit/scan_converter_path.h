#ifndef HELVIN_TOOLKIT_SCAN_CONVERTER_PATH_H
#define HELVIN_TOOLKIT_SCAN_CONVERTER_PATH_H

// LV::ScanConverter::Path: the first stage of the path scan converter.
//
// A path takes homogeneous points (x, y, w) through moveto, lineto, quadto,
// cubeto and closepath, clips the outline against the near plane
// w = 0.0001, projects it, cuts curves into pieces that are monotonic in y
// and flattens each piece into curve records x(y) = (a*y + b)*y + c. The
// records live in 1024-byte blocks of an arena heap and are consumed by
// render_mask or Grid::add_path. A path lives for one rasterisation, is
// freed with its arena and is never shared between threads.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "toolkit/heap.h"

namespace LV::ScanConverter {

// Points at w below this lie behind the eye; also the size below which
// cubic control polygons count as degenerate.
inline constexpr double kNearPlane = 0.0001;

// One y-monotonic piece of outline.
struct Curve {
  float top;        // smallest y
  float bottom;     // largest y, always greater than top
  float a, b, c;    // x(y) = a*y^2 + b*y + c on [top, bottom]
  float direction;  // +1 when the outline runs towards larger y, else -1

  float x_at(float y) const { return (a * y + b) * y + c; }
};

inline constexpr size_t kCurveBlockBytes = 1024;
inline constexpr uint64_t kCurveBlockSlots = 41;

// A block of curve records as it lies in the arena.
struct CurveBlock {
  CurveBlock *next;
  uint64_t used;  // slots holding records
  uint64_t free;  // slots still free
  Curve slots[kCurveBlockSlots];
};
static_assert(sizeof(CurveBlock) <= kCurveBlockBytes, "a curve block fits 1024 bytes");

// The store of curve records.
struct CurveAccumulator {
  x_heap_struct *heap;
  CurveBlock *first_block = nullptr;
  CurveBlock *last_block = nullptr;
  uint64_t count = 0;  // records stored
  // Takes a record when the arena has no block left; that record is lost
  // and not counted. Each path has its own, so paths built on different
  // threads never write to the same slot.
  Curve spare{};

  explicit CurveAccumulator(x_heap_struct *h) : heap(h) {}
  CurveAccumulator(const CurveAccumulator &) = delete;
  CurveAccumulator &operator=(const CurveAccumulator &) = delete;

  // A slot for one more record: the next of the last block, or the first
  // of a new block; the spare slot when the arena cannot give a block.
  Curve *append() {
    CurveBlock *block = last_block;
    if (!block || block->free == 0) return append_to_new_block();
    Curve *slot = &block->slots[block->used];
    block->used++;
    block->free--;
    count++;
    return slot;
  }

  // Calls f(const Curve &) for every stored record, in the order stored.
  template <class F>
  void for_each(F &&f) const {
    for (const CurveBlock *b = first_block; b; b = b->next)
      for (uint64_t i = 0; i < b->used; i++) f(b->slots[i]);
  }

 private:
  // append's way when the last block is full or there is none.
  Curve *append_to_new_block();
};

// min x, min y, max x, max y.
struct Box {
  double x0, y0, x1, y1;
};

// A homogeneous point of the outline.
struct Point3 {
  double x, y, w;
  bool operator==(const Point3 &) const = default;
};

// The deepest halving of one y-monotonic cubic while flattening; what is
// left at that depth is stored as its chord.
inline constexpr int kMaxFlattenDepth = 16;

struct Path : CurveAccumulator {
  // Flattening tolerance in output units. The error it bounds is a curve
  // piece's mean distance from its record, which a coverage mask sees in
  // full: 0.05 keeps glyph-sized curves within a few levels of 255.
  double tolerance = 0.05;
  Point3 start{0, 0, 0};    // first point of the current subpath
  Point3 current{0, 0, 0};  // the current point
  // The outline went behind the near plane at exit_point and has not come
  // back yet.
  bool exit_pending = false;
  // The subpath began behind the near plane; it came into view at
  // entry_point.
  bool entry_recorded = false;
  DXPoint exit_point{0, 0};
  DXPoint entry_point{0, 0};
  // Extent of the stored records.
  Box bounding_box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  // Records wholly above or below its y range are not stored; the x limits
  // are carried for the callers.
  Box clip_box{-INFINITY, -INFINITY, INFINITY, INFINITY};

  explicit Path(x_heap_struct *h) : CurveAccumulator(h) {}

  // closepath, then a new subpath at (x, y, w).
  void moveto(double x, double y, double w);
  // A line from the current point, clipped and projected; a point equal to
  // the current point is ignored.
  void lineto(double x, double y, double w);
  // The quadratic curve as the equal cubic.
  void quadto(double cx, double cy, double cw, double x, double y, double w);
  // A cubic Bezier curve from the current point.
  void cubeto(double c1x, double c1y, double c1w, double c2x, double c2y, double c2w, double x,
              double y, double w);
  // Back to the subpath's start, then along the edge of the visible region
  // from the last exit to the first entry when the subpath began unseen.
  void closepath();

  // A straight record between projected points.
  void add_line(double x0, double y0, double x1, double y1);
  // A cubic in the plane, cut into y-monotonic pieces.
  void add_cube(const DXPoint p[4]);
  // A y-monotonic cubic in the plane, flattened into records.
  void add_monotonic_cube(const DXPoint p[4]);
  // A cubic whose w is monotonic, clipped at the near plane and projected.
  void add_cube_clip(const Point3 p[4]);
  // Stores one record when it has height after rounding to 32-bit floats
  // and meets the clip box's y range; grows the bounding box.
  void add_curve(double min_x, double top, double max_x, double bottom, double a, double b,
                 double c, double direction);

 private:
  // The outline comes into view at p: joins a pending exit to it, or
  // records it as the subpath's entry.
  void enter(DXPoint p);
  void flatten(const DXPoint p[4], int depth);
};

}  // namespace LV::ScanConverter

#endif
