// Compile-time values of built-in functions on constant arguments.
#pragma once

#include <cstdint>

#include "image/compiler/ir/value.h"

// The folded value (a new reference) of the function number on the four
// components of each constant argument, or none when the function is not
// folded.
sl_value_struct *gsl_bc_fold_builtin(uint32_t function, int argc, const float (*args)[4], const int *counts);
