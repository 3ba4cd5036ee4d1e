// Writer of OpenCL C kernels: a kernel program becomes the source text of one
// kernel named "program", in one of two shapes. The per-pixel shape runs one
// work item per destination pixel; the row-loop shape (programs in the
// four-pixel form) runs one work item per destination row, four pixels per
// float4, and writes the row through stream calls. A hoisted vertex part, if
// given, is evaluated at both ends of each row and interpolated between.
//
// The kernels call a few functions beyond the OpenCL C library; the prelude
// of cl_prelude.h defines them and goes in front of the text when the
// program is built.
#pragma once

#include <cstdint>

#include "image/compiler/opencl/cl_index_summary.h"
#include "image/compiler/ir/program.h"

struct x_stream_struct;

// The kernel text (a heap block the caller frees with free()), or none. None
// when the program's names are already allocated, when it does not fit the
// limits (the ten-entry limits array; may be none), or when it cannot be
// written as OpenCL C: an instruction without a statement, a per-pixel
// program with a vertex part, a row-loop program whose vertex part does not
// match its options, an integer constant, or more texture units or
// work-group reads than the index summary holds. vertex_program may be none;
// notice is the kernel's rights notice (may be none). The programs are only
// read.
char *sl_program_assemble_cl(const sl_program_struct *vertex_program, const sl_program_struct *program,
                             const int32_t *limits, const char *notice);

// The number of float4 local parameters (l0, l1, ...) that the signature of
// a kernel text written above declares. A kernel declares at least one, and
// may declare more than its programs read: whoever launches it sets every
// one before the texture parameters that follow.
int32_t sl_cl_kernel_local_count(const char *text);

// Writes the kernel of a named program; returns 1 when written, 0 when
// refused (nothing has been written then).
int sl_program_assemble_cl_1(x_stream_struct *stream, const sl_program_struct *vertex_program,
                             const sl_program_struct *program, const sl_program_values *bindings,
                             const char *notice);
