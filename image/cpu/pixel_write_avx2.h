#ifndef HELVIN_IMAGE_CPU_PIXEL_WRITE_AVX2_H
#define HELVIN_IMAGE_CPU_PIXEL_WRITE_AVX2_H

// The AVX2 form of the vector loop of the 8-bit four-channel pixel writers
// (pixel_write_sse.cpp): eight colours at a time, each component clamped
// (NaN to the upper bound), scaled by 255, offset by 0.5 and truncated, as
// the generic loop does, so that both write the same bytes. Only for
// processors that have AVX2 (fe_cpu_has_avx2).

#include <cstdint>

// The byte orders of the writers: the colour component that goes to byte i
// of a pixel is component order[i].
enum class fe_pixel_order_8x4 { RGBA, BGRA, ARGB };

// Writes count colours (a multiple of 8) to 4 count bytes at pixels, under
// the caller's control word.
void fe_pixel_write_8x4_avx2(fe_pixel_order_8x4 order, uint8_t *pixels, const float *colours, uint32_t count);

#endif
