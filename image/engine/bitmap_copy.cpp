/*
 * Copies pixels by one of four routes, tried in this order: whole pages, rows of bytes, the CPU
 * widening of RGB_16, and the pixel converter. All four start from the lowest address of each
 * bitmap and use strides without sign, so a flipped bitmap needs no special case. The data of both
 * bitmaps is made available before sizes, strides or formats are read, since a fetch can replace
 * them all.
 */
#include "image/engine/bitmap_copy.h"

#include <cstring>
#include <mutex>

#include "image/cpu/pixel_io.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "platform/libsystem/page_memory.h"
#include "platform/tevlin/tevlin.h"

namespace {

// Relies on the intensity codes being consecutive.
bool intensity_format(uint32_t code) { return code >= FE_FORMAT_INTEN_8 && code <= FE_FORMAT_INTEN_F; }

// The once flag lets several threads arrive here together and still initialise the library a
// single time.
void initialize_converter() {
  static std::once_flag once;
  std::call_once(once, [] { tvgInitializeLibrary(); });
}

bool fits(const fe_bitmap_struct *b, uint64_t width, uint64_t height, uint64_t depth) {
  return width <= b->width && height <= b->height && depth <= b->depth;
}

}  // namespace

void fe_bitmap_copy(fe_bitmap_struct *destination, fe_bitmap_struct *source, uint64_t width,
                    uint64_t height, uint64_t depth, bool allow_page_copy) {
  if (!fe_bitmap_ensure_data(source) || !fe_bitmap_ensure_data(destination)) return;
  // An area beyond either bitmap would read or write outside its memory.
  if (!fits(source, width, height, depth) || !fits(destination, width, height, depth)) return;
  // Comes after fe_bitmap_ensure_data, which has carried out a pending clear by now. In the other
  // order the clear would be forgotten, and pixels outside the copied area would keep their old
  // contents.
  fe_bitmap_mark_dirty(destination);

  const uint8_t *from = fe_bitmap_lowest_address(source);
  uint8_t *to = fe_bitmap_lowest_address(destination);
  const uint64_t from_stride = fe_bitmap_stride_bytes(source->rowbytes);
  const uint64_t to_stride = fe_bitmap_stride_bytes(destination->rowbytes);
  const uint64_t from_slice = fe_bitmap_stride_bytes(source->imagebytes);
  const uint64_t to_slice = fe_bitmap_stride_bytes(destination->imagebytes);
  const uint32_t source_code = source->format & 63;
  const uint32_t destination_code = destination->format & 63;

  if (source_code == destination_code) {
    // Counts every row of the destination, not just the height asked for, hence the test that the
    // source is at least as high. Memory that a bitmap does not own has data_size 0 and so fails
    // the size tests. When sys::page_copy returns false the rows are copied below instead.
    const uint64_t page_bytes = from_stride * destination->height;
    if (allow_page_copy && source->rowbytes == destination->rowbytes && source->depth == 1 &&
        destination->depth == 1 && destination->height <= source->height &&
        page_bytes <= source->data_size && page_bytes <= destination->data_size &&
        sys::page_copy(from, to, page_bytes)) {
      return;
    }
    // Only pixel bytes are moved: 100 pixels of 32 bits are 400 bytes, and padding up to the
    // stride stays as it was.
    const uint64_t row_bytes = width * (fe_format_bits_per_pixel(source_code) / 8u);
    for (uint64_t s = 0; s < depth; s++) {
      for (uint64_t y = 0; y < height; y++) {
        std::memmove(to + s * to_slice + y * to_stride, from + s * from_slice + y * from_stride,
                     row_bytes);
      }
    }
    return;
  }

  if (source_code == FE_FORMAT_RGB_16 && destination_code == FE_FORMAT_RGBA_16) {
    for (uint64_t s = 0; s < depth; s++) {
      fe_fragment_convert_RGB_16_to_RGBA_16(to + s * to_slice, to_stride, from + s * from_slice,
                                            from_stride, width, height);
    }
    return;
  }

  // The record is filled through 32-bit casts, in which a width of 2^32 would become 0.
  if (width > UINT32_MAX || height > UINT32_MAX || from_stride > UINT32_MAX ||
      to_stride > UINT32_MAX) {
    return;  // beyond what one conversion record describes
  }
  tvgConversion record{};
  record.source_rowbytes = static_cast<uint32_t>(from_stride);
  record.source_format = fe_format_tvg_format(source_code);
  record.source_type = fe_format_tvg_type(source_code);
  record.destination_rowbytes = static_cast<uint32_t>(to_stride);
  record.destination_format = fe_format_tvg_format(destination_code);
  record.destination_type = fe_format_tvg_type(destination_code);
  record.operation = kTVGOperationConvert;
  if (intensity_format(source_code)) record.flags |= kTVGFlagIntensity;
  // Set when the destination has an alpha channel that the source cannot supply.
  if (!fe_format_has_alpha_p(source_code) && fe_format_has_alpha_p(destination_code)) {
    record.flags |= kTVGFlagOpaqueSource;
  }
  // Floats can lie outside the range that an integer format can hold.
  if (fe_format_float_p(source_code) && !fe_format_float_p(destination_code)) {
    record.flags |= kTVGFlagClamp;
  }
  record.width = static_cast<uint32_t>(width);
  record.height = static_cast<uint32_t>(height);
  initialize_converter();
  // Slices differ only in their two addresses, so one record serves them all.
  for (uint64_t s = 0; s < depth; s++) {
    record.source = from + s * from_slice;
    record.destination = to + s * to_slice;
    tvgConvertPixels(&record);
  }
}
