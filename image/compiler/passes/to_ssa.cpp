/*
 * Splits masked register writes and whole output writes in two through a temporary, then has the
 * registers renumbered.
 */
#include "image/compiler/passes/to_ssa.h"

#include "image/compiler/passes/pass_support.h"
#include "image/compiler/passes/reg_unalloc.h"

void sl_program_to_ssa(sl_program_struct *program) {
  sl_insn_vector in = sl_pass_load(program), out;
  out.reserve(in.size());
  sl_value_struct *t = nullptr;
  for (sl_insn_struct *insn : in) {
    out.push_back(insn);
    sl_value_struct *dest = insn->dest;
    if (!dest) continue;
    uint32_t kind = sl_value_kind_of(dest);
    bool masked_reg = kind == SL_VALUE_MASK && sl_pass_plain_reg_p(dest->wrap.base);
    bool whole_output = (kind == SL_VALUE_OUTPUT || kind == SL_VALUE_OUTPUT_SLOT) && insn->opcode != SL_OP_MOV;
    if (!masked_reg && !whole_output) continue;
    // All splits share this one temporary, so it is written repeatedly until
    // sl_program_reg_unalloc renumbers; the flag may be set only after that.
    if (!t) t = sl_pass_new_reg(program);
    insn->dest = sl_value_ref(t);
    sl_insn_struct *after;
    if (masked_reg) {
      sl_value_struct *r = dest->wrap.base;
      after = sl_pass_insn(SL_OP_MASK, sl_value_ref(r), sl_value_ref(r), sl_value_ref(t));
      if (after) after->imm[0] = static_cast<uint8_t>(dest->wrap.arg);
      // The wrapper's base and mask have been read by now. In the other branch the MOV takes over
      // dest instead.
      sl_value_unref(dest);
    } else {
      after = sl_pass_insn(SL_OP_MOV, dest, sl_value_ref(t));
    }
    if (after) out.push_back(after);
  }
  sl_value_unref(t);
  sl_pass_store(program, out);
  sl_program_reg_unalloc(program);
  program->flags |= SL_FLAG_SSA;
}
