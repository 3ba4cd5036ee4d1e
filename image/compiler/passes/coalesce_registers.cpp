/*
 * Walks the instruction list once and removes register-to-register moves. Each candidate MOV is
 * checked in both directions against the instructions after it; then later uses of its destination
 * are renamed to its source and the MOV becomes a no-op. The rename tests nothing itself, so both
 * checks must come first.
 */
#include "image/compiler/passes/coalesce_registers.h"

#include "image/compiler/passes/pass_support.h"
#include "toolkit/list.h"

namespace {

inline sl_insn_struct *insn_of(x_list_struct *l) { return static_cast<sl_insn_struct *>(l->data); }

bool writes_whole(const sl_insn_struct *insn, int32_t reg) {
  return sl_pass_plain_reg_p(insn->dest) && insn->dest->num == reg;
}

// Renames register d to s in the instructions of rest, up to d's next full
// write.
void rename_after(x_list_struct *rest, int32_t d, sl_value_struct *s) {
  for (x_list_struct *l = rest; l; l = l->next) {
    sl_insn_struct *insn = insn_of(l);
    // Sources are renamed before the stop takes effect, because the instruction that overwrites d
    // may still read its old value.
    for (int k = 0; k < 3 && insn->src[k]; k++)
      if (sl_value_reg_index(insn->src[k]) == d) sl_pass_rebase(&insn->src[k], s);
    bool stop = writes_whole(insn, d);
    if (!stop && sl_pass_reg(insn->dest) == d) sl_pass_rebase(&insn->dest, s);
    if (insn->opcode == SL_OP_MOV && sl_pass_plain_reg_p(insn->src[0]) &&
        sl_pass_reg(insn->dest) == insn->src[0]->num)
      sl_insn_set_nop(insn);
    if (stop) return;
  }
}

}  // namespace

bool check_coalesce_constraint(x_list_struct *list, int32_t a, int32_t b) {
  x_list_struct *l = list;
  while (l && sl_pass_reg(insn_of(l)->dest) != b) l = l->next;
  if (!l) return true;
  // The scan starts past the writer of b, as an instruction reads its sources before writing:
  // after MOV r1, r0, ADD r0, r1, r2 passes if r1 is not used later.
  for (l = l->next; l; l = l->next) {
    sl_insn_struct *insn = insn_of(l);
    if (sl_pass_reads_reg(insn, a)) return false;
    if (writes_whole(insn, a)) return true;
    if (sl_pass_reg(insn->dest) == a) return false;
  }
  return true;
}

void sl_coalesce_registers(sl_program_struct *program) {
  for (x_list_struct *l = program->insns; l; l = l->next) {
    sl_insn_struct *insn = insn_of(l);
    if (insn->opcode != SL_OP_MOV || !sl_pass_plain_reg_p(insn->dest) || !sl_pass_plain_reg_p(insn->src[0]))
      continue;
    int32_t d = insn->dest->num, s = insn->src[0]->num;
    if (!check_coalesce_constraint(l->next, d, s) || !check_coalesce_constraint(l->next, s, d)) continue;
    rename_after(l->next, d, insn->src[0]);
    sl_insn_set_nop(insn);
  }
}
