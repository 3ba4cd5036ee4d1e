/*
 * Manages bitmap memory together with the flags that describe its contents. Clearing is lazy:
 * fe_bitmap_clear only sets flags, and fe_bitmap_ensure_data does the filling, so code that writes
 * pixels calls fe_bitmap_ensure_data first and fe_bitmap_mark_dirty after it. A data_size other
 * than 0 means that the bitmap owns its memory, and freeing, clearing and resizing depend on that.
 * Flipping moves the data pointer, so the start of the block is found through
 * fe_bitmap_lowest_address. The lock covers only the adoption of a provider's description, not
 * other changes to a bitmap.
 */
#include <cstring>
#include <mutex>

#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/format_lookups.h"
#include "image/engine/page_cache.h"
#include "platform/libsystem/spin_lock.h"

namespace {

// Serialises the adoption of a provider's description by a bitmap.
sys::SpinLock g_provider_lock;

uint64_t bytes_per_pixel(uint32_t format) { return fe_format_bits_per_pixel(format) / 8u; }

// rows of row_bytes each, stride apart, filled with a repeated 32-bit pattern.
void fill_rows(uint8_t *first, uint64_t row_bytes, uint64_t rows, uint32_t pattern,
               uint64_t stride) {
  for (uint64_t r = 0; r < rows; r++) {
    uint8_t *row = first + r * stride;
    if (pattern == 0) {
      std::memset(row, 0, row_bytes);
      continue;
    }
    uint64_t i = 0;
    for (; i + 4 <= row_bytes; i += 4) std::memcpy(row + i, &pattern, 4);
    // Writes the 0 to 3 bytes left over: a row of 10 bytes takes two whole patterns and then the
    // first 2 bytes of a third.
    std::memcpy(row + i, &pattern, row_bytes - i);
  }
}

// Fills just the pixels of each row. The padding is left alone because in a part cut out by
// fe_bitmap_subrect it holds the neighbouring pixels of the larger bitmap.
void fill_slices(fe_bitmap_struct *b, uint32_t pattern) {
  uint8_t *lowest = fe_bitmap_lowest_address(b);
  const uint64_t row_bytes = b->width * bytes_per_pixel(b->format);
  for (uint64_t s = 0; s < b->depth; s++) {
    fill_rows(lowest + s * fe_bitmap_stride_bytes(b->imagebytes), row_bytes, b->height, pattern,
              fe_bitmap_stride_bytes(b->rowbytes));
  }
}

}  // namespace

bool fe_bitmap_init(fe_bitmap_struct *bitmap, uint64_t width, uint64_t height, uint64_t depth,
                    uint32_t format) {
  const uint64_t bpp = bytes_per_pixel(format);
  uint64_t imagebytes = 0;
  // The width is tested first, with 64 bytes to spare, so that the row size is computed only for
  // widths whose byte count fits. On failure the record is zeroed, and a later fe_bitmap_free
  // finds no data and does nothing.
  if ((bpp != 0 && width > (UINT64_MAX - 64) / bpp) ||
      __builtin_mul_overflow(height, fe_format_rowbytes(format, width), &imagebytes) ||
      imagebytes > static_cast<uint64_t>(INT64_MAX)) {
    *bitmap = fe_bitmap_struct{};
    return false;
  }
  return fe_bitmap_init_(bitmap, static_cast<int64_t>(fe_format_rowbytes(format, width)),
                         static_cast<int64_t>(imagebytes), width, height, depth, format);
}

bool fe_bitmap_init_(fe_bitmap_struct *bitmap, int64_t rowbytes, int64_t imagebytes,
                     uint64_t width, uint64_t height, uint64_t depth, uint32_t format) {
  // Done before the memory is asked for, so that each failure below leaves a description with null
  // data and data_size 0.
  fe_bitmap_describe(bitmap, nullptr, rowbytes, imagebytes, width, height, depth, format, nullptr);
  uint64_t total = 0;
  if (rowbytes < 0 || imagebytes < 0 ||
      __builtin_mul_overflow(static_cast<uint64_t>(imagebytes), depth, &total) ||
      total > SIZE_MAX) {
    return false;
  }
  size_t size = static_cast<size_t>(total);
  uint32_t fresh = 0;
  uintptr_t address = fe_vm_new(&size, &fresh);
  if (address == 0) return false;
  bitmap->data = reinterpret_cast<void *>(address);
  // fe_vm_new receives size by address, so the value after the call is kept: it is what fe_vm_free
  // is given later and what fe_bitmap_resize compares against.
  bitmap->data_size = size;
  // Spares fe_bitmap_ensure_data a memset when a clear is asked for before anything is written.
  if (fresh & 1) bitmap->flags |= FE_BITMAP_KNOWN_ZERO;
  return true;
}

bool fe_bitmap_init_with_provider(fe_bitmap_struct *bitmap, fe_bitmap_provider_struct *provider,
                                  uint64_t width, uint64_t height, uint64_t depth,
                                  uint32_t format) {
  fe_bitmap_describe(bitmap, nullptr, 0, 0, width, height, depth, format, provider);
  return true;
}

fe_bitmap_provider_struct *fe_bitmap_provider(const fe_bitmap_struct *bitmap) {
  return bitmap->provider;
}

void fe_bitmap_mark_zero(fe_bitmap_struct *bitmap) { bitmap->flags |= FE_BITMAP_KNOWN_ZERO; }

void fe_bitmap_clear(fe_bitmap_struct *bitmap) {
  // The cleared flag outlives the filling and goes only when the bitmap is marked dirty, so
  // repeated clears with no write between them cost nothing.
  if (bitmap->flags & FE_BITMAP_CLEARED) return;
  bitmap->flags |= FE_BITMAP_CLEARED | FE_BITMAP_PENDING_CLEAR;
}

void fe_bitmap_mark_dirty(fe_bitmap_struct *bitmap) {
  bitmap->flags &= static_cast<uint16_t>(
      ~(FE_BITMAP_CLEARED | FE_BITMAP_KNOWN_ZERO | FE_BITMAP_PENDING_CLEAR));
}

bool fe_bitmap_ensure_data(fe_bitmap_struct *b) {
  if (b->data == nullptr && b->provider != nullptr && b->provider->fetch != nullptr) {
    // The fetch runs outside the lock, so two threads may both get here. The second test of data,
    // under the lock, makes the later one keep what the first has adopted.
    fe_bitmap_struct *d = b->provider->fetch(b->provider);
    if (d != nullptr) {
      std::lock_guard<sys::SpinLock> guard(g_provider_lock);
      if (b->data == nullptr) {
        b->flags = d->flags;
        b->format = d->format;
        b->width = d->width;
        b->height = d->height;
        b->depth = d->depth;
        b->rowbytes = d->rowbytes;
        b->imagebytes = d->imagebytes;
        b->data = d->data;
        b->data_size = d->data_size;
      }
    }
  }
  // Without data a pending clear waits for the data.
  if (b->data == nullptr) return false;
  if (!(b->flags & FE_BITMAP_PENDING_CLEAR)) return true;

  const uint32_t code = b->format & 63;
  // These two formats are not cleared to zero bytes, so they are filled even when the memory is
  // known to be zero. The 16-bit value is doubled to fill two components at once: 0x3FFF becomes
  // 0x3FFF3FFF.
  if (code == FE_FORMAT_RGBA_14v0 || code == FE_FORMAT_RGBA_14) {
    const uint32_t value = code == FE_FORMAT_RGBA_14v0 ? 0x3FFF : 0x4041;
    fill_slices(b, value | (value << 16));
    // The memory is no longer zero, whatever it was before.
    b->flags &= static_cast<uint16_t>(~FE_BITMAP_KNOWN_ZERO);
  } else if (!(b->flags & FE_BITMAP_KNOWN_ZERO)) {
    // Owned memory is zeroed as one block, padding and all slices included; in borrowed memory
    // only the pixels may be touched.
    if (b->data_size != 0) {
      std::memset(fe_bitmap_lowest_address(b), 0, b->data_size);
    } else {
      fill_slices(b, 0);
    }
    b->flags |= FE_BITMAP_KNOWN_ZERO;
  }
  b->flags &= static_cast<uint16_t>(~FE_BITMAP_PENDING_CLEAR);
  return true;
}

bool fe_bitmap_aligned_p(fe_bitmap_struct *bitmap) {
  if (!fe_bitmap_ensure_data(bitmap)) return false;
  const uint64_t bpp = bytes_per_pixel(bitmap->format);
  // With 8 bytes per pixel the mask is 7: an address ending in 0x14 leaves 4 and is not aligned,
  // one ending in 0x18 leaves 0.
  return bpp == 0 || (reinterpret_cast<uintptr_t>(bitmap->data) & (bpp - 1)) == 0;
}

bool fe_bitmap_flipped_p(const fe_bitmap_struct *bitmap) { return bitmap->rowbytes < 0; }

uint8_t *fe_bitmap_lowest_address(const fe_bitmap_struct *b) {
  auto *data = static_cast<uint8_t *>(b->data);
  // A height of 0 is caught here because height - 1 would wrap below. For 4 rows with a stride of
  // -64 the result is data - 192.
  if (b->rowbytes >= 0 || b->height == 0 || data == nullptr) return data;
  return data + static_cast<int64_t>(b->height - 1) * b->rowbytes;
}

void fe_bitmap_flip(fe_bitmap_struct *b) {
  if (!fe_bitmap_ensure_data(b)) return;
  // The same step works in both directions: with 4 rows and stride 64 data moves up by 192, and
  // with stride -64 it moves back down by 192. imagebytes is unchanged, so rows turn over within
  // their slice and the slices keep their order.
  if (b->height > 0) b->data = static_cast<uint8_t *>(b->data) + static_cast<int64_t>(b->height - 1) * b->rowbytes;
  b->rowbytes = -b->rowbytes;
}

void fe_bitmap_set_flipped(fe_bitmap_struct *bitmap, bool flipped) {
  if (flipped != fe_bitmap_flipped_p(bitmap)) fe_bitmap_flip(bitmap);
}

bool fe_bitmap_set_volatile(fe_bitmap_struct *b, bool is_volatile) {
  if (b->data == nullptr || b->data_size == 0) return !is_volatile;
  const uintptr_t address = reinterpret_cast<uintptr_t>(b->data);
  if (!is_volatile && (b->flags & FE_BITMAP_VOLATILE)) {
    bool survived = fe_vm_set_volatile(address, b->data_size, false);
    // The flag is dropped whatever the answer. A false result is therefore reported once, and the
    // caller has to act on it then: asking again finds the flag gone and returns true.
    b->flags &= static_cast<uint16_t>(~FE_BITMAP_VOLATILE);
    return survived;
  }
  if (is_volatile && !(b->flags & FE_BITMAP_VOLATILE)) {
    bool ok = fe_vm_set_volatile(address, b->data_size, true);
    if (ok) b->flags |= FE_BITMAP_VOLATILE;
    return ok;
  }
  return true;
}

void fe_bitmap_free(fe_bitmap_struct *b) {
  if (b->data == nullptr) return;
  // Has to come before the strides are reset, since fe_bitmap_lowest_address needs rowbytes and
  // height to find the start of a flipped block.
  if (b->data_size != 0) {
    fe_vm_free(reinterpret_cast<uintptr_t>(fe_bitmap_lowest_address(b)), b->data_size);
  }
  b->rowbytes = 0;
  b->imagebytes = 0;
  b->data = nullptr;
  b->data_size = 0;
  b->provider = nullptr;
}

void fe_bitmap_subrect(fe_bitmap_struct *result, fe_bitmap_struct *bitmap, uint64_t x,
                       uint64_t y, uint64_t width, uint64_t height) {
  *result = *bitmap;
  result->data_size = 0;
  if (x == 0 && y == 0 && width == bitmap->width && height == bitmap->height) return;
  // A fetch can change the stride, format and data, and a pending clear changes the flags, so the
  // description is copied again afterwards.
  if (!fe_bitmap_ensure_data(bitmap)) return;
  *result = *bitmap;
  result->data_size = 0;
  // The row offset is signed to suit flipped bitmaps: x = 2, y = 3 at 4 bytes per pixel and stride
  // -64 gives -192 + 8 = -184. The caller keeps the rectangle within the bitmap.
  result->data = static_cast<uint8_t *>(bitmap->data) + static_cast<int64_t>(y) * bitmap->rowbytes +
                 static_cast<int64_t>(x * bytes_per_pixel(bitmap->format));
  result->width = width;
  result->height = height;
}

bool fe_bitmap_resize(fe_bitmap_struct *b, uint64_t width, uint64_t height, uint64_t depth,
                      uint32_t format) {
  const uint64_t bpp = bytes_per_pixel(format);
  uint64_t row = 0, image = 0, total = 0;
  if (__builtin_mul_overflow(bpp, width, &row) || row > UINT64_MAX - 31) return false;
  // 100 pixels of 4 bytes are 400 bytes, which become 416. The check above keeps the added 31 from
  // wrapping.
  row = (row + 31) & ~uint64_t(31);
  if (__builtin_mul_overflow(row, height, &image) || __builtin_mul_overflow(image, depth, &total) ||
      image > static_cast<uint64_t>(INT64_MAX)) {
    return false;
  }
  const bool flipped = fe_bitmap_flipped_p(b);
  // Brings data back to the start of the block. Otherwise the new layout would begin at the old
  // last row and run past the end.
  fe_bitmap_set_flipped(b, false);
  if (total <= b->data_size) {
    // Another format may need another fill value, so the next fe_bitmap_clear must not be skipped
    // as already done.
    if ((b->format & 63) != (format & 63)) b->flags &= static_cast<uint16_t>(~FE_BITMAP_CLEARED);
    b->format = static_cast<uint16_t>(format);
    b->width = width;
    b->height = height;
    b->depth = depth;
    b->rowbytes = static_cast<int64_t>(row);
    b->imagebytes = static_cast<int64_t>(image);
  } else {
    // The old memory goes before the new is requested, so the two are never held together, but
    // after a failure the old pixels are gone as well. Contents are not carried over on this path.
    fe_bitmap_free(b);
    if (!fe_bitmap_init(b, width, height, depth, format)) return false;
  }
  fe_bitmap_set_flipped(b, flipped);
  return true;
}
