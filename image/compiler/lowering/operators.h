// Operator and constructor lowering: unary and binary operators (folded on
// constants, a few instructions otherwise), assignment, vector indexing,
// increments and decrements, and the vector and scalar constructors.
#pragma once

#include <cstdint>

#include "image/compiler/lowering/context.h"

sl_value_struct *gsl_bc_unary(gsl_bc_struct *bc, gsl_expr_struct *expr, uint32_t flags,
                              gsl_bc_lvalue_struct *target);
sl_value_struct *gsl_bc_binary(gsl_bc_struct *bc, gsl_expr_struct *expr, uint32_t flags,
                               gsl_bc_lvalue_struct *target);
sl_value_struct *gsl_bc_constructor(gsl_bc_struct *bc, gsl_expr_struct *expr);
