#ifndef HELVIN_COMPOSITOR_SOFTWARE_BILINEAR_ROW_H
#define HELVIN_COMPOSITOR_SOFTWARE_BILINEAR_ROW_H

// The bilinear filter of 0xAARRGGBB texels along one pair of texel rows
// and along spans that cross rows, eight pixels a step, for processors
// with AVX2. It gives the generic sampler's pixels: the same clamps,
// weights and lane arithmetic.

#include <cstdint>

namespace LV::OGL {

struct SWTexture;

// Samples pixels of a span whose texel row pair (row0, row1, vertical
// weight fy) stays the same and whose column coordinate starts at s and
// steps by ds (16.16), clamped to 0 … max_s. Answers n, having written
// all n pixels to out; 0, having written none, for fewer than 8 pixels
// (cheaper one by one), where the span's coordinates or the clamp limit do
// not fit 32 bits or the processor has no AVX2. Where ahead0 and ahead1
// are given (rows of the same texture that a later span will read), their
// texels at the span's columns are asked for from memory along the way.
unsigned sw_bilinear_row_bgra8_avx2(uint8_t const *row0, uint8_t const *row1, uint32_t fy, int64_t s, int64_t ds,
                                    int64_t max_s, unsigned n, uint32_t *out, uint8_t const *ahead0 = nullptr,
                                    uint8_t const *ahead1 = nullptr);

// Samples the n pixels of an affine span of tx whose coordinates start at
// (s, t) and step by (ds, dt) (16.16), each clamped to the texture, every
// pixel with its own row pair and weights. Answers n, having written all
// of them; 0, having written none, for a single pixel (cheaper alone),
// where the texture is one texel wide, the processor has no AVX2, the
// texels are not addressable as 32-bit words (row bytes not a multiple of
// 4, or more words than 2^31) or the span's coordinates do not fit 32
// bits.
unsigned sw_bilinear_span_bgra8_avx2(SWTexture const *tx, int64_t s, int64_t t, int64_t ds, int64_t dt, unsigned n,
                                     uint32_t *out);

}  // namespace LV::OGL

#endif
