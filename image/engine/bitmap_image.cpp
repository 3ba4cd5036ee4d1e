/*
 * Passes a bitmap's pixels on as an image or an image block. Each maker works on a copy of the
 * description turned to positive stride, then clears data and data_size in the caller's bitmap
 * once the memory has a new owner, so that it is freed once.
 */
#include "image/engine/bitmap_image.h"

#include <new>

#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/page_cache.h"

// Needs the start and the full size of a block from the page cache; the provider below is created
// with exactly these.
void free_data(void *, const void *data, size_t size) {
  fe_vm_free(reinterpret_cast<uintptr_t>(data), size);
}

Ref<DXImage> fe_bitmap_create_DXImage(fe_bitmap_struct *bitmap, DXColorSpaceRef space) {
  if (!fe_bitmap_ensure_data(bitmap) || fe_format_DXBitmapInfo(bitmap->format) == 0) {
    return Ref<DXImage>();
  }
  fe_bitmap_struct copy = *bitmap;
  // Moves copy.data to the lowest row, which is also the start of an owned block. The caller's
  // bitmap keeps its own data pointer and stride.
  fe_bitmap_set_flipped(&copy, false);

  Ref<DXDataProvider> provider;
  const bool owned = bitmap->data_size != 0;
  if (owned) {
    provider = DXDataProviderCreateWithData(nullptr, copy.data, copy.data_size, free_data);
  } else {
    // Covers rowbytes x height bytes, which is slice 0 alone.
    provider = DXDataProviderCreateWithCopyOfData(
        copy.data, static_cast<size_t>(copy.rowbytes) * static_cast<size_t>(copy.height));
  }
  // Ownership has not moved yet at this point, so the bitmap still holds its memory after this
  // failure.
  if (!provider) return Ref<DXImage>();
  if (owned) {
    // The provider frees the memory; a pointer kept here would dangle.
    bitmap->data_size = 0;
    bitmap->data = nullptr;
  }
  const uint32_t format = bitmap->format;
  return DXImageCreate(copy.width, copy.height, fe_format_bits_per_component(format),
                       fe_format_bits_per_pixel(format), static_cast<size_t>(copy.rowbytes),
                       space, fe_format_DXBitmapInfo(format), provider.get(), nullptr, true,
                       kDXRenderingIntentDefault);
}

void fe_bitmap_DXImageBlockReleaseCallback(void *bitmap_copy) {
  // fe_bitmap_free returns memory only when data_size is not 0, so pixels borrowed from a caller
  // survive the block and just the record is deleted.
  auto *copy = static_cast<fe_bitmap_struct *>(bitmap_copy);
  fe_bitmap_free(copy);
  delete copy;
}

DXImageBlockRef fe_bitmap_create_DXImageBlock_and_free(fe_bitmap_struct *bitmap, double x,
                                                       double y) {
  if (!fe_bitmap_ensure_data(bitmap) || fe_format_DXBitmapInfo(bitmap->format) == 0) {
    fe_bitmap_free(bitmap);
    return nullptr;
  }
  // The block needs a record that outlives this call, because its release routine gets it back as
  // its argument. The non-throwing form lets a failed allocation still free the bitmap.
  auto *copy = new (std::nothrow) fe_bitmap_struct(*bitmap);
  if (copy == nullptr) {
    fe_bitmap_free(bitmap);
    return nullptr;
  }
  fe_bitmap_set_flipped(copy, false);
  static const DXImageBlockCallbacks callbacks = {0, fe_bitmap_DXImageBlockReleaseCallback};
  const DXRect rect = {{x, y}, {static_cast<double>(copy->width), static_cast<double>(copy->height)}};
  DXImageBlockRef block = DXImageBlockCreate(copy->data, static_cast<size_t>(copy->rowbytes), copy,
                                             &callbacks, rect);
  // The block (or, when it could not be made, the copy freed here) has the
  // memory now.
  bitmap->data = nullptr;
  bitmap->data_size = 0;
  // No block exists to call the routine later, so it runs here and frees the memory and the
  // record.
  if (block == nullptr) fe_bitmap_DXImageBlockReleaseCallback(copy);
  return block;
}
