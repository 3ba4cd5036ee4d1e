// PNG pictures through libpng's simplified reader.

#include <png.h>

#include <cstring>

#include "platform/dizuzi/image_decode.h"

namespace dx {

bool decodePNG(const void* bytes, size_t length, DecodedPixels* out) {
  if (!bytes || length < 8) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, length)) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  if (!allocatePixels(out, image.width, image.height)) {
    png_image_free(&image);
    return false;
  }
  // The simplified reader frees its state itself on success or failure.
  if (!png_image_finish_read(&image, nullptr, out->rgba.data(), static_cast<png_int_32>(image.width * 4), nullptr))
    return false;
  premultiply(out);
  return true;
}

}  // namespace dx
