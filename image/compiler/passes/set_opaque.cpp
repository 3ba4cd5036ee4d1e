/*
 * Gives opaque textures an alpha of 1 by placing a MOV behind each matching read.
 */
#include "image/compiler/passes/set_opaque.h"

#include "image/compiler/passes/pass_support.h"

void sl_program_set_opaque(sl_program_struct *program, uint32_t units) {
  if (!units) return;
  sl_insn_vector v = sl_pass_load(program);
  for (size_t i = 0; i < v.size(); i++) {
    sl_insn_struct *insn = v[i];
    if (!insn->dest || !sl_pass_reads_texunit(insn, units)) continue;
    sl_value_struct *w = sl_pass_masked(insn->dest, 8);
    if (!w) continue;
    // The increment puts the MOV behind the read and makes the loop step over it.
    if (sl_insn_struct *one = sl_pass_insn(SL_OP_MOV, w, sl_value_new_float(1.0f)))
      v.insert(v.begin() + static_cast<std::ptrdiff_t>(++i), one);
  }
  sl_pass_store(program, v);
}
