#ifndef HELVIN_PLATFORM_DIZUZI_BITMAP_CONTEXT_H
#define HELVIN_PLATFORM_DIZUZI_BITMAP_CONTEXT_H

// Bitmap contexts: drawing contexts (context.h) over the caller's memory or
// memory of their own. The layouts, by bits per component, bits per pixel
// and bitmap info:
// - 8, 32: premultiplied ARGB or RGBA, or RGB with a skipped byte first or
//   last, in the default (big-endian) or either 32-bit byte order; the
//   little-endian BGRA and BGRX layouts (0x2002, 0x2006) are drawn on
//   directly, the others through a surface of the context's own that is
//   converted into the memory on flush;
// - 8, 24: opaque RGB (alpha none);
// - 8, 8: alpha only (info 7, or 0 without a colour space);
// - 16, 64: premultiplied or skipped-last RGBA of 16-bit integers (16-bit
//   little-endian order) or half floats (with the float flag);
// - 32, 128: premultiplied or skipped-last RGBA of floats;
// - 16, 16 and 32, 32: alpha only, 16-bit integers (little-endian) or
//   floats.
// The wide layouts are drawn at 8 bits per component and converted.
// Colour spaces must be RGB (none for alpha only; without one, colours are
// drawn as they are given).

#include "helvin/HelvinExport.h"
#include <cstddef>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/context.h"
#include "platform/dizuzi/image.h"

using DXBitmapContext = DXContext;

// Null for a zero size, rows shorter than the pixels, row bytes beyond
// 2^31 - 1 (a negative number passed as a size among them) or a layout
// other than those above. Null data: the context allocates zeroed memory of its
// own (bytes_per_row 0 then picks the row length).
HELVIN_EXPORT DXContextRef DXBitmapContextCreate(void *data, size_t width, size_t height, size_t bits_per_component,
                                   size_t bytes_per_row, DXColorSpaceRef space, uint32_t bitmap_info);
// Points the context at other memory of the same layout and colour space
// (as the context cache does), in the reset state; drawing not flushed
// before is lost (the old memory is not touched). False when the
// description does not fit, by the same rules as creation.
HELVIN_EXPORT bool DXBitmapContextSetData(DXContextRef context, size_t x, size_t y, size_t width, size_t height, void *data,
                            size_t bits_per_component, size_t bits_per_pixel, size_t bytes_per_row);

HELVIN_EXPORT void *DXBitmapContextGetData(DXContextRef context);
HELVIN_EXPORT size_t DXBitmapContextGetWidth(DXContextRef context);
HELVIN_EXPORT size_t DXBitmapContextGetHeight(DXContextRef context);
HELVIN_EXPORT size_t DXBitmapContextGetBitsPerComponent(DXContextRef context);
HELVIN_EXPORT size_t DXBitmapContextGetBitsPerPixel(DXContextRef context);
HELVIN_EXPORT size_t DXBitmapContextGetBytesPerRow(DXContextRef context);
HELVIN_EXPORT uint32_t DXBitmapContextGetBitmapInfo(DXContextRef context);
HELVIN_EXPORT DXColorSpaceRef DXBitmapContextGetColorSpace(DXContextRef context);
// An image of a copy of the context's pixels as they are now, in its
// layout and colour space.
HELVIN_EXPORT Ref<DXImage> DXBitmapContextCreateImage(DXContextRef context);

#endif
