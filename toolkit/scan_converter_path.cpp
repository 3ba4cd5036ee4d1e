// Curve records, their blocks, and the straight pieces of a scan-converter
// path.

#include "toolkit/scan_converter_path.h"

#include <cmath>

#include "toolkit/scan_converter_math.h"

namespace LV::ScanConverter {

Curve *CurveAccumulator::append_to_new_block() {
  void *memory = heap ? x_heap_malloc(heap, kCurveBlockBytes) : nullptr;
  if (!memory) return &spare;
  CurveBlock *block = static_cast<CurveBlock *>(memory);
  block->next = nullptr;
  // The slot returned below already counts as used, so the next append hands out slots[1].
  block->used = 1;
  block->free = kCurveBlockSlots - 1;
  if (last_block)
    last_block->next = block;
  else
    first_block = block;
  last_block = block;
  count++;
  return &block->slots[0];
}

void Path::moveto(double x, double y, double w) {
  // Must run before start and current are overwritten, since it closes the old subpath from them.
  closepath();
  start = current = Point3{x, y, w};
}

void Path::quadto(double cx, double cy, double cw, double x, double y, double w) {
  const Point3 p0 = current;
  // Each inner control point lies two thirds of the way from an end to the quadratic's control: x
  // values 0, 3, 6 become 0, 2, 4, 6.
  cubeto((p0.x + 2 * cx) / 3, (p0.y + 2 * cy) / 3, (p0.w + 2 * cw) / 3, (2 * cx + x) / 3,
         (2 * cy + y) / 3, (2 * cw + w) / 3, x, y, w);
}

void Path::closepath() {
  if (!(current == start)) lineto(start.x, start.y, start.w);
  if (entry_recorded && exit_pending) add_line(exit_point.x, exit_point.y, entry_point.x, entry_point.y);
  exit_pending = false;
  entry_recorded = false;
}

void Path::add_line(double x0, double y0, double x1, double y1) {
  if (x0 == x1 && y0 == y1) return;
  double b, c, direction;
  if (y0 == y1) {
    // Horizontal: add_curve drops it for want of height.
    b = 0;
    c = x1;
    direction = 1;
  } else {
    // The line as x = b*y + c: from (1, 2) to (5, 4), b = 2 and c = 5 - 2 * 4 = -3, so y = 2 gives
    // x = 1 again.
    b = (x1 - x0) / (y1 - y0);
    c = x1 - b * y1;
    direction = y0 > y1 ? -1 : 1;
  }
  add_curve(std::fmin(x0, x1), y0 < y1 ? y0 : y1, std::fmax(x0, x1), y0 < y1 ? y1 : y0, 0, b, c,
            direction);
}

void Path::add_curve(double min_x, double top, double max_x, double bottom, double a, double b,
                     double c, double direction) {
  // Rounding comes before the height test, so ends that differ only as doubles, such as 1 and 1 +
  // 1e-12, are dropped and a stored bottom stays greater than top.
  const float ftop = to_float(top);
  const float fbottom = to_float(bottom);
  // Also refuses NaN ends.
  if (!(fbottom > ftop)) return;
  // A record that only touches a y limit is kept; x is not tested.
  if (!(double(ftop) <= clip_box.y1 && double(fbottom) >= clip_box.y0)) return;
  Curve *slot = append();
  *slot = Curve{ftop, fbottom, to_float(a), to_float(b), to_float(c), to_float(direction)};
  // The spare slot's record is lost, so it must not widen the box.
  if (slot == &spare) return;
  if (min_x < bounding_box.x0) bounding_box.x0 = min_x;
  if (max_x > bounding_box.x1) bounding_box.x1 = max_x;
  if (ftop < bounding_box.y0) bounding_box.y0 = ftop;
  if (fbottom > bounding_box.y1) bounding_box.y1 = fbottom;
}

}  // namespace LV::ScanConverter
