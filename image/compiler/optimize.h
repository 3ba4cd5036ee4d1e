// The optimisation pipeline: the machine-independent passes in their fixed
// order, and the per-target sequence that turns a kernel's program into
// the programs of one compiled variant.
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

// Optimises in place: scalar elimination first when option bit 5 asks for
// it; common subexpressions with copy propagation and constant folding;
// dead-code elimination; register coalescing (only for programs of a
// version other than 0); the peephole optimiser with its target lowering.
// With option bit 4 the passes from common subexpressions on run once more,
// coalescing then regardless of the version.
void sl_program_optimize(sl_program_struct *program);
// sl_program_optimize on the kernel's program, when it has one.
void sl_kernel_optimize(sl_kernel_struct *kernel);

// The fields of a kernel-target record that drive the passes (36 bytes).
struct sl_variant_key {
  uint32_t target;                 // bits 0-19 target code; bits 20-31 locals that hoisting may use
  uint8_t version;                 // copied into every program of the variant
  uint8_t max_texcoords;           // texture coordinates that hoisting may use
  uint8_t scale_bias_outputs;      // low 4 bits: output flags of scale-bias set A; high 4 bits: set B
  uint8_t output_flags;            // low 4 bits: premultiply elimination; bit 4: split the colour output
  uint32_t scale_bias_a_units;     // texture units of scale-bias set A
  uint32_t scale_bias_b_units;     // texture units of scale-bias set B
  uint32_t linear_units;           // units whose linear filtering is emulated
  uint32_t unpremultiplied_units;  // units whose unpremultiply is dropped
  uint32_t opaque_units;           // units without alpha
  uint32_t paired_units;           // units paired with a low-byte twin
  uint32_t flags;                  // program option bits
};

static_assert(sizeof(sl_variant_key) == 36, "kernel-target records are 36 bytes");

constexpr uint32_t SL_VARIANT_SPLIT_OUTPUT = 0x10;
// The bias of scale-bias set B: the single-precision float -1.004002.
constexpr uint32_t SL_SCALE_BIAS_B_BITS = 0xBF808323u;

enum sl_variant_slot : int {
  SL_VARIANT_VERTEX = 0,
  SL_VARIANT_FRAGMENT = 1,
  SL_VARIANT_FRAGMENT_LOW = 2,
  SL_VARIANT_CONSTANT = 3,
};

// The programs of a compiled variant (owned) and the number of locals it
// uses.
struct sl_variant {
  sl_program_struct *programs[4];
  int locals;
};

// Compiles a copy of the kernel's program for the key into variant (empty
// slots are none). A hoisting result of the texture class gives the kernel
// the linear attribute. For the OpenCL processor family the fragment slot
// holds the four-pixel form. False, with an empty variant, when the kernel
// has no program or its fragment program has no four-pixel form.
bool sl_kernel_compile_variant(sl_kernel_struct *kernel, const sl_variant_key *key, sl_variant *variant);
// Frees the variant's programs and empties it.
void sl_variant_free(sl_variant *variant);
