// Expression lowering: the value of every expression node, variables as
// bindings from declarations to values, assignment, conditional
// expressions, component selection, and in-place expansion of calls of
// functions written in the kernel language.
#pragma once

#include <cstdint>

#include "image/compiler/lowering/context.h"

// The expression's value (never none; 0.0 after an error) or, with a target,
// the left side of an assignment: fills the target and returns a value the
// caller only releases.
sl_value_struct *gsl_bc_expr(gsl_bc_struct *bc, gsl_expr_struct *expr, uint32_t flags,
                             gsl_bc_lvalue_struct *target);
sl_value_struct *gsl_bc_expr_ident(gsl_bc_struct *bc, gsl_expr_struct *expr, gsl_decl_struct *decl,
                                   uint32_t flags, gsl_bc_lvalue_struct *target);

void gsl_bc_bind(gsl_bc_struct *bc, gsl_decl_struct *decl, sl_value_struct *value);
// Removes bindings from the head down to stop (none: all of them).
void gsl_bc_unbind(gsl_bc_struct *bc, gsl_bc_binding_struct *stop);
void gsl_bc_lvalue_set(gsl_bc_struct *bc, gsl_bc_lvalue_struct *target, sl_value_struct *value);

// The declaration holding a function's body (the end of its definition links).
gsl_decl_struct *gsl_bc_definition(gsl_decl_struct *decl);
// Reports, once each and before anything is lowered, every function that the
// body calls (directly or through other functions) but that has no body.
void gsl_bc_report_undefined_calls(gsl_bc_struct *bc, gsl_decl_struct *function);
