#ifndef HELVIN_IMAGE_CPU_PIXEL_IO_H
#define HELVIN_IMAGE_CPU_PIXEL_IO_H

#include <cstddef>
#include <cstdint>

// Pixel readers and writers of the CPU back end. Colours are four f32 per
// pixel (red, green, blue, alpha, premultiplied as the kernels make them; no
// premultiplication is converted here), 16 bytes each. A pixel run is count
// consecutive pixels of one row in the format's layout, 16-bit channels in
// host byte order. The version argument is not read.
//
// Writers turn each component into an integer channel as
// floor(max(min(c, 1), 0) * M + 0.5) with M = 255 or 65535 in single
// precision; the members of the formats with vector loops (BGRA_8, ARGB_8,
// RGBA_8, RGB_8, RGBA_16) write M for a NaN component, the others 0.
// Readers multiply an integer channel by the single-precision 1/255 or
// 1/65535. The __sse and __scalar members of a format give the same bytes
// and colours; the __sse members of formats without a vector loop call the
// __scalar ones.

#define FE_PIXEL_WRITER(F)                                                                    \
  void fe_fragment_write_pixels_##F##__scalar(uint32_t version, void *pixels,                 \
                                              const float *colours, uint32_t count);          \
  void fe_fragment_write_pixels_##F##__sse(uint32_t version, void *pixels, const float *colours, \
                                           uint32_t count);
#define FE_PIXEL_READER(F)                                                                    \
  void fe_fragment_read_pixels_##F##__scalar(uint32_t version, float *colours,                \
                                             const void *pixels, uint32_t count);             \
  void fe_fragment_read_pixels_##F##__sse(uint32_t version, float *colours, const void *pixels, \
                                          uint32_t count);

// Bytes B, G, R, A; A, R, G, B; R, G, B, A; R, G, B (alpha dropped).
FE_PIXEL_WRITER(BGRA_8)
FE_PIXEL_WRITER(ARGB_8)
FE_PIXEL_WRITER(RGBA_8)
FE_PIXEL_WRITER(RGB_8)
// Words R, G, B, A (also used for the RGBA_14v0 and RGBA_14 formats); R, G, B.
FE_PIXEL_WRITER(RGBA_16)
FE_PIXEL_WRITER(RGB_16)
// One channel from red: a byte, a word, the f32 itself.
FE_PIXEL_WRITER(INTENSITY_8)
FE_PIXEL_WRITER(INTENSITY_16)
FE_PIXEL_WRITER(INTENSITY_F)
// Red, green and blue as three f32.
FE_PIXEL_WRITER(RGB_F)

// (byte 2, 1, 0, 3), (byte 1, 2, 3, 0) and (bytes 0 to 3) / 255.
FE_PIXEL_READER(BGRA_8)
FE_PIXEL_READER(ARGB_8)
FE_PIXEL_READER(RGBA_8)
// (words 0 to 3) / 65535.
FE_PIXEL_READER(RGBA_16)
// One channel in all four components.
FE_PIXEL_READER(INTENSITY_8)
FE_PIXEL_READER(INTENSITY_16)
FE_PIXEL_READER(INTENSITY_F)
// Three channels, alpha 1.
FE_PIXEL_READER(RGB_8)
FE_PIXEL_READER(RGB_16)
FE_PIXEL_READER(RGB_F)

#undef FE_PIXEL_WRITER
#undef FE_PIXEL_READER

// Widens rows of RGB_16 pixels to RGBA_16 with an alpha of 65535; rows
// advance by the given row bytes. The plain entry takes the __sse member
// when the processor has a vector unit.
void fe_fragment_convert_RGB_16_to_RGBA_16(void *destination, size_t destination_rowbytes,
                                           const void *source, size_t source_rowbytes,
                                           size_t width, size_t height);
void fe_fragment_convert_RGB_16_to_RGBA_16__scalar(void *destination,
                                                   size_t destination_rowbytes,
                                                   const void *source, size_t source_rowbytes,
                                                   size_t width, size_t height);
void fe_fragment_convert_RGB_16_to_RGBA_16__sse(void *destination, size_t destination_rowbytes,
                                                const void *source, size_t source_rowbytes,
                                                size_t width, size_t height);

#endif
