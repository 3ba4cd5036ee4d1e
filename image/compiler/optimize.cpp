/*
 * Runs the clean-up passes over a program, and compiles a kernel into the set of programs for one
 * target. Compilation works on a copy: it is split into constant, vertex and fragment parts, the
 * fragment is rewritten as the key asks, and then each part is optimised and given registers. For
 * the OpenCL processor device the fragment is finally turned into the four-pixel form. A failed
 * compilation leaves the variant without programs.
 */
#include "image/compiler/optimize.h"

#include <bit>
#include <cstdlib>

#include "image/compiler/opencl/cl_transpose.h"
#include "image/compiler/passes/coalesce_registers.h"
#include "image/compiler/passes/cse.h"
#include "image/compiler/passes/dead_code_elim.h"
#include "image/compiler/passes/eliminate_premultiply.h"
#include "image/compiler/passes/emulate_linear.h"
#include "image/compiler/passes/group_texrefs.h"
#include "image/compiler/passes/hoist.h"
#include "image/compiler/passes/output_bits.h"
#include "image/compiler/passes/pair_texunits.h"
#include "image/compiler/passes/peephole.h"
#include "image/compiler/passes/reg_alloc.h"
#include "image/compiler/passes/reg_unalloc.h"
#include "image/compiler/passes/reorder.h"
#include "image/compiler/passes/scalar_elim.h"
#include "image/compiler/ir/program_limits.h"
#include "image/compiler/passes/scale_bias.h"
#include "image/compiler/passes/set_opaque.h"

void sl_program_optimize(sl_program_struct *program) {
  if (!program) return;
  if (program->options & SL_OPTION_SCALAR_ELIM_FIRST) sl_program_scalar_elim(program);
  sl_cse_optimize(program);
  sl_program_dead_code_elim(program);
  if (program->version != 0) sl_coalesce_registers(program);
  sl_peephole_optimize(program);
  // Coalescing and peephole rewrites can expose new repeated or dead instructions, which a second
  // round picks up.
  if (program->options & SL_OPTION_REPEAT) {
    sl_cse_optimize(program);
    sl_program_dead_code_elim(program);
    sl_coalesce_registers(program);
    sl_peephole_optimize(program);
  }
}

void sl_kernel_optimize(sl_kernel_struct *kernel) {
  if (kernel && kernel->program) sl_program_optimize(kernel->program);
}

namespace {

// The low 20 bits of the key's target are the target code; the 12 bits above carry the limit on
// locals. 0x00810401 splits into target 0x10401 and 8 locals.
constexpr uint32_t target_code_mask = 0xFFFFF;
constexpr int unit_offset_of_low_bytes = 8;
constexpr int bits_per_byte = 8;

// An environment switch read once: on unless set to 0.
bool switch_on(const char *name) {
  const char *value = getenv(name);
  // An unset variable means on. Text without a leading number converts to 0, so "no" switches off,
  // but so does "yes".
  return !value || atoi(value) != 0;
}

bool cl_hoisting() {
  // The static keeps the first answer for the life of the process; later changes to the
  // environment have no effect.
  static const bool on = switch_on("FE_ENABLE_CL_HOISTING");
  return on;
}

bool cl_group_read() {
  static const bool on = switch_on("FE_ENABLE_CL_GROUP_READ");
  return on;
}

}  // namespace

void sl_variant_free(sl_variant *variant) {
  if (!variant) return;
  // Taken by reference so that each slot is emptied as its program is freed; the variant can then
  // be freed again or refilled.
  for (sl_program_struct *&p : variant->programs) {
    sl_program_free(p);
    p = nullptr;
  }
  variant->locals = 0;
}

bool sl_kernel_compile_variant(sl_kernel_struct *kernel, const sl_variant_key *key, sl_variant *variant) {
  *variant = sl_variant{};
  if (!kernel || !kernel->program) return false;
  // No back end may see an index outside its table.
  if (!sl_program_check_indices(kernel->program, nullptr)) return false;
  sl_program_struct *program = sl_program_copy(kernel->program);
  if (!program) return false;
  // The stage bits stay those of the program; the rest of the target comes from the key.
  program->target = (key->target & target_code_mask & ~SL_STAGE_MASK) | (program->target & SL_STAGE_MASK);
  program->version = key->version;

  bool claim = (kernel->attributes & SL_KERNEL_ALWAYS_HOIST) || !(key->flags & SL_OPTION_HOIST_NO_NEW_TEXCOORDS);
  sl_program_struct *split[3];
  bool texture_class = false;
  int max_locals = static_cast<int>(key->target >> 20);
  // On success the parts replace the copy, which is freed; otherwise the copy itself serves whole
  // as the fragment program.
  if (sl_program_hoist(program, split, key->max_texcoords, max_locals, &variant->locals, &texture_class, claim)) {
    sl_program_free(program);
    variant->programs[SL_VARIANT_CONSTANT] = split[SL_HOIST_CONSTANT];
    variant->programs[SL_VARIANT_VERTEX] = split[SL_HOIST_VERTEX];
    variant->programs[SL_VARIANT_FRAGMENT] = split[SL_HOIST_FRAGMENT];
  } else {
    variant->programs[SL_VARIANT_FRAGMENT] = program;
  }
  // Set on the kernel itself, so it remains for later variants.
  if (texture_class) kernel->attributes |= SL_KERNEL_LINEAR;

  if (sl_program_struct *fp = variant->programs[SL_VARIANT_FRAGMENT]) {
    // Must come before the optimiser runs, since it reads its own switches from these options.
    fp->options |= key->flags;
    uint32_t premultiply_flags = key->output_flags & 0xF;
    sl_program_eliminate_premultiply_insns(fp, key->unpremultiplied_units, premultiply_flags);
    sl_program_set_opaque(fp, key->opaque_units);
    // The low four bits of scale_bias_outputs go with the first set of units and the bits above
    // with the second: 0x21 passes 1 here and 2 below.
    sl_program_scale_bias(fp, key->scale_bias_a_units, key->scale_bias_outputs & 0xF, 4.0f, -1.0f);
    sl_program_scale_bias(fp, key->scale_bias_b_units, key->scale_bias_outputs >> 4, 4.0f,
                          std::bit_cast<float>(SL_SCALE_BIAS_B_BITS));
    if ((fp->target & (SL_STAGE_FRAGMENT | SL_FAMILY_ARB)) == (SL_STAGE_FRAGMENT | SL_FAMILY_ARB)) {
      sl_program_reg_unalloc(fp);
      sl_program_group_texrefs(fp);
    }
    sl_program_emulate_linear(fp, key->linear_units);
    if (fp->target & SL_FAMILY_SOFTWARE) sl_program_reorder(fp);
    sl_program_pair_texunits(fp, key->paired_units, unit_offset_of_low_bytes, bits_per_byte);
    if (key->output_flags & SL_VARIANT_SPLIT_OUTPUT) {
      // Copied before the next call cuts the fragment down to its high bits, so that both halves
      // start from the same program.
      variant->programs[SL_VARIANT_FRAGMENT_LOW] = sl_program_copy(fp);
      sl_program_output_high_bits(fp, bits_per_byte);
      if (variant->programs[SL_VARIANT_FRAGMENT_LOW])
        sl_program_output_low_bits(variant->programs[SL_VARIANT_FRAGMENT_LOW], bits_per_byte);
    }
  }

  for (sl_program_struct *p : variant->programs) {
    if (!p) continue;
    sl_program_optimize(p);
    sl_program_reg_alloc(p);
  }

  sl_program_struct *fp = variant->programs[SL_VARIANT_FRAGMENT];
  if (fp && (fp->target & SL_FAMILY_MASK) == SL_FAMILY_OPENCL_CPU) {
    if (cl_hoisting() && variant->programs[SL_VARIANT_VERTEX]) {
      // Set before the rewrite into the four-pixel form; the kernel writer later refuses a
      // row-loop program whose option disagrees with the presence of a vertex part.
      fp->options |= SL_OPTION_CL_VERTEX_PART;
      if (cl_group_read()) fp->options |= SL_OPTION_CL_GROUP_READ;
    }
    // The processor device runs the four-pixel form. A program the form
    // cannot express fails the variant rather than losing instructions.
    sl_program_struct *four = sl_cl_transpose_program(fp);
    sl_program_free(fp);
    // Stored even when null, so that the clean-up below does not free the old fragment a second
    // time.
    variant->programs[SL_VARIANT_FRAGMENT] = four;
    if (!four) {
      sl_variant_free(variant);
      return false;
    }
  }
  return true;
}
