// Widening of RGB_16 rows to RGBA_16.

#include <cstring>

#include "image/cpu/pixel_io.h"
#include "image/engine/system_queries.h"

// Rows are widened by copying each pixel's three words unchanged and appending a full alpha word;
// the plain entry picks a member by a processor query, and both members end in the same scalar
// loop.
void fe_fragment_convert_RGB_16_to_RGBA_16__scalar(void *destination,
                                                   size_t destination_rowbytes,
                                                   const void *source, size_t source_rowbytes,
                                                   size_t width, size_t height) {
  auto *d = static_cast<uint8_t *>(destination);
  auto *s = static_cast<const uint8_t *>(source);
  // Both bytes are 0xFF, so the alpha is the same in either byte order.
  const uint16_t opaque = 65535;
  for (size_t y = 0; y < height; y++) {
    // Padding between a row's last pixel and the next row is neither read nor written.
    uint8_t *out = d + y * destination_rowbytes;
    const uint8_t *in = s + y * source_rowbytes;
    for (size_t x = 0; x < width; x++) {
      // Pixel 2 reads bytes 12 to 17 and writes 16 to 21, then alpha at 22. The images must not
      // overlap: in place, pixel 0's alpha would overwrite pixel 1's red.
      std::memcpy(out + 8 * x, in + 6 * x, 6);
      std::memcpy(out + 8 * x + 6, &opaque, 2);
    }
  }
}

void fe_fragment_convert_RGB_16_to_RGBA_16__sse(void *destination, size_t destination_rowbytes,
                                                const void *source, size_t source_rowbytes,
                                                size_t width, size_t height) {
  fe_fragment_convert_RGB_16_to_RGBA_16__scalar(destination, destination_rowbytes, source,
                                                source_rowbytes, width, height);
}

void fe_fragment_convert_RGB_16_to_RGBA_16(void *destination, size_t destination_rowbytes,
                                           const void *source, size_t source_rowbytes,
                                           size_t width, size_t height) {
  // Asked once per call, not per row.
  if (fe_system_has_vector_insns()) {
    fe_fragment_convert_RGB_16_to_RGBA_16__sse(destination, destination_rowbytes, source,
                                               source_rowbytes, width, height);
  } else {
    fe_fragment_convert_RGB_16_to_RGBA_16__scalar(destination, destination_rowbytes, source,
                                                  source_rowbytes, width, height);
  }
}
