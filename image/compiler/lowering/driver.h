// The compilation driver: turns one parsed `kernel` function into a kernel
// record whose program is a straight-line list of intermediate-code
// instructions.
#pragma once

#include <cstdint>

#include "image/compiler/kernel_param.h"
#include "image/compiler/lowering/context.h"
#include "image/compiler/ir/program.h"

// A new kernel record for the caller, or none: when the declaration is not
// a named `kernel` function, when an attribute is unknown, or when any error
// was reported on the parser by the end of generation.
sl_kernel_struct *gsl_basic_compile_kernel(gsl_parser_struct *parser, gsl_decl_struct *decl, uint32_t target,
                                           uint32_t version);

// True when the program may use an instruction of the family (and is then
// committed to it); false when another family is already committed.
bool gsl_bc_require_target(gsl_bc_struct *bc, uint32_t mask, uint32_t family);

// Reserves the components of one local parameter, fills the record and
// returns the swizzle of the local that starts at its first component.
sl_value_struct *gsl_bc_allocate_local(gsl_bc_struct *bc, uint8_t type, sl_kernel_param_struct *record);
void gsl_bc_mark_local(gsl_bc_struct *bc, uint32_t first, uint32_t count);
// A whole new local (marked), for sampler transforms and extents.
uint32_t gsl_bc_take_locals(gsl_bc_struct *bc, uint32_t count);
