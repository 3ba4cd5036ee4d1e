#ifndef HELVIN_PLATFORM_DIZUZI_BITMAP_CONTEXT_H
#define HELVIN_PLATFORM_DIZUZI_BITMAP_CONTEXT_H

// Bitmap contexts over caller memory (through cairo): premultiplied 32-bit
// little-endian BGRA (bitmap info 0x2002), 32-bit little-endian BGRX
// (0x2006) and 8-bit alpha (info 7, or 0 without a colour space). Images
// are drawn into them with their pixels converted, colour matched between
// calibrated spaces, and scaled. Coordinates have their origin at the
// bottom-left corner.

#include <cstddef>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/image.h"

class DXBitmapContext;
using DXContextRef = DXBitmapContext *;

enum DXBlendMode : int32_t { kDXBlendModeNormal = 0, kDXBlendModeCopy = 17 };

enum DXInterpolationQuality : int32_t {
  kDXInterpolationDefault = 0,
  kDXInterpolationNone = 1,
  kDXInterpolationLow = 2,
  kDXInterpolationHigh = 3,
};

// Null for null data, a zero size, rows shorter than the pixels or a
// layout other than those above.
DXContextRef DXBitmapContextCreate(void *data, size_t width, size_t height, size_t bits_per_component,
                                   size_t bytes_per_row, DXColorSpaceRef space, uint32_t bitmap_info);
void DXContextRelease(DXContextRef context);
void DXContextSetBlendMode(DXContextRef context, DXBlendMode mode);
void DXContextSetInterpolationQuality(DXContextRef context, DXInterpolationQuality quality);
// Draws the image scaled into the rectangle. A mask paints black through
// its coverage.
void DXContextDrawImage(DXContextRef context, DXRect rect, DXImageRef image);
// Makes sure that everything drawn has reached the memory.
void DXContextFlush(DXContextRef context);

#endif
