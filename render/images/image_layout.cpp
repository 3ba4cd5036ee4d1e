// Level layouts: checking a described layout and computing the mipmap
// layout of a size.

#include "render/images/image_layout.h"

#include <algorithm>
#include <cstdint>

#include "render/images/image.h"
#include "render/images/pixel_format.h"

namespace LV::Render {

// For 32-bit pixels, 8 x 4 with two levels of 64 row bytes gives 4 rows of 64, then 1 row of 64
// and 4 pixels of 4 bytes: 336.
size_t image_layout_size(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, const size_t *rowbytes) {
  const size_t bytes_per_pixel = format_bpp(format) / 8;
  if (bytes_per_pixel == 0 || width == 0 || height == 0 || levels == 0 || levels > Image::kMaxLevels || !rowbytes)
    return 0;
  size_t total = 0;
  for (uint32_t i = 0; i < levels; ++i) {
    const size_t w = std::max<uint32_t>(1, width >> i);
    const size_t h = std::max<uint32_t>(1, height >> i);
    const size_t rb = rowbytes[i];
    if (w > SIZE_MAX / bytes_per_pixel || rb < w * bytes_per_pixel) return 0;
    // Whole rows of every level but the last; the last ends at its last pixel.
    const size_t rows = i + 1 < levels ? h : h - 1;
    // Division and subtraction keep the check itself from overflowing.
    if (rows && rb > (SIZE_MAX - total) / rows) return 0;
    total += rows * rb;
    if (i + 1 == levels) {
      if (w * bytes_per_pixel > SIZE_MAX - total) return 0;
      total += w * bytes_per_pixel;
    }
  }
  return total;
}

// rowbytes needs room for kMaxLevels entries. Levels are added while either side is at least 9: 64
// x 16 gives 64 x 16, 32 x 8 and 16 x 4, and stops before 8 x 2. Here total counts the last
// level's rows in full.
uint32_t compute_image_levels(uint32_t width, uint32_t height, uint32_t format, bool mipmap, size_t *rowbytes,
                              size_t *total) {
  const bool one_level = !mipmap || format == kFormatCbYCrY8 || format == kFormatYCbYCr8 || (width < 9 && height < 9);
  if (one_level) {
    rowbytes[0] = format_rowbytes(format, width);
    *total = size_t(height) * rowbytes[0];
    return 1;
  }
  uint32_t levels = 0;
  size_t sum = 0;
  while ((width >= 9 || height >= 9) && levels < Image::kMaxLevels) {
    rowbytes[levels] = format_rowbytes(format, width);
    sum += size_t(height) * rowbytes[levels];
    ++levels;
    width = std::max<uint32_t>(1, width / 2);
    height = std::max<uint32_t>(1, height / 2);
  }
  *total = sum;
  return levels;
}

// Makes each level from the one before it, so they must be filled in order, in writable memory and
// with the row bytes of compute_image_levels.
void create_image_levels(uint32_t width, uint32_t height, uint32_t levels, uint32_t format, uint8_t *pixels,
                         const size_t *rowbytes) {
  for (uint32_t i = 0; i + 1 < levels; ++i) {
    const uint32_t w = std::max<uint32_t>(1, width >> i);
    const uint32_t h = std::max<uint32_t>(1, height >> i);
    // The next level starts right after the full rows of this one, with no gap, as
    // image_layout_size counts them.
    uint8_t *next = pixels + size_t(h) * rowbytes[i];
    const uint32_t nw = std::max<uint32_t>(1, w >> 1);
    const uint32_t nh = std::max<uint32_t>(1, h >> 1);
    LVDownsampleImage(format, pixels, rowbytes[i], w, h, next, rowbytes[i + 1], 0, 0, 0, nw, nh);
    pixels = next;
  }
}

}  // namespace LV::Render
