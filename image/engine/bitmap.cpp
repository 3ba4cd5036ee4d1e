#include "image/engine/bitmap.h"

bool fe_bitmap_init_with_data(fe_bitmap_struct *bitmap, void *data, int64_t rowbytes,
                              int64_t imagebytes, uint64_t width, uint64_t height,
                              uint64_t depth, uint32_t format) {
  if (depth > 1 && (rowbytes == 0 || imagebytes % rowbytes != 0)) return false;
  bitmap->flags = 0;
  bitmap->format = static_cast<uint16_t>(format);
  bitmap->width = width;
  bitmap->height = height;
  bitmap->depth = depth;
  bitmap->rowbytes = rowbytes;
  bitmap->imagebytes = imagebytes;
  bitmap->data = data;
  bitmap->data_size = 0;
  bitmap->provider = nullptr;
  return true;
}
