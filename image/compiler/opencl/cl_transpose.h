// The four-pixel form of a program for the OpenCL processor device: one
// float4 holds one colour channel (or one coordinate) of four neighbouring
// pixels of a row, and every operation becomes one operation per channel on
// four pixels at once. The OpenCL writer prints programs in this form as a
// kernel that walks its row four pixels at a time.
#pragma once

#include "image/compiler/ir/program.h"

// The rewritten program (owned by the caller), or none when the target has
// none of the bits 0x10401, the program is already in the four-pixel form, or
// it holds a KIL, LIT, TXB or TXP, which the form cannot express (reported on
// the standard error stream). The input program is only read.
sl_program_struct *sl_cl_transpose_program(const sl_program_struct *program);
