#ifndef HELVIN_IMAGE_CPU_JIT_SAMPLER_SETUP_H
#define HELVIN_IMAGE_CPU_JIT_SAMPLER_SETUP_H

// Choosing a texture unit's sampler routine and filling its sampler state.

#include <cstdint>

#include "image/cpu/jit/sampler_state.h"

struct fe_fragment_texture_unit;

// The name of the routine for a unit with these codes (wrap 1 black,
// 2 clamp; filter 2 linear, 3 nearest; target 1 rectangle, 4 3D; the
// format's low six bits): "sample_rect_<filter>_<wrap>_<F>" for a rectangle
// with nearest or linear filter and black or clamp wrap,
// "sample_3d_linear_clamp_<F>" for linear clamped 3D textures of RGBA_F,
// ARGB_8 and RGBA_8, and "sample_any" for everything else. BGRX_8 reads as
// BGRA_8, XRGB_8 as ARGB_8, RGBA_14v0 and RGBA_14 as RGBA_16.
const char *fe_jit_sampler_name(uint32_t wrap, uint32_t filter, uint32_t format, uint32_t target);

// Fills the sampler state of a unit's texture record (null: the unbound
// unit) and picks its routine by fe_jit_sampler_name. A texture the
// specialised routines cannot address safely (no texels, sizes beyond its
// bitmap, a texel size other than its format's, offsets beyond 32 bits)
// gets sample_any, which goes through the interpreter's checked fetch.
void fe_jit_fill_sampler_state(fe_jit_sampler_state *state, const fe_fragment_texture_unit *unit);

#endif
