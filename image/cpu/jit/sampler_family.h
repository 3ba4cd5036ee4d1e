#ifndef HELVIN_IMAGE_CPU_JIT_SAMPLER_FAMILY_H
#define HELVIN_IMAGE_CPU_JIT_SAMPLER_FAMILY_H

// The specialised sampler routines of generated code, looked up by name
// ("sample_rect_nearest_black_ARGB_8", "sample_3d_linear_clamp_RGBA_8",
// "sample_any", ...); null for a name the family does not have.

#include "image/cpu/jit/sampler_state.h"

fe_jit_sampler_fn fe_jit_find_sampler(const char *name);

#endif
