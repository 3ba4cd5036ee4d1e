// Bitmaps with mipmap levels inside shared-memory blocks: level geometry,
// filling and copying by region.

#include <algorithm>
#include <climits>
#include <cstring>

#include "render/images/pixel_format.h"
#include "render/coding/shmem.h"

namespace LV::Render {
namespace {

// A rectangle of pixels of one level, rows counted from the bottom.
struct PixelRect {
  int64_t x0, y0, x1, y1;
};

// Calls the function for every rectangle of the region at the level: the
// region's bands cut into rectangles, mapped to the level and limited to
// width × height.
template <class Function>
void for_each_level_rect(DXSRegionRef region, uint32_t level, int64_t width, int64_t height, Function function) {
  const int32_t *words = nullptr;
  size_t bytes = 0;
  if (!region || !DXSGetRegionData(region, &words, &bytes)) return;
  const size_t count = bytes / sizeof(int32_t);
  const int64_t round = (int64_t(1) << level) - 1;
  size_t i = 0;
  while (i + 1 < count && words[i] != INT_MAX) {
    const int64_t top = words[i];
    const size_t n = size_t(words[i + 1]);
    if (n < 2 || i + n >= count) return;
    const int64_t next = words[i + n];  // the next band's y, or INT_MAX
    for (size_t s = i + 2; s + 1 < i + n; s += 2) {
      PixelRect r{int64_t(words[s]) >> level, top >> level, (int64_t(words[s + 1]) + round) >> level,
                  (next + round) >> level};
      r.x0 = std::max<int64_t>(r.x0, 0);
      r.y0 = std::max<int64_t>(r.y0, 0);
      r.x1 = std::min<int64_t>(r.x1, width);
      r.y1 = std::min<int64_t>(r.y1, height);
      if (r.x0 < r.x1 && r.y0 < r.y1) function(r);
    }
    i += n;
  }
}

void store_pixel(uint8_t *p, uint32_t bytes_per_pixel, uint32_t pixel) {
  switch (bytes_per_pixel) {
    case 1:
      *p = uint8_t(pixel);
      return;
    case 2: {
      const uint16_t v = uint16_t(pixel);
      std::memcpy(p, &v, 2);
      return;
    }
    default:
      // 32-bit and wider pixels take the value in each 32-bit word.
      for (uint32_t k = 0; k + 4 <= bytes_per_pixel; k += 4) std::memcpy(p + k, &pixel, 4);
      return;
  }
}

}  // namespace

uint32_t ShmemBitmap::lod_width(uint32_t level) const {
  return level < 32 ? std::max<uint32_t>(1, width >> level) : 1;
}

uint32_t ShmemBitmap::lod_height(uint32_t level) const {
  return level < 32 ? std::max<uint32_t>(1, height >> level) : 1;
}

size_t ShmemBitmap::lod_rowbytes(uint32_t level) const { return format_rowbytes(format, lod_width(level)); }

const uint8_t *ShmemBitmap::lod_data(uint32_t level) const {
  size_t offset = data_offset;
  for (uint32_t i = 0; i < level && i < levels; ++i) offset += lod_rowbytes(i) * lod_height(i);
  return reinterpret_cast<const uint8_t *>(this) + offset;
}

uint8_t *ShmemBitmap::lod_data(uint32_t level) {
  return const_cast<uint8_t *>(static_cast<const ShmemBitmap *>(this)->lod_data(level));
}

size_t ShmemBitmap::total_size() const {
  if (format_bpp(format) == 0 || width == 0 || height == 0 || levels == 0 || levels > kMaxLevels) return 0;
  if (data_offset != kHeaderSize) return 0;
  size_t total = kHeaderSize;
  for (uint32_t i = 0; i < levels; ++i) {
    const size_t rowbytes = lod_rowbytes(i);
    const size_t rows = lod_height(i);
    if (rows && rowbytes > (SIZE_MAX - total) / rows) return 0;
    total += rowbytes * rows;
  }
  return total;
}

bool ShmemBitmap::fits(size_t size) const {
  if (size < kHeaderSize) return false;
  const size_t total = total_size();
  return total != 0 && total <= size;
}

void ShmemBitmap::fill_pixels(uint32_t pixel, DXSRegionRef region) {
  const uint32_t bytes_per_pixel = format_bpp(format) / 8;
  if (bytes_per_pixel == 0) return;
  for (uint32_t level = 0; level < levels; ++level) {
    const int64_t w = lod_width(level);
    const int64_t h = lod_height(level);
    const size_t rowbytes = lod_rowbytes(level);
    uint8_t *pixels = lod_data(level);
    auto fill = [&](const PixelRect &r) {
      for (int64_t y = r.y0; y < r.y1; ++y) {
        // Rows are stored top row first; region rows count from the bottom.
        uint8_t *row = pixels + size_t(h - 1 - y) * rowbytes;
        for (int64_t x = r.x0; x < r.x1; ++x) store_pixel(row + size_t(x) * bytes_per_pixel, bytes_per_pixel, pixel);
      }
    };
    if (!region) {
      fill(PixelRect{0, 0, w, h});
    } else {
      for_each_level_rect(region, level, w, h, fill);
    }
  }
}

void ShmemBitmap::copy_pixels(const ShmemBitmap *source, DXSRegionRef region) {
  if (!source || !region || DXSRegionIsEmpty(region)) return;
  if (source->format != format || source->levels != levels) return;
  const uint32_t bytes_per_pixel = format_bpp(format) / 8;
  if (bytes_per_pixel == 0) return;
  for (uint32_t level = 0; level < levels; ++level) {
    const int64_t w = std::min<int64_t>(lod_width(level), source->lod_width(level));
    const int64_t h = std::min<int64_t>(lod_height(level), source->lod_height(level));
    const int64_t dh = lod_height(level);
    const int64_t sh = source->lod_height(level);
    const size_t drow = lod_rowbytes(level);
    const size_t srow = source->lod_rowbytes(level);
    uint8_t *to = lod_data(level);
    const uint8_t *from = source->lod_data(level);
    for_each_level_rect(region, level, w, h, [&](const PixelRect &r) {
      const size_t bytes = size_t(r.x1 - r.x0) * bytes_per_pixel;
      for (int64_t y = r.y0; y < r.y1; ++y) {
        std::memcpy(to + size_t(dh - 1 - y) * drow + size_t(r.x0) * bytes_per_pixel,
                    from + size_t(sh - 1 - y) * srow + size_t(r.x0) * bytes_per_pixel, bytes);
      }
    });
  }
}

}  // namespace LV::Render
