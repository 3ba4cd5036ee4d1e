#ifndef HELVIN_IMAGE_CPU_JIT_SAMPLERS_H
#define HELVIN_IMAGE_CPU_JIT_SAMPLERS_H

// The sampler routines that generated four-pixel code calls for a texture
// lookup, one per filter, wrap mode, target and texel format, the general
// routine sample_any for every other combination, and the pixel writer of
// RGBA_F destinations.
//
// Every routine takes the unit's sampler state, the four output colours
// (16-byte aligned; output n receives pixel n as red, green, blue, alpha)
// and the pixels' coordinates as three vectors, lane n for pixel n. The
// rectangle routines take texel coordinates and do not read z; the 3D ones
// take normalised coordinates. They read the state and the texture only.

#include <cstdint>

#include "image/cpu/jit/sampler_state.h"

// The formats that have routines of their own, as X(F).
#define FE_JIT_SAMPLER_FORMATS(X) \
  X(ARGB_8)                       \
  X(BGRA_8)                       \
  X(RGBA_8)                       \
  X(RGB_8)                        \
  X(RGBA_16)                      \
  X(RGB_16)                       \
  X(RGBA_F)                       \
  X(RGB_F)                        \
  X(INTENSITY_8)                  \
  X(INTENSITY_16)                 \
  X(INTENSITY_F)
// The formats with a 3D linear clamp routine.
#define FE_JIT_SAMPLER_3D_FORMATS(X) \
  X(RGBA_F)                          \
  X(ARGB_8)                          \
  X(RGBA_8)

#define FE_JIT_SAMPLER_ARGS                                                                    \
  const fe_jit_sampler_state *state, float *out0, float *out1, float *out2, float *out3, __m128 x, \
      __m128 y, __m128 z

#define FE_JIT_DECLARE_RECT(F)                                    \
  void sample_rect_nearest_clamp_##F(FE_JIT_SAMPLER_ARGS);        \
  void sample_rect_nearest_black_##F(FE_JIT_SAMPLER_ARGS);        \
  void sample_rect_linear_clamp_##F(FE_JIT_SAMPLER_ARGS);         \
  void sample_rect_linear_black_##F(FE_JIT_SAMPLER_ARGS);
#define FE_JIT_DECLARE_3D(F) void sample_3d_linear_clamp_##F(FE_JIT_SAMPLER_ARGS);

FE_JIT_SAMPLER_FORMATS(FE_JIT_DECLARE_RECT)

// The bilinear rectangle routines of the 8-bit four-channel formats for
// processors with AVX2: the same results, inside footprints blended by
// AVX2 code (sampler_avx2.h).
#define FE_JIT_WIDE_FORMATS(X) \
  X(ARGB_8)                    \
  X(BGRA_8)                    \
  X(RGBA_8)
#define FE_JIT_DECLARE_WIDE(F)                                \
  void sample_rect_linear_clamp_##F##_avx2(FE_JIT_SAMPLER_ARGS); \
  void sample_rect_linear_black_##F##_avx2(FE_JIT_SAMPLER_ARGS);
FE_JIT_WIDE_FORMATS(FE_JIT_DECLARE_WIDE)
#undef FE_JIT_DECLARE_WIDE
// Their eight-pixel forms (fe_jit_sampler8_fn), for the wide form of
// generated code, and those of the same formats' nearest routines.
#define FE_JIT_SAMPLER8_ARGS const fe_jit_sampler_state *state, float *out0, float *out1, float *out2, float *out3
#define FE_JIT_DECLARE_EIGHT(F)                                   \
  void sample8_rect_linear_clamp_##F##_avx2(FE_JIT_SAMPLER8_ARGS);  \
  void sample8_rect_linear_black_##F##_avx2(FE_JIT_SAMPLER8_ARGS);  \
  void sample8_rect_nearest_clamp_##F##_avx2(FE_JIT_SAMPLER8_ARGS); \
  void sample8_rect_nearest_black_##F##_avx2(FE_JIT_SAMPLER8_ARGS);
FE_JIT_WIDE_FORMATS(FE_JIT_DECLARE_EIGHT)
#undef FE_JIT_DECLARE_EIGHT
FE_JIT_SAMPLER_3D_FORMATS(FE_JIT_DECLARE_3D)

#undef FE_JIT_DECLARE_RECT
#undef FE_JIT_DECLARE_3D

// Any filter, wrap mode, target and format: the interpreter's texture fetch
// on the state's texture record at (x, y, z, 1) for each pixel.
void sample_any(FE_JIT_SAMPLER_ARGS);

// Copies count colours of four floats to the destination unchanged; the
// first argument is not read.
void write_pixels_RGBA_F(uint32_t version, void *destination, const float *colours, uint32_t count);

#endif
