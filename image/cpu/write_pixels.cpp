/*
 * Stores or composites runs of four-float colours into one row of a bitmap, in the bitmap's own
 * pixel format. The format picks a row writer, and for compositing a reader as well; the run is
 * then cut to the bitmap, and what is left is converted in place. Compositing takes groups of
 * eight pixels through AVX2 where format and processor allow, and the rest through a read, blend
 * and write loop. The texel variant blends 8-bit texels directly and hands its last few pixels to
 * the colour variant. Runs wholly outside the bitmap are dropped silently.
 */
#include "image/cpu/write_pixels.h"

#include <cstring>

#include "image/cpu/cpu_features.h"
#include "image/cpu/fp_control.h"
#include "image/cpu/pixel_io.h"
#include "image/cpu/pixel_io_avx2.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"

namespace {

using Writer = void (*)(uint32_t, void *, const float *, uint32_t);
using Reader = void (*)(uint32_t, float *, const void *, uint32_t);

// The bitmap's pixels already have the layout of the colours, so 16 bytes per pixel are copied
// unconverted and the mode is ignored.
void write_RGBA_F(uint32_t, void *pixels, const float *colours, uint32_t count) {
  std::memcpy(pixels, colours, static_cast<size_t>(count) * 16);
}
void read_RGBA_F(uint32_t, float *colours, const void *pixels, uint32_t count) {
  std::memcpy(colours, pixels, static_cast<size_t>(count) * 16);
}

// A row writer with the bytes one pixel takes, which locate the run's first byte and step through
// it. A null writer marks a format that cannot be written.
struct Row {
  Writer writer;
  int bytes;
};

// Must cover the same formats as writer_of, with the same pixel sizes: compositing steps through
// the row by the writer's size for both and draws nothing if either function is missing.
Reader reader_of(uint32_t format) {
  switch (format) {
    case FE_FORMAT_INTEN_8: return fe_fragment_read_pixels_INTENSITY_8__sse;
    case FE_FORMAT_INTEN_16: return fe_fragment_read_pixels_INTENSITY_16__sse;
    case FE_FORMAT_INTEN_F: return fe_fragment_read_pixels_INTENSITY_F__sse;
    case FE_FORMAT_RGB_8: return fe_fragment_read_pixels_RGB_8__sse;
    case FE_FORMAT_BGRA_8: return fe_fragment_read_pixels_BGRA_8__sse;
    case FE_FORMAT_ARGB_8: return fe_fragment_read_pixels_ARGB_8__sse;
    case FE_FORMAT_RGBA_8: return fe_fragment_read_pixels_RGBA_8__sse;
    case FE_FORMAT_RGB_16: return fe_fragment_read_pixels_RGB_16__sse;
    case FE_FORMAT_RGBA_16:
    case FE_FORMAT_RGBA_14v0:
    case FE_FORMAT_RGBA_14: return fe_fragment_read_pixels_RGBA_16__sse;
    case FE_FORMAT_RGB_F: return fe_fragment_read_pixels_RGB_F__sse;
    case FE_FORMAT_RGBA_F: return read_RGBA_F;
    default: return nullptr;
  }
}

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

// The part of a run inside the bitmap: its first byte, the colours that go
// there and their number; false when nothing of it lies inside.
bool clip_run(fe_bitmap_struct *bitmap, int bytes, uint32_t count, int32_t x, int32_t y, const float **pixels,
              uint8_t **first, uint32_t *n) {
  // 64-bit arithmetic keeps x + count from overflowing. With x = -3, count = 10 and width 5, the
  // run [-3, 7) becomes [0, 5): three colours (12 floats) are skipped and n is 5.
  int64_t w = static_cast<int64_t>(bitmap->width), h = static_cast<int64_t>(bitmap->height);
  if (y < 0 || y >= h) return false;
  int64_t x0 = x, x1 = static_cast<int64_t>(x) + count;
  if (x0 < 0) {
    *pixels += 4 * (-x0);
    x0 = 0;
  }
  if (x1 > w) x1 = w;
  // Also catches a count of 0. The outputs first and n are set only when the result is true,
  // though pixels may already have moved.
  if (x1 <= x0) return false;
  *first = static_cast<uint8_t *>(bitmap->data) + static_cast<int64_t>(y) * bitmap->rowbytes + x0 * bytes;
  *n = static_cast<uint32_t>(x1 - x0);
  return true;
}

}  // namespace

void fe_fragment_write_pixels(uint32_t mode, fe_bitmap_struct *bitmap, uint32_t count, int32_t x,
                              int32_t y, const float *pixels) {
  if (!bitmap || !bitmap->data) return;
  // Only the low six bits choose the format; higher bits are ignored here.
  Row row = writer_of(bitmap->format & 0x3F);
  if (!row.writer) return;
  uint8_t *p = nullptr;
  uint32_t n = 0;
  if (clip_run(bitmap, row.bytes, count, x, y, &pixels, &p, &n)) row.writer(mode, p, pixels, n);
}

void fe_fragment_write_pixels_over(uint32_t mode, fe_bitmap_struct *bitmap, uint32_t count, int32_t x, int32_t y,
                                   const float *pixels) {
  if (!bitmap || !bitmap->data) return;
  const uint32_t format = bitmap->format & 0x3F;
  Row row = writer_of(format);
  Reader reader = reader_of(format);
  if (!row.writer || !reader) return;
  uint8_t *p = nullptr;
  uint32_t n = 0;
  if (!clip_run(bitmap, row.bytes, count, x, y, &pixels, &p, &n)) return;
  // The 8-bit four-channel formats composite eight pixels at a time in
  // registers on processors with AVX2, with the same arithmetic.
  if (const uint32_t eights = n & ~7u; eights != 0 && fe_cpu_has_avx2()) {
    const bool rgba = format == FE_FORMAT_RGBA_8, bgra = format == FE_FORMAT_BGRA_8, argb = format == FE_FORMAT_ARGB_8;
    if (rgba || bgra || argb) {
      {
        // The inner block limits the floating-point control to the AVX2 call, so it has ended
        // before the loop below runs.
        fe_pixel::ScopedControl control(fe_pixel::kControlPixels);
        fe_pixel_over_8x4_avx2(rgba ? fe_pixel_order_8x4::RGBA : bgra ? fe_pixel_order_8x4::BGRA : fe_pixel_order_8x4::ARGB,
                               p, pixels, eights);
      }
      // Steps past the finished pixels, 4 bytes and 4 floats each. A run of 21 leaves 5 for the
      // loop below; a run of 16 leaves none, and the loop does not start.
      p += 4 * size_t{eights};
      pixels += 4 * size_t{eights};
      n -= eights;
    }
  }
  // Working in chunks bounds the stack buffer at 4096 bytes for a run of any length; 600 pixels
  // take passes of 256, 256 and 88.
  constexpr uint32_t kChunk = 256;  // colours a pass reads and writes
  alignas(16) float under[4 * kChunk];
  for (uint32_t done = 0; done < n; done += kChunk) {
    const uint32_t m = n - done < kChunk ? n - done : kChunk;
    uint8_t *at = p + static_cast<size_t>(done) * static_cast<size_t>(row.bytes);
    const float *over = pixels + 4 * size_t{done};
    reader(mode, under, at, m);
    // Premultiplied source over: c = s + d (1 - s.alpha).
    for (uint32_t i = 0; i < m; i++) {
      // Alpha goes through the same formula as the colour. With source alpha 0.5, a source red of
      // 0.25 over 1.0 gives 0.25 + 0.5 = 0.75.
      const float keep = 1.0f - over[4 * i + 3];
      for (uint32_t k = 0; k < 4; k++) under[4 * i + k] = over[4 * i + k] + under[4 * i + k] * keep;
    }
    row.writer(mode, at, under, m);
  }
}

// False means nothing was written and the caller has to draw the run another way; true means the
// run is done, even if clipping left nothing of it.
bool fe_fragment_write_texels_over(uint32_t mode, fe_bitmap_struct *bitmap, uint32_t texel_format, uint32_t count,
                                   int32_t x, int32_t y, const uint8_t *texels) {
  if (!bitmap || !bitmap->data || !fe_cpu_has_avx2()) return false;
  const uint32_t format = bitmap->format & 0x3F;
  // Texels are blended without reordering their channels, so both formats must be the same.
  if (format != (texel_format & 0x3F)) return false;
  fe_pixel_order_8x4 order;
  switch (format) {
    case FE_FORMAT_RGBA_8: order = fe_pixel_order_8x4::RGBA; break;
    case FE_FORMAT_BGRA_8: order = fe_pixel_order_8x4::BGRA; break;
    case FE_FORMAT_ARGB_8: order = fe_pixel_order_8x4::ARGB; break;
    default: return false;
  }
  // Only the part of the run inside the bitmap is written, from the texels
  // that go there.
  const int64_t w = static_cast<int64_t>(bitmap->width), h = static_cast<int64_t>(bitmap->height);
  if (y < 0 || y >= h) return true;
  int64_t x0 = x, x1 = static_cast<int64_t>(x) + count;
  if (x0 < 0) {
    // Texels are 4 bytes each, so x = -2 skips 8 bytes.
    texels += 4 * (-x0);
    x0 = 0;
  }
  if (x1 > w) x1 = w;
  if (x1 <= x0) return true;
  auto *p = static_cast<uint8_t *>(bitmap->data) + static_cast<int64_t>(y) * bitmap->rowbytes + x0 * 4;
  const auto n = static_cast<uint32_t>(x1 - x0), eights = n & ~7u;
  if (eights != 0) {
    fe_pixel::ScopedControl control(fe_pixel::kControlPixels);
    fe_pixel_over_texels_8x4_avx2(order, p, texels, eights);
  }
  if (eights < n) {
    // The last few through the reader and the compositing writer.
    alignas(16) float rest[4 * 8];
    // At most seven texels remain, so they fit the eight-colour buffer, and the call below handles
    // them in its scalar loop. With x0 = 10 and n = 21, the first 16 are done above and 5 go to x
    // = 26.
    reader_of(format)(mode, rest, texels + 4 * size_t{eights}, n - eights);
    fe_fragment_write_pixels_over(mode, bitmap, n - eights, static_cast<int32_t>(x0 + eights), y, rest);
  }
  return true;
}
