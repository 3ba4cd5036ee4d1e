/*
 * Fills each row with a four-byte pattern that starts afresh at the row's first byte, using memset
 * when all four bytes are equal.
 */
#include "platform/dizuzi/blt_fill.h"

#include <cstring>

void DXBlt_fillBytes(size_t width, size_t height, uint32_t pattern, void *destination, size_t rowbytes,
                     uint32_t /*options*/) {
  auto *row = static_cast<unsigned char *>(destination);
  unsigned char bytes[4];
  std::memcpy(bytes, &pattern, 4);
  for (size_t y = 0; y < height; y++, row += rowbytes) {
    size_t const words = width / 4;
    if (bytes[0] == bytes[1] && bytes[0] == bytes[2] && bytes[0] == bytes[3]) {
      std::memset(row, bytes[0], width);
      continue;
    }
    for (size_t i = 0; i < words; i++) std::memcpy(row + 4 * i, bytes, 4);
    // For a width of 10, two whole words are written and this adds the pattern's first 2 bytes at
    // offset 8.
    std::memcpy(row + 4 * words, bytes, width % 4);
  }
}
