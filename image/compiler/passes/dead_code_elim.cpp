/*
 * Walks the program backward, tracking for each register which components later instructions read.
 * A write first clears the components it supplies and then its operands add theirs, so an
 * instruction that reads its own destination keeps the earlier write alive. Operands of a removed
 * instruction are never added, so a whole chain of useless writes goes in one walk. The list is
 * stored again only when something was removed.
 */
#include "image/compiler/passes/dead_code_elim.h"

#include <algorithm>

#include "image/compiler/passes/pass_support.h"

uint32_t value_mask(const sl_value_struct *v) {
  if (!v) return 15;
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_SCALAR:
      return 1u << (v->wrap.arg & 3u);
    case SL_VALUE_SWIZZLE: {
      uint32_t m = 0;
      // Repeated selections collapse into one bit: the selectors 0, 0, 1, 3 give 1 | 2 | 8 = 11.
      for (uint16_t s : v->swz.sel) m |= 1u << (s & 3u);
      return m;
    }
    case SL_VALUE_MASK:
      return v->wrap.arg & 15u;
    case SL_VALUE_NEGATE:
      return value_mask(v->wrap.base);
    default:
      return 15;
  }
}

bool sl_program_dead_code_elim(sl_program_struct *program) {
  sl_insn_vector insns = sl_pass_load(program);
  // The components of each register that later instructions read. Sized for
  // the program's register count and grown when a read names a register
  // beyond it (one written beyond it and never read stays unneeded).
  std::vector<uint8_t> needed(static_cast<size_t>(std::max(program->reg_count, 0)), 0);
  sl_insn_vector kept;
  kept.reserve(insns.size());
  bool removed = false;
  for (size_t n = insns.size(); n-- > 0;) {
    sl_insn_struct *insn = insns[n];
    bool dead = insn->opcode == SL_OP_NOP;
    int32_t x = sl_pass_reg(insn->dest);
    if (!dead && x >= 0) {
      uint32_t m = sl_pass_write_mask(insn->dest);
      // One needed component keeps the whole write. With needed 6 (y and z), a write of mask 3
      // stays and leaves 4, so an earlier write of z still counts.
      if (size_t(x) >= needed.size() || !(m & needed[x]))
        dead = true;
      else
        needed[x] = static_cast<uint8_t>(needed[x] & ~m);
    }
    if (dead) {
      sl_insn_free(insn);
      removed = true;
      continue;
    }
    for (int k = 0; k < 3 && insn->src[k]; k++) {
      int32_t r = sl_pass_reg(insn->src[k]);
      if (r < 0) continue;
      if (size_t(r) >= needed.size()) needed.resize(size_t(r) + 1, 0);
      needed[r] = static_cast<uint8_t>(needed[r] | value_mask(insn->src[k]));
    }
    kept.push_back(insn);
  }
  if (removed) {
    std::reverse(kept.begin(), kept.end());
    sl_pass_store(program, kept);
  }
  return removed;
}
