#include "image/compiler/passes/reg_unalloc.h"

#include <unordered_map>

#include "image/compiler/passes/pass_support.h"

namespace {

struct renumbering {
  std::unordered_map<int32_t, int32_t> table;
  int32_t next = 0;

  int32_t current(int32_t old) {
    auto it = table.find(old);
    if (it != table.end()) return it->second;
    return table[old] = next++;
  }
  int32_t fresh(int32_t old) { return table[old] = next++; }
};

void rebase_to(sl_value_struct **slot, int32_t reg) {
  sl_value_struct *r = sl_value_new_reg(reg);
  sl_pass_rebase(slot, r);
  sl_value_unref(r);
}

}  // namespace

void sl_program_reg_unalloc(sl_program_struct *program) {
  renumbering n;
  for (sl_insn_struct *insn : sl_pass_load(program)) {
    for (int k = 0; k < 3 && insn->src[k]; k++) {
      const sl_value_struct *base = sl_value_base(insn->src[k]);
      if (sl_pass_plain_reg_p(base)) rebase_to(&insn->src[k], n.current(base->num));
    }
    if (sl_pass_plain_reg_p(insn->dest))
      rebase_to(&insn->dest, n.fresh(insn->dest->num));
    else if (sl_pass_reg_dest_p(insn->dest))
      rebase_to(&insn->dest, n.current(insn->dest->wrap.base->num));
  }
  program->reg_count = n.next;
}
