#ifndef HELVIN_IMAGE_ENGINE_BITMAP_IMAGE_H
#define HELVIN_IMAGE_ENGINE_BITMAP_IMAGE_H

#include <cstddef>

#include "image/engine/bitmap.h"
#include "platform/dizuzi/image.h"

// Handing a bitmap's pixels to the 2D-graphics layer.

// An image of slice 0 in memory row order (positive stride), or null when the
// data cannot be made available or the 2D-graphics layer cannot hold the
// format. Owned memory moves into the image's data provider, which returns
// it to the page cache when the image dies: the bitmap then owns nothing and
// its data pointer is cleared, since the memory is no longer its own. Memory
// the bitmap does not own is copied.
Ref<DXImage> fe_bitmap_create_DXImage(fe_bitmap_struct *bitmap, DXColorSpaceRef space);

// An image block over the bitmap's memory at (x, y) with the bitmap's size;
// the block takes the memory and frees it when released, and the bitmap is
// left without data. Without data or for a format the 2D-graphics layer
// cannot hold the bitmap is freed and the result is null.
DXImageBlockRef fe_bitmap_create_DXImageBlock_and_free(fe_bitmap_struct *bitmap, double x,
                                                       double y);

// The block's release routine: frees the bitmap copy and its heap record.
void fe_bitmap_DXImageBlockReleaseCallback(void *bitmap_copy);

// The release routine of providers over owned memory: back to the page cache.
void free_data(void *info, const void *data, size_t size);

#endif
