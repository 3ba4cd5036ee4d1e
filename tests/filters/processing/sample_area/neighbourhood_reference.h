// Double-precision references of the neighbourhood filters on a
// premultiplied RGBA_8 pattern: weighted sums, minima and maxima over
// offsets, pixels outside the pattern transparent.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/filters/processing/filter_test_support.h"

namespace neighbourhood_test {

struct Tap {
  double x, y, weight;
};

// Component c of pixel (x, y) of the pattern (row y from the top) in
// [0, 1], 0 outside. Image space runs y upward: a point (px, py) of a
// kernel reads the pixel (x + px, y - py) of these rows.
inline double at(const filter_test::Pattern& p, int x, int y, int c) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 0;
  return p.bytes[(static_cast<size_t>(y) * p.width + x) * 4 + c] / 255.0;
}

// Bilinear read between the pixels of the rows above ((x, y) whole: that
// pixel), as a linear sampler reads it.
inline double bilinear(const filter_test::Pattern& p, double x, double y, int c) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  return (1 - fy) * ((1 - fx) * at(p, x0, y0, c) + fx * at(p, x0 + 1, y0, c)) +
         fy * ((1 - fx) * at(p, x0, y0 + 1, c) + fx * at(p, x0 + 1, y0 + 1, c));
}

// The largest difference in 8-bit levels between the rendered pixels and
// value(x, y, c) in [0, 1], clamped as the 8-bit result is.
template <class F>
int worstError(const filter_test::Pattern& p, const std::vector<uint8_t>& rendered, F value) {
  int worst = rendered.empty() ? 255 : 0;
  for (int y = 0; y < p.height && !rendered.empty(); y++)
    for (int x = 0; x < p.width; x++)
      for (int c = 0; c < 4; c++) {
        const double v = std::clamp(value(x, y, c) * 255.0, 0.0, 255.0);
        const int got = rendered[(static_cast<size_t>(y) * p.width + x) * 4 + c];
        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(got - v))));
      }
  return worst;
}

}  // namespace neighbourhood_test
