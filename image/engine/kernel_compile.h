#ifndef HELVIN_IMAGE_ENGINE_KERNEL_COMPILE_H
#define HELVIN_IMAGE_ENGINE_KERNEL_COMPILE_H

#include <cstddef>
#include <cstdint>

#include "image/engine/kernel.h"
#include "image/engine/kernel_target.h"

// Compiled variants of a kernel: the programs made from the kernel's parsed
// program for one kernel-target key, made once per key and kept in the
// kernel until it is finalised.

struct sl_program_struct;

enum fe_kernel_stage : int {
  FE_KERNEL_STAGE_VERTEX = 0,
  FE_KERNEL_STAGE_FRAGMENT = 1,
  FE_KERNEL_STAGE_FRAGMENT_LO = 2,
  FE_KERNEL_STAGE_PRIMITIVE = 3,  // run once per quad on the processor
};
constexpr int FE_KERNEL_STAGE_COUNT = 4;

struct fe_kernel_stage_struct {
  sl_program_struct *program;
  char *text;  // the back end's text of the program, or null
  size_t text_length;
  uintptr_t backend;  // one word for the back end, set once under the kernel's mutex
  void (*backend_free)(uintptr_t backend);  // frees a non-zero backend word with the variant
};

struct fe_kernel_variant_struct {
  fe_kernel_variant_struct *next;  // older variants; never unlinked
  fe_kernel_target key;
  fe_kernel_stage_struct stages[FE_KERNEL_STAGE_COUNT];
  int32_t n_locals;  // four-float locals the programs read
};

// The variant of the kernel for the key, made on first request; shared, not
// to be freed. Null for a kernel without a program.
fe_kernel_variant_struct *fe_kernel_compile(fe_kernel_struct *kernel, const fe_kernel_target *key);
// The program of one stage of the variant, parsing stored assembly text on
// first use; null when the stage has none.
sl_program_struct *fe_kernel_get_program(fe_kernel_struct *kernel, const fe_kernel_target *key, int stage);
// Compiles the kernel for the key and tells whether the stage has a program
// or a program text.
bool fe_kernel_has_program(fe_kernel_struct *kernel, const fe_kernel_target *key, int stage);
int32_t fe_kernel_get_n_locals(fe_kernel_struct *kernel, const fe_kernel_target *key);
// Frees every variant of the kernel (its finalisation).
void fe_kernel_free_variants(fe_kernel_struct *kernel);

#endif
