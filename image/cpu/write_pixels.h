#ifndef HELVIN_IMAGE_CPU_WRITE_PIXELS_H
#define HELVIN_IMAGE_CPU_WRITE_PIXELS_H

#include <cstdint>

struct fe_bitmap_struct;

// Writes count colours (four floats each) into the bitmap from column x of
// row y, by the writer of the bitmap's format code (the low six bits of its
// format field): INTENSITY_8, INTENSITY_16, INTENSITY_F, RGB_8, BGRA_8,
// ARGB_8, RGBA_8, RGB_16, RGBA_16 (also for RGBA_14v0 and RGBA_14) and RGB_F
// clamp and convert; RGBA_F copies the colours unchanged. Other formats write
// nothing, and so do the pixels that lie outside the bitmap. mode is passed
// on to the writer, which does not read it.
void fe_fragment_write_pixels(uint32_t mode, fe_bitmap_struct *bitmap, uint32_t count, int32_t x,
                              int32_t y, const float *pixels);
// The same run composited source-over (premultiplied) onto the pixels that
// the bitmap holds: each pixel is read in its format, c = s + d (1 - s.alpha),
// and written back as above. Formats without a reader write nothing.
void fe_fragment_write_pixels_over(uint32_t mode, fe_bitmap_struct *bitmap, uint32_t count, int32_t x, int32_t y,
                                   const float *pixels);
// The same run with its colours given as count texels of the bitmap's own
// 8-bit four-channel format (BGRA_8, RGBA_8 or ARGB_8), each taken as that
// format's reader reads it: the same bytes as reading them into colours and
// compositing those. False, nothing written, for other formats, texels of
// another format, or a processor without AVX2.
bool fe_fragment_write_texels_over(uint32_t mode, fe_bitmap_struct *bitmap, uint32_t texel_format, uint32_t count,
                                   int32_t x, int32_t y, const uint8_t *texels);

#endif
