#ifndef HELVIN_IMAGE_ENGINE_BITMAP_OPS_H
#define HELVIN_IMAGE_ENGINE_BITMAP_OPS_H

#include <cstdint>

#include "image/engine/bitmap.h"

// Making, clearing, flipping, cutting, resizing and freeing bitmaps. Owned
// memory comes from the page cache (page_cache.h); a flipped bitmap stores
// its rows bottom-up (data at the last row in memory, negative stride), so
// flipping only changes the data pointer and the stride.

// rowbytes from fe_format_rowbytes, imagebytes = height x rowbytes, then
// fe_bitmap_init_. False for sizes beyond any memory.
bool fe_bitmap_init(fe_bitmap_struct *bitmap, uint64_t width, uint64_t height, uint64_t depth,
                    uint32_t format);
// Describes imagebytes x depth bytes of new page memory (flags 0, no
// provider); fresh memory is known to be zero. False, leaving a bitmap
// without data, when the memory cannot be had or a stride is negative.
bool fe_bitmap_init_(fe_bitmap_struct *bitmap, int64_t rowbytes, int64_t imagebytes,
                     uint64_t width, uint64_t height, uint64_t depth, uint32_t format);
// A bitmap without data (strides 0) that fetches its pixels from the provider.
bool fe_bitmap_init_with_provider(fe_bitmap_struct *bitmap, fe_bitmap_provider_struct *provider,
                                  uint64_t width, uint64_t height, uint64_t depth,
                                  uint32_t format);
fe_bitmap_provider_struct *fe_bitmap_provider(const fe_bitmap_struct *bitmap);

void fe_bitmap_mark_zero(fe_bitmap_struct *bitmap);
// Asks for a clear, unless one was asked for already; it is carried out by
// fe_bitmap_ensure_data.
void fe_bitmap_clear(fe_bitmap_struct *bitmap);
// The pixels are about to change: forgets cleared, known zero and a pending clear.
void fe_bitmap_mark_dirty(fe_bitmap_struct *bitmap);

// Makes the pixels available, fetching them from the provider once (the
// first description adopted under a process-wide lock wins), and carries out
// a pending clear: "RGBA_14v0" bitmaps are filled with 0x3FFF and "RGBA_14"
// with 0x4041 in every component, others with zeros unless known zero.
// True when the bitmap has data.
bool fe_bitmap_ensure_data(fe_bitmap_struct *bitmap);

// After making the data available: whether its address is a multiple of
// the bytes per pixel (no bit in common with bytes per pixel - 1).
bool fe_bitmap_aligned_p(fe_bitmap_struct *bitmap);
bool fe_bitmap_flipped_p(const fe_bitmap_struct *bitmap);
// The size of a stride, flipped or not.
inline uint64_t fe_bitmap_stride_bytes(int64_t stride) {
  return stride < 0 ? 0 - static_cast<uint64_t>(stride) : static_cast<uint64_t>(stride);
}
// The address of the lowest row of slice 0.
uint8_t *fe_bitmap_lowest_address(const fe_bitmap_struct *bitmap);
// Turns the row order over (after making the data available; nothing
// without data).
void fe_bitmap_flip(fe_bitmap_struct *bitmap);
void fe_bitmap_set_flipped(fe_bitmap_struct *bitmap, bool flipped);

// Makes owned memory purgeable or not. Asked for non-volatile, false means
// the system emptied the memory and the contents are lost. A bitmap without
// owned memory answers true for non-volatile and false for volatile.
bool fe_bitmap_set_volatile(fe_bitmap_struct *bitmap, bool is_volatile);

// Returns owned memory to the page cache (at its true start, flipped or
// not) and forgets strides, data, data size and provider; flags, format and
// sizes stay. Nothing for a bitmap without data.
void fe_bitmap_free(fe_bitmap_struct *bitmap);

// A description of the width x height part of the bitmap at (x, y) in its
// row order, owning nothing. The whole bitmap at (0, 0) is a plain copy;
// otherwise the data is made available first (the plain copy when that
// fails).
void fe_bitmap_subrect(fe_bitmap_struct *result, fe_bitmap_struct *bitmap, uint64_t x,
                       uint64_t y, uint64_t width, uint64_t height);

// New size and format: the owned memory is reused when it is large enough
// (rows of bytes per pixel x width taken up to a multiple of 32), else the
// bitmap is freed and made anew. The flip state is kept. False when new
// memory cannot be had.
bool fe_bitmap_resize(fe_bitmap_struct *bitmap, uint64_t width, uint64_t height, uint64_t depth,
                      uint32_t format);

#endif
