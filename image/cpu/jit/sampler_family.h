#ifndef HELVIN_IMAGE_CPU_JIT_SAMPLER_FAMILY_H
#define HELVIN_IMAGE_CPU_JIT_SAMPLER_FAMILY_H

// Finding the sampler routines of generated four-pixel code by name.

#include "image/cpu/jit/sampler_state.h"

// The routine of that name ("sample_rect_linear_black_BGRA_8",
// "sample_3d_linear_clamp_RGBA_8", "sample_any", ...), or null for a name
// without one. On processors with AVX2 the bilinear rectangle routines of
// the 8-bit four-channel formats are their AVX2 forms (samplers.h).
fe_jit_sampler_fn fe_jit_find_sampler(const char *name);
// The eight-pixel form of a routine (a bilinear rectangle routine's AVX2
// form, on a processor with AVX2), or null.
fe_jit_sampler8_fn fe_jit_eight_pixel_form(fe_jit_sampler_fn routine);

#endif
