#include "image/cpu/write_pixels.h"

#include <cstring>

#include "image/cpu/pixel_io.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"

namespace {

using Writer = void (*)(uint32_t, void *, const float *, uint32_t);

void write_RGBA_F(uint32_t, void *pixels, const float *colours, uint32_t count) {
  std::memcpy(pixels, colours, static_cast<size_t>(count) * 16);
}

struct Row {
  Writer writer;
  int bytes;
};

Row writer_of(uint32_t format) {
  switch (format) {
    case FE_FORMAT_INTEN_8: return {fe_fragment_write_pixels_INTENSITY_8__sse, 1};
    case FE_FORMAT_INTEN_16: return {fe_fragment_write_pixels_INTENSITY_16__sse, 2};
    case FE_FORMAT_INTEN_F: return {fe_fragment_write_pixels_INTENSITY_F__sse, 4};
    case FE_FORMAT_RGB_8: return {fe_fragment_write_pixels_RGB_8__sse, 3};
    case FE_FORMAT_BGRA_8: return {fe_fragment_write_pixels_BGRA_8__sse, 4};
    case FE_FORMAT_ARGB_8: return {fe_fragment_write_pixels_ARGB_8__sse, 4};
    case FE_FORMAT_RGBA_8: return {fe_fragment_write_pixels_RGBA_8__sse, 4};
    case FE_FORMAT_RGB_16: return {fe_fragment_write_pixels_RGB_16__sse, 6};
    case FE_FORMAT_RGBA_16:
    case FE_FORMAT_RGBA_14v0:
    case FE_FORMAT_RGBA_14: return {fe_fragment_write_pixels_RGBA_16__sse, 8};
    case FE_FORMAT_RGB_F: return {fe_fragment_write_pixels_RGB_F__sse, 12};
    case FE_FORMAT_RGBA_F: return {write_RGBA_F, 16};
    default: return {nullptr, 0};
  }
}

}  // namespace

void fe_fragment_write_pixels(uint32_t mode, fe_bitmap_struct *bitmap, uint32_t count, int32_t x,
                              int32_t y, const float *pixels) {
  if (!bitmap || !bitmap->data) return;
  Row row = writer_of(bitmap->format & 0x3F);
  if (!row.writer) return;
  // Only the part of the run inside the bitmap is written.
  int64_t w = static_cast<int64_t>(bitmap->width), h = static_cast<int64_t>(bitmap->height);
  if (y < 0 || y >= h) return;
  int64_t x0 = x, x1 = static_cast<int64_t>(x) + count;
  if (x0 < 0) {
    pixels += 4 * (-x0);
    x0 = 0;
  }
  if (x1 > w) x1 = w;
  if (x1 <= x0) return;
  auto *p = static_cast<uint8_t *>(bitmap->data) + static_cast<int64_t>(y) * bitmap->rowbytes +
            x0 * row.bytes;
  row.writer(mode, p, pixels, static_cast<uint32_t>(x1 - x0));
}
