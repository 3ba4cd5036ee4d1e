#ifndef HELVIN_IMAGE_ENGINE_BITMAP_COPY_H
#define HELVIN_IMAGE_ENGINE_BITMAP_COPY_H

#include <cstdint>

#include "image/engine/bitmap.h"

// Copies a width x height area of depth slices from source to destination,
// converting the format. Rows are copied in memory order from the lowest
// address of each bitmap, whatever either bitmap's flip state. Same formats
// are copied as bytes (whole pages when allowed, both bitmaps own their
// single slice with equal strides, and the destination is not higher than
// the source); "RGB_16" into "RGBA_16" is widened by the CPU back end; any
// other pair goes through the pixel converter. Nothing is copied when
// either bitmap has no data or the area is larger than either bitmap.
void fe_bitmap_copy(fe_bitmap_struct *destination, fe_bitmap_struct *source, uint64_t width,
                    uint64_t height, uint64_t depth, bool allow_page_copy);

#endif
