#include "image/compiler/passes/scale_bias.h"

#include "image/compiler/passes/pass_support.h"

void sl_program_scale_bias(sl_program_struct *program, uint32_t units, uint32_t output_flags, float scale,
                           float bias) {
  if (!units && !output_flags) return;
  sl_insn_vector v = sl_pass_load(program);
  for (size_t i = 0; i < v.size(); i++) {
    sl_insn_struct *insn = v[i];
    if (insn->dest && sl_pass_reads_texunit(insn, units)) {
      sl_value_struct *t = sl_pass_new_reg(program);
      uint32_t mad = sl_insn_saturated_p(insn) ? SL_OP_MAD_SAT : SL_OP_MAD;
      insn->opcode = sl_opcode_unsaturated(insn->opcode);
      sl_insn_struct *map =
          sl_pass_insn(mad, insn->dest, sl_value_ref(t), sl_value_new_float(scale), sl_value_new_float(bias));
      insn->dest = t;
      if (map) v.insert(v.begin() + static_cast<std::ptrdiff_t>(i + 1), map);
      continue;
    }
    if ((output_flags & 1u) && sl_pass_writes_color_p(insn->dest)) {
      sl_value_struct *t = sl_pass_new_reg(program);
      sl_insn_struct *inverse = sl_pass_insn(SL_OP_MAD, insn->dest, sl_value_ref(t), sl_value_new_float(1.0f / scale),
                                             sl_value_new_float(-bias / scale));
      insn->dest = t;
      if (inverse) v.insert(v.begin() + static_cast<std::ptrdiff_t>(i + 1), inverse);
      i++;  // past the inverse map
    }
  }
  sl_pass_store(program, v);
}
