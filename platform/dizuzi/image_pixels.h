#ifndef HELVIN_PLATFORM_DIZUZI_IMAGE_PIXELS_H
#define HELVIN_PLATFORM_DIZUZI_IMAGE_PIXELS_H

// Reading an image's pixels in any of its layouts (1 to 32 bits per
// component, packed 5-bit RGB, alpha first or last or skipped, either byte
// order, decode arrays, masks) as premultiplied 8-bit BGRA rows.

#include <cstddef>
#include <cstdint>

#include "platform/dizuzi/image.h"

// Colours are matched into the target space when both spaces are
// calibrated and differ; grey is spread over red, green and blue. A mask
// gives black with its coverage as alpha. False when the layout cannot be
// read.
bool DXImageCopyPremultipliedBGRA(DXImageRef image, DXColorSpaceRef target, uint8_t *out, size_t out_stride);

#endif
