#ifndef HELVIN_IMAGE_CPU_SAMPLER_SAMPLER_FAMILY_H
#define HELVIN_IMAGE_CPU_SAMPLER_SAMPLER_FAMILY_H

// The interpreter's texture samplers: one routine per filter, dimension,
// format and wrap mode. Each writes exactly count colours of four floats (red,
// green, blue, alpha) to out, one per sample in order.
//
// fixed holds one 16-byte entry per sample: x, y, z as signed 16.16
// fixed-point texel coordinates. Nearest members take texel (x >> 16,
// y >> 16) under their wrap mode; BLACK gives the border colour to samples
// outside the bitmap, CLAMP clamps each index, PERIODIC takes it modulo the
// size, and the 3D members clamp all three.
//
// Linear members take the float coordinates (four floats per sample) and a
// scale (four floats) that turns them into texels, and do not read the
// fixed-point records: on each axis v = coordinate * scale gives the lower
// neighbour floor(v - 0.5), the next index and the weight (v - 0.5) minus
// that floor, all from the one number (linear_axis.h), so that they agree
// at any coordinate. They run with rounding toward minus infinity,
// flush-to-zero and denormals-are-zero and restore the caller's mode. The
// nearest members leave the mode alone.
//
// A bitmap without texels (no data, or an empty axis) gives every sample the
// border colour.

#include <cstdint>

struct fe_bitmap_struct;

#define FE_SAMPLE_NEAREST(D, F, W)                                                              \
  void sample_nearest_##D##_##F##_##W(const fe_bitmap_struct *bitmap, const int32_t *fixed,     \
                                      const float *border, float *out, int32_t count);
#define FE_SAMPLE_LINEAR(D, F, W)                                                               \
  void sample_linear_##D##_##F##_##W(const fe_bitmap_struct *bitmap, const int32_t *fixed,      \
                                     const float *coordinates, const float *scale,              \
                                     const float *border, float *out, int32_t count);

#define FE_SAMPLE_NEAREST_2D(F) \
  FE_SAMPLE_NEAREST(2D, F, BLACK) FE_SAMPLE_NEAREST(2D, F, CLAMP) FE_SAMPLE_NEAREST(2D, F, PERIODIC)
#define FE_SAMPLE_LINEAR_ALL(F)                                                             \
  FE_SAMPLE_LINEAR(2D, F, BLACK) FE_SAMPLE_LINEAR(2D, F, CLAMP)                             \
  FE_SAMPLE_LINEAR(2D, F, PERIODIC) FE_SAMPLE_LINEAR(3D, F, CLAMP)

FE_SAMPLE_NEAREST_2D(INTENSITY_F)
FE_SAMPLE_NEAREST(3D, INTENSITY_F, CLAMP)
FE_SAMPLE_NEAREST(2D, RGB_8, BLACK)
FE_SAMPLE_NEAREST_2D(BGRA_8)
FE_SAMPLE_NEAREST(3D, BGRA_8, CLAMP)
FE_SAMPLE_NEAREST_2D(ARGB_8)
FE_SAMPLE_NEAREST(3D, ARGB_8, CLAMP)
FE_SAMPLE_NEAREST_2D(RGBA_8)
FE_SAMPLE_NEAREST(3D, RGBA_8, CLAMP)
FE_SAMPLE_NEAREST_2D(RGBA_16)
FE_SAMPLE_NEAREST(3D, RGBA_16, CLAMP)

FE_SAMPLE_LINEAR_ALL(INTENSITY_8)
FE_SAMPLE_LINEAR_ALL(INTENSITY_16)
FE_SAMPLE_LINEAR_ALL(INTENSITY_F)
FE_SAMPLE_LINEAR_ALL(RGB_8)
FE_SAMPLE_LINEAR_ALL(RGB_16)
FE_SAMPLE_LINEAR_ALL(RGB_F)
FE_SAMPLE_LINEAR_ALL(BGRA_8)
FE_SAMPLE_LINEAR_ALL(ARGB_8)
FE_SAMPLE_LINEAR_ALL(RGBA_8)
FE_SAMPLE_LINEAR_ALL(RGBA_16)
FE_SAMPLE_LINEAR_ALL(RGBA_F)

// Samples count pixels of a bitmap: picks the member by the bitmap's format
// code (20 reads as BGRA_8, 21 as ARGB_8, 28 and 29 as RGBA_16), the filter (2
// linear, any other nearest), is3D (the 3D member, which clamps, whatever the
// wrap) and the wrap (1 BLACK, 2 CLAMP, any other PERIODIC); the formats
// without a nearest member are sampled the same way here. A format code
// outside 11 to 34 or without samplers writes nothing.
void fe_fragment_texture_sample(const fe_bitmap_struct *bitmap, uint32_t filter, uint32_t wrap,
                                const int32_t *fixed, const float *coordinates, float *out,
                                int32_t count, const float *scale, const float *border, bool is3D);

#endif
