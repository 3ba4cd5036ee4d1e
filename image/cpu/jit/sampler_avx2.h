#ifndef HELVIN_IMAGE_CPU_JIT_SAMPLER_AVX2_H
#define HELVIN_IMAGE_CPU_JIT_SAMPLER_AVX2_H

// The AVX2 part of the bilinear rectangle routines of 8-bit four-channel
// textures: four pixels whose footprints lie inside the texture, each from
// the texel at data + offset[n] and its right neighbour, and the same two
// one row (rowbytes) down, converted as the texel readers do and summed
// c00 w00 + c10 w10 + c01 w01 + c11 w11 in that order, the same bits as the
// routines' generic form. Only for processors that have AVX2
// (fe_cpu_has_avx2).

#include <cstdint>

#include "image/cpu/jit/sampler_state.h"
#include "image/cpu/pixel_io_avx2.h"

// The weights of the four corners, lane n for pixel n: w00, w10, w01, w11.
struct alignas(16) fe_jit_corner_weights {
  float w[4][4];
};

void fe_jit_linear_inside_8x4_avx2(fe_pixel_order_8x4 order, const uint8_t *data, int64_t rowbytes,
                                   const int32_t offsets[4], const fe_jit_corner_weights &weights, float *out0,
                                   float *out1, float *out2, float *out3);

// The chunk sampler's loop (chunk_sampler.h) for the groups of a unit whose
// eight-pixel routine is a bilinear rectangle routine of these formats, or
// null for any other routine: groups groups of eight from out on, each
// sampled to the bits that routine gives it.
using fe_jit_linear_chunk_fn = void (*)(const fe_jit_sampler_state *state, float *out, int32_t groups);
fe_jit_linear_chunk_fn fe_jit_linear_chunk_form_avx2(fe_jit_sampler8_fn routine);

#endif
