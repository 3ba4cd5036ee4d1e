/*
 * Walks the list once and replaces each complete MASK merge by a copy of the old value and a
 * masked write over it. The preceding instruction is remembered so that, where possible, it can
 * write the merged register directly. New nodes go in after an existing one, so the head of the
 * list never changes.
 */
#include "image/compiler/passes/from_ssa.h"

#include "image/compiler/passes/pass_support.h"
#include "toolkit/list.h"

namespace {

bool read_later(x_list_struct *rest, int32_t reg) {
  for (; rest; rest = rest->next)
    if (sl_pass_reads_reg(static_cast<sl_insn_struct *>(rest->data), reg)) return true;
  return false;
}

}  // namespace

x_list_struct *sl_ssa_to_insn_list(x_list_struct *list) {
  sl_insn_struct *prev = nullptr;
  for (x_list_struct *l = list; l; l = l->next) {
    auto *insn = static_cast<sl_insn_struct *>(l->data);
    if (insn->opcode != SL_OP_MASK || !insn->dest || !insn->src[0] || !insn->src[1]) {
      prev = insn;
      continue;
    }
    sl_value_struct *d = insn->dest, *a = insn->src[0], *t = insn->src[1];
    uint32_t m = insn->imm[0] & 15u;
    // For MUL t, x, y then MASK d, a, t with mask 3, the result is MOV d, a then MUL d.xy, x, y. A
    // later reader of t would find it unwritten, hence the scan of the rest.
    if (prev && sl_pass_plain_reg_p(t) && prev->dest && sl_value_compare(prev->dest, t) == 0 &&
        !read_later(l->next, t->num)) {
      // The merge takes over the operation that computed t, writing d
      // masked; the operation's place copies the old value.
      sl_insn_struct op = *prev;
      prev->opcode = SL_OP_MOV;
      prev->dest = sl_value_ref(d);
      prev->src[0] = sl_value_ref(a);
      prev->src[1] = prev->src[2] = nullptr;
      for (uint8_t &b : prev->imm) b = 0;
      sl_value_unref(insn->src[2]);
      insn->opcode = op.opcode;
      insn->dest = sl_value_new_mask(d, m);
      // The operands change owner without new references; op.dest and the merge's old operands are
      // released below.
      for (int k = 0; k < 3; k++) insn->src[k] = op.src[k];
      for (int k = 0; k < 4; k++) insn->imm[k] = op.imm[k];
      sl_value_unref(op.dest);
      sl_value_unref(d);
      sl_value_unref(a);
      sl_value_unref(t);
    } else {
      // Built before the rewrite, which replaces the operands it refers to.
      sl_insn_struct *copy = sl_pass_insn(SL_OP_MOV, sl_value_new_mask(d, m), sl_value_ref(t));
      sl_pass_rewrite(insn, SL_OP_MOV, sl_value_ref(d), sl_value_ref(a));
      if (copy) {
        l->next = x_list_prepend_(l->next, copy, nullptr);
        // Steps onto the inserted move, so the walk goes on behind it and prev is the last write
        // of d.
        l = l->next;
        insn = copy;
      }
    }
    prev = insn;
  }
  return list;
}

void sl_program_from_ssa(sl_program_struct *program) {
  if (!(program->flags & SL_FLAG_SSA)) return;
  program->insns = sl_ssa_to_insn_list(program->insns);
  program->flags &= static_cast<uint8_t>(~SL_FLAG_SSA);
}
