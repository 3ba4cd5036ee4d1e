#ifndef HELVIN_TESTS_TOOLKIT_SCAN_CONVERTER_TEST_UTIL_H
#define HELVIN_TESTS_TOOLKIT_SCAN_CONVERTER_TEST_UTIL_H

// Small fixtures shared by the scan converter's tests.

#include <vector>

#include "toolkit/heap.h"
#include "toolkit/scan_converter.h"

namespace scan_test {

// An arena freed at the end of the test.
struct Arena {
  x_heap *heap = x_heap_new(0);
  Arena() = default;
  Arena(const Arena &) = delete;
  ~Arena() { x_heap_free(heap); }
};

inline std::vector<LV::ScanConverter::Curve> records(const LV::ScanConverter::CurveAccumulator &p) {
  std::vector<LV::ScanConverter::Curve> out;
  p.for_each([&](const LV::ScanConverter::Curve &c) { out.push_back(c); });
  return out;
}

// A closed rectangle, clockwise on screen (towards +x first) or the other
// way round.
inline void add_rect(LV::ScanConverter::Path &p, double x0, double y0, double x1, double y1,
                     bool clockwise = true) {
  p.moveto(x0, y0, 1);
  if (clockwise) {
    p.lineto(x1, y0, 1);
    p.lineto(x1, y1, 1);
    p.lineto(x0, y1, 1);
  } else {
    p.lineto(x0, y1, 1);
    p.lineto(x1, y1, 1);
    p.lineto(x1, y0, 1);
  }
  p.closepath();
}

// An ellipse of four cubics (the usual 0.5523 control distance).
inline void add_ellipse(LV::ScanConverter::Path &p, double cx, double cy, double rx, double ry) {
  const double k = 0.5522847498307936;
  p.moveto(cx + rx, cy, 1);
  p.cubeto(cx + rx, cy + k * ry, 1, cx + k * rx, cy + ry, 1, cx, cy + ry, 1);
  p.cubeto(cx - k * rx, cy + ry, 1, cx - rx, cy + k * ry, 1, cx - rx, cy, 1);
  p.cubeto(cx - rx, cy - k * ry, 1, cx - k * rx, cy - ry, 1, cx, cy - ry, 1);
  p.cubeto(cx + k * rx, cy - ry, 1, cx + rx, cy - k * ry, 1, cx + rx, cy, 1);
  p.closepath();
}

// Sum of direction x height over the records: 0 for closed outlines.
inline double net_flux(const LV::ScanConverter::CurveAccumulator &p) {
  double sum = 0;
  p.for_each([&](const LV::ScanConverter::Curve &c) {
    sum += double(c.direction) * (double(c.bottom) - double(c.top));
  });
  return sum;
}

}  // namespace scan_test

#endif
