#ifndef HELVIN_PLATFORM_DIZUZI_IMAGE_DECODE_H
#define HELVIN_PLATFORM_DIZUZI_IMAGE_DECODE_H

// The decoders behind image sources (image_source.h), one file each:
// each turns a file's bytes into rows of 8-bit RGBA, alpha premultiplied,
// refusing pictures above the size limits before allocating their pixels.

#include <cstddef>
#include <vector>

#include "platform/dizuzi/image.h"

namespace dx {

struct DecodedPixels {
  size_t width = 0, height = 0;
  std::vector<unsigned char> rgba;  // width x 4 bytes per row, top row first
};

// Whether a picture of this size may be decoded.
bool imageSizeAllowed(size_t width, size_t height);
// Makes room for the pixels; false when refused or out of memory.
bool allocatePixels(DecodedPixels* out, size_t width, size_t height);
// Multiplies the colour of every pixel by its alpha.
void premultiply(DecodedPixels* pixels);

bool decodePNG(const void* bytes, size_t length, DecodedPixels* out);
bool decodeJPEG(const void* bytes, size_t length, DecodedPixels* out);
size_t countTIFF(const void* bytes, size_t length);
bool decodeTIFF(const void* bytes, size_t length, size_t index, DecodedPixels* out);

// The image over decoded pixels.
Ref<DXImage> imageOfPixels(DecodedPixels* pixels, const double* decode, bool should_interpolate,
                           DXColorRenderingIntent intent);

}  // namespace dx

#endif
