#ifndef HELVIN_TOOLKIT_SCAN_CONVERTER_MASK_H
#define HELVIN_TOOLKIT_SCAN_CONVERTER_MASK_H

// LV::ScanConverter::render_mask: a path's curve records rasterised into an
// 8-bit mask with exact area coverage per pixel.

#include <cstdint>

#include "toolkit/scan_converter_path.h"

namespace LV::ScanConverter {

// 0 is the non-zero winding rule; any other value is even-odd.
enum FillRule : int32_t {
  kFillRuleNonZero = 0,
  kFillRuleEvenOdd = 1,
};

// Writes the coverage (0 to 255, the fill rule's value x 255.99 truncated)
// of pixels x0 <= x < x1, y0 <= y < y1 into the byte at
// mask + (y - y0) * row_bytes + (x - x0); pixel (x, y) covers
// [x, x + 1) x [y, y + 1). Runs of zero coverage between curves, and rows
// without curves, are left as they were: pass a zeroed mask. When working
// memory runs out, the rows not yet reached are left as they were.
void render_mask(const CurveAccumulator &path, FillRule rule, uint8_t *mask, int64_t row_bytes,
                 int32_t x0, int32_t y0, int32_t x1, int32_t y1);

}  // namespace LV::ScanConverter

#endif
