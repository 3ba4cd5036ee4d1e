#ifndef HELVIN_IMAGE_CPU_SPAN_BILINEAR_H
#define HELVIN_IMAGE_CPU_SPAN_BILINEAR_H

// The span fetch's bilinear loop over RGBA_8 texels along a slanted line,
// every footprint inside the texture: sample k lies at (x0 + k dx,
// y0 + k dy) in 32.32 fixed point, its lower neighbours and weights cut
// from those numbers (span_texture.cpp), and it is written as four floats
// to out + 4 k. Both forms give the same bits: each texel byte converted
// and multiplied by 1/255, then lerp(lerp(a, d, fy), lerp(b, e, fy), fx)
// with lerp(a, b, w) = a + (b - a) w, in the caller's rounding mode.

#include <cstdint>

// The generic form (SSE2).
void fe_span_bilinear_RGBA_8(const uint8_t *data, int64_t rowbytes, int64_t x0, int64_t y0, int64_t dx, int64_t dy,
                             uint32_t n, float *out);
// The same with AVX2 (two texels of a row in one register); only for
// processors that have it (fe_cpu_has_avx2).
void fe_span_bilinear_RGBA_8_avx2(const uint8_t *data, int64_t rowbytes, int64_t x0, int64_t y0, int64_t dx,
                                  int64_t dy, uint32_t n, float *out);

#endif
