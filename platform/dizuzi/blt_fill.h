#ifndef HELVIN_PLATFORM_DIZUZI_BLT_FILL_H
#define HELVIN_PLATFORM_DIZUZI_BLT_FILL_H

// Block fills: a rectangle of bytes filled with a repeated 32-bit pattern.

#include <cstddef>
#include <cstdint>

// Fills height rows of width bytes at destination, rows rowbytes apart,
// with pattern repeated in native byte order from the start of each row (a
// width that is not a multiple of 4 ends with the pattern's first bytes).
// options is reserved and must be 0.
void DXBlt_fillBytes(size_t width, size_t height, uint32_t pattern, void *destination, size_t rowbytes,
                     uint32_t options);

#endif
