/*
 * Looks at adjacent pairs of instructions and turns premultiply and unpremultiply operations that
 * are not wanted into plain moves. The edits go through the instruction pointers and change
 * neither the number nor the order of instructions, so the list is not stored again.
 */
#include "image/compiler/passes/eliminate_premultiply.h"

#include "image/compiler/passes/pass_support.h"

void sl_program_eliminate_premultiply_insns(sl_program_struct *program, uint32_t units, uint32_t output_flags) {
  if (!units && !output_flags) return;
  sl_insn_vector v = sl_pass_load(program);
  for (size_t i = 0; i < v.size(); i++) {
    sl_insn_struct *insn = v[i], *next = i + 1 < v.size() ? v[i + 1] : nullptr;
    if (next && next->opcode == SL_OP_DIVA && insn->dest && sl_pass_reads_texunit(insn, units) &&
        next->src[0] && sl_value_compare(next->src[0], insn->dest) == 0)
      next->opcode = SL_OP_MOV;
    if (!(output_flags & 1u) || insn->opcode != SL_OP_MULA) continue;
    if (sl_pass_writes_color_p(insn->dest)) {
      insn->opcode = SL_OP_MOV;
    } else if (next && next->opcode == SL_OP_MOV && sl_pass_writes_color_p(next->dest) && insn->dest &&
               next->src[0] && sl_value_compare(next->src[0], insn->dest) == 0) {
      // The MULA itself stays, since other instructions may read its result; only this move
      // bypasses it, with its own reference to the source.
      sl_pass_set(&next->src[0], sl_value_ref(insn->src[0]));
    }
  }
}
