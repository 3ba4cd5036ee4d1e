#ifndef HELVIN_IMAGE_CPU_FRAGMENT_COMPILE_H
#define HELVIN_IMAGE_CPU_FRAGMENT_COMPILE_H

// Fragment programs of compiled kernels as CPU programs: the choice between
// generated code and the interpreter, and the CPU program kept in a kernel's
// compiled variant.

#include <cstdint>

#include "image/engine/kernel.h"
#include "image/engine/kernel_target.h"

struct sl_program_struct;

// The global fragment-execution flags; bit 0 turns code generation off.
constexpr uint32_t FE_FRAGMENT_NO_CODE_GENERATION = 1;
uint32_t fe_fragment_flags();

// Whether generated code may be tried for a program of the version: above 5,
// with the flags' bit 0 clear and JX_NO_JITC unset or 0 (no_jitc is that
// variable's text, or null).
bool fe_fragment_code_generation_allowed(uint32_t version, const char *no_jitc, uint32_t flags);
// The same for a program, with JX_NO_JITC read once per process.
bool fe_fragment_code_generation_allowed_p(const sl_program_struct *program);

// The CPU program of stage 1 (the fragment program) or 2 (its low-byte
// twin) of the kernel's variant for the record, compiled on first request
// and kept in the variant, which frees it; null when the variant cannot be
// compiled, has no program for the stage or the program cannot be run on
// the CPU. Concurrent first requests get one program.
void *fe_kernel_get_sw_fragment_program(fe_kernel_struct *kernel, const fe_kernel_target *record, int stage);

#endif
