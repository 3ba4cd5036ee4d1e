// The pixel size of a bitmap the second-generation drawing makes for a
// rectangle: its width and height truncated to whole pixels. Shapes and
// drawings come from recipes and files, so a size that is not finite,
// rounds to no pixel, or exceeds the largest element side is refused.
#pragma once

#include <cmath>
#include <cstddef>

#include "uibundle/element_data.h"

namespace uibundle::gen2 {

inline bool bitmapSize(double width, double height, size_t* w, size_t* h) {
  if (!std::isfinite(width) || !std::isfinite(height)) return false;
  if (!(width >= 1 && height >= 1 && width < kElementMaxSide + 1.0 && height < kElementMaxSide + 1.0)) return false;
  *w = static_cast<size_t>(width);
  *h = static_cast<size_t>(height);
  return true;
}

}  // namespace uibundle::gen2
