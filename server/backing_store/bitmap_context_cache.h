// The cache of 2D-graphics bitmap contexts that drawing into layer
// contents reuses: a context of the same bitmap layout and colour space is
// pointed at the new memory instead of a new one being made each time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dizuzi/context.h"

class DXColorSpace;

// A context over the pixels in the render pixel format (bitmap info, bits
// per component and pixel derived from it), in the colour space: a free
// cached one re-pointed at the memory, or a new cached one; null when none
// can be made.
DXContextRef LVGetCachedDXBitmapContext(void *data, size_t width, size_t height, uint32_t format, size_t rowbytes,
                                        DXColorSpace *space);
// Gives a context back: a cached one is marked free with its graphics
// state reset, any other is released.
void LVReleaseCachedDXBitmapContext(DXContextRef context);
// The number of contexts in the cache (for tests).
size_t LVCachedDXBitmapContextCount();
