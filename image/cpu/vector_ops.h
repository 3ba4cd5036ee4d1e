#ifndef HELVIN_IMAGE_CPU_VECTOR_OPS_H
#define HELVIN_IMAGE_CPU_VECTOR_OPS_H

#include <cstdint>

// Operations over arrays of four-component f32 values (x, y, z, w), 16
// bytes each.

// Component c of each destination value takes the source's component c
// where bit c of the mask is set and keeps its own elsewhere.
void fe_fragment_mask_n__scalar(float *destination, const float *source, uint32_t count,
                                uint32_t mask);
void fe_fragment_mask_n__sse(float *destination, const float *source, uint32_t count,
                             uint32_t mask);

// Every destination value gets the source value's component lane (0 to 3,
// taken modulo 4) in all four components.
void fe_fragment_splat_n__sse(float *destination, const float *source, uint32_t count,
                              uint32_t lane);

// The selectors are four bytes, the lowest for x. For each component the
// byte without bit 3 picks the source component (0 to 3), 0.0 (4) or 1.0
// (5); any larger value picks 0.0. Bit 3 negates the result.
void fe_fragment_swizzle_n__sse(float *destination, const float *source, uint32_t count,
                                uint32_t selectors);

// For count values of four f32, writes x, y and z truncated from
// value * 65536 * scale (16.16 fixed point; scale holds three f32) as 32-bit
// integers, and 0 as the fourth word. The accumulator receives, per axis,
// the bitwise OR over all values of (integer + bias), so that one test
// checks every coordinate against a range; 0 for a count of 0. Runs with
// rounding toward minus infinity, flush-to-zero and denormals-are-zero.
void fe_fragment_convert_coordinates__sse(int32_t *out, const float *coordinates,
                                          const float scale[3], uint32_t count,
                                          const int32_t bias[3], int32_t accumulator[3]);

#endif
