#ifndef HELVIN_IMAGE_CPU_JIT_SAMPLER_STATE_H
#define HELVIN_IMAGE_CPU_JIT_SAMPLER_STATE_H

// The per-unit sampler state of generated four-pixel code: filled for each
// texture unit before a render call and read by the sampler routine the
// unit was given. Generated code reaches its fields through fixed
// displacements, so the layout (304 bytes) is part of the code's interface.

#include <cstddef>
#include <cstdint>
#include <xmmintrin.h>

struct fe_fragment_texture_unit;
struct fe_jit_sampler_state;

// One sampler routine: the state, the four output colours (16-byte
// aligned, red, green, blue, alpha as floats; output n receives lane n)
// and the lanes' coordinates as vectors (lane n is pixel n; in xmm0 to
// xmm2 under the system calling convention). The rectangle routines do not
// read z.
using fe_jit_sampler_fn = void (*)(const fe_jit_sampler_state *state, float *out0, float *out1, float *out2,
                                   float *out3, __m128 x, __m128 y, __m128 z);
// The eight-pixel form of a rectangle routine, for the wide form of
// generated code: two groups of four pixels at once, pixel n of group g
// being lane 4 g + n. On entry out0 holds the eight x coordinates and out1
// the eight y coordinates (32 bytes each); on return output n (32 bytes)
// holds pixel n of the first group in its first 16 bytes and pixel n of the
// second group in the next 16, the colours two calls of the four-pixel
// routine give, one per group. Only for processors with AVX2.
using fe_jit_sampler8_fn = void (*)(const fe_jit_sampler_state *state, float *out0, float *out1, float *out2,
                                    float *out3);

struct alignas(16) fe_jit_sampler_state {
  fe_jit_sampler_fn routine;           // 0
  const fe_fragment_texture_unit *texture;  // 8: the unit's texture record
  const uint8_t *data;                  // 16: texel (0, 0[, 0])
  fe_jit_sampler8_fn routine8;          // 24: the eight-pixel form, or null
  float width[4], height[4], depth[4];  // 32, 48, 64
  float width_limit[4], height_limit[4], depth_limit[4];  // 80, 96, 112: size − 1
  float black[4];                       // 128
  float zero[4];                        // 144
  uint64_t rowbytes[2];                 // 160
  uint64_t imagebytes[2];               // 176
  uint32_t bytes_per_texel[4];          // 192
  float half[4], one[4], almost_one[4], epsilon[4];  // 208, 224, 240, 256
  float inv_255[4], inv_65535[4];       // 272, 288
};

static_assert(sizeof(fe_jit_sampler_state) == 304);
static_assert(offsetof(fe_jit_sampler_state, routine8) == 24);
static_assert(offsetof(fe_jit_sampler_state, width) == 32);
static_assert(offsetof(fe_jit_sampler_state, black) == 128);
static_assert(offsetof(fe_jit_sampler_state, rowbytes) == 160);
static_assert(offsetof(fe_jit_sampler_state, bytes_per_texel) == 192);
static_assert(offsetof(fe_jit_sampler_state, half) == 208);
static_assert(offsetof(fe_jit_sampler_state, inv_65535) == 288);

#endif
