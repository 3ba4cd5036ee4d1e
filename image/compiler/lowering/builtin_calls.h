// Lowering of calls of the built-in functions: folded to constants where
// every argument is constant, else a short instruction sequence; includes the
// sampler functions through which a kernel reads its images.
#pragma once

#include <cstdint>

#include "image/compiler/lowering/context.h"

sl_value_struct *gsl_bc_builtin_call(gsl_bc_struct *bc, gsl_expr_struct *expr, uint32_t flags);

// The attribute of texture coordinate n for the program's stage, or 0.0.
sl_value_struct *gsl_bc_texcoord_value(gsl_bc_struct *bc, int n);
// Emits the sampler transform of a coordinate into dest.
void apply_sampler_matrix(gsl_bc_struct *bc, sl_value_struct *dest, sl_value_struct *texture,
                          sl_value_struct *coord);
// The extent local of a texture unit, reserved on first use.
uint32_t gsl_bc_intern_sampler_extent(gsl_bc_struct *bc, uint32_t unit);
// Records a texture read of the texture value at the coordinate.
void gsl_bc_note_texture_ref(gsl_bc_struct *bc, sl_value_struct *texture, sl_value_struct *coord);
