#include "image/engine/bitmap.h"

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
  if (depth > 1 && (rowbytes == 0 || imagebytes % rowbytes != 0)) return false;
  fe_bitmap_describe(bitmap, data, rowbytes, imagebytes, width, height, depth, format, nullptr);
  return true;
}
