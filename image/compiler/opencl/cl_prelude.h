// The OpenCL C prelude of the generated kernels: the functions and the type
// beyond the OpenCL C library that the kernels call (streamed row reads and
// writes, transposed four-pixel reads, the gamma power, a three-float type).
// It goes in front of every kernel text when the program is built.
#pragma once

// The prelude text.
const char *sl_cl_prelude();
// The prelude followed by the kernel text: the source to build (a heap block
// the caller frees with free()), or none without memory.
char *sl_cl_program_source(const char *kernel_text);
