/*
 * Fills in bitmap descriptions and checks the numbers a caller supplies for them, without touching
 * a pixel. The initialisers do not run fe_bitmap_layout_error themselves, so it has to be called
 * before them.
 */
#include "image/engine/bitmap.h"

#include "image/engine/format.h"

void fe_bitmap_describe(fe_bitmap_struct *bitmap, void *data, int64_t rowbytes, int64_t imagebytes,
                        uint64_t width, uint64_t height, uint64_t depth, uint32_t format,
                        fe_bitmap_provider_struct *provider) {
  *bitmap = fe_bitmap_struct{};
  bitmap->format = static_cast<uint16_t>(format);
  bitmap->width = width;
  bitmap->height = height;
  bitmap->depth = depth;
  bitmap->rowbytes = rowbytes;
  bitmap->imagebytes = imagebytes;
  bitmap->data = data;
  bitmap->provider = provider;
}

bool fe_bitmap_init_with_data(fe_bitmap_struct *bitmap, void *data, int64_t rowbytes,
                              int64_t imagebytes, uint64_t width, uint64_t height,
                              uint64_t depth, uint32_t format) {
  // The zero test comes first because the remainder would otherwise divide by zero.
  if (depth > 1 && (rowbytes == 0 || imagebytes % rowbytes != 0)) return false;
  fe_bitmap_describe(bitmap, data, rowbytes, imagebytes, width, height, depth, format, nullptr);
  return true;
}

const char *fe_bitmap_layout_error(int64_t rowbytes, uint64_t width, uint64_t height, uint32_t format) {
  if (rowbytes < 0) return "row bytes are negative";
  const uint64_t bits = fe_format_bits_per_pixel(format);
  if (bits == 0) return "the pixel format has no pixel size";
  uint64_t row_bits = 0;
  // The bound of UINT64_MAX - 7 keeps the rounding sum on the next check from wrapping.
  if (__builtin_mul_overflow(width, bits, &row_bits) || row_bits > UINT64_MAX - 7)
    return "a row of the width overflows a byte count";
  // Bits are rounded up to whole bytes: 240 bits need 30 bytes, 241 would need 31.
  if (static_cast<uint64_t>(rowbytes) < (row_bits + 7) / 8) return "row bytes are fewer than a row of the width holds";
  int64_t total = 0;
  // A height above INT64_MAX would turn negative in the cast, so it is refused first.
  if (height > static_cast<uint64_t>(INT64_MAX) ||
      __builtin_mul_overflow(rowbytes, static_cast<int64_t>(height), &total))
    return "the rows overflow a byte count";
  return nullptr;
}
