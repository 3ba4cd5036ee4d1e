#ifndef HELVIN_IMAGE_CPU_PIXEL_IO_AVX2_H
#define HELVIN_IMAGE_CPU_PIXEL_IO_AVX2_H

// The AVX2 forms of the vector loops of the 8-bit four-channel pixel
// readers and writers (pixel_read_sse.cpp, pixel_write_sse.cpp), eight
// pixels at a time with the generic loops' arithmetic, so that both give
// the same bytes and colours. Only for processors that have AVX2
// (fe_cpu_has_avx2).

#include <cstdint>

// The byte orders: byte i of a pixel holds colour component order[i].
enum class fe_pixel_order_8x4 { RGBA, BGRA, ARGB };

// Writes count colours (a multiple of 8) to 4 count bytes at pixels, under
// the caller's control word: each component clamped (NaN to the upper
// bound), scaled by 255, offset by 0.5 and truncated.
void fe_pixel_write_8x4_avx2(fe_pixel_order_8x4 order, uint8_t *pixels, const float *colours, uint32_t count);

// Composites count colours (a multiple of 8) source-over onto the pixels,
// under the caller's control word: each pixel read as the reader below
// reads it, c = s + d (1 - s.alpha), written as the writer above writes it.
void fe_pixel_over_8x4_avx2(fe_pixel_order_8x4 order, uint8_t *pixels, const float *colours, uint32_t count);
// The same with the colours given as count texels of the same byte order,
// each read as the reader below reads it.
void fe_pixel_over_texels_8x4_avx2(fe_pixel_order_8x4 order, uint8_t *pixels, const uint8_t *texels, uint32_t count);
// Reads count pixels (a multiple of 8) as colours: each byte converted and
// multiplied by the single-precision 1/255.
void fe_pixel_read_8x4_avx2(fe_pixel_order_8x4 order, float *colours, const uint8_t *pixels, uint32_t count);

#endif
