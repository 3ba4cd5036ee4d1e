// Recognising a tap fold in a source fragment program (tap_fold.h).
#include "image/compiler/ir/opcode.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/jit/program_match.h"
#include "image/cpu/jit/tap_fold.h"
#include "toolkit/list.h"

namespace {

// What a temporary register holds while the program is followed: nothing,
// or the fold of `taps` reads (a single read is a fold of one).
struct Held {
  uint32_t taps = 0;
};

}  // namespace

bool fe_jit_match_tap_fold(const sl_program_struct *source, fe_jit_tap_fold *out) {
  using fe_jit::colour_output;
  using fe_jit::plain_reg;
  if (!source || !out) return false;
  fe_jit_tap_fold fold{};
  Held regs[fe_jit::kMatchRegisters];
  bool coord_used[SL_TEXCOORD_SETS] = {};
  bool op_known = false, done = false;
  for (x_list *l = source->insns; l; l = l->next) {
    const auto *i = static_cast<const sl_insn_struct *>(l->data);
    if (i->opcode == SL_OP_NOP) continue;
    // Nothing may follow the write of the colour.
    if (done) return false;
    if (i->opcode == SL_OP_TEX) {
      int32_t d = -1, set = -1;
      uint32_t unit = 0;
      if (!fe_jit::texture_read(i, &d, &set, &unit) || coord_used[set] || fold.taps >= FE_TAP_FOLD_MAX_TAPS)
        return false;
      coord_used[set] = true;
      fold.unit[fold.taps] = unit;
      fold.coord[fold.taps] = static_cast<uint32_t>(set);
      fold.taps++;
      regs[d] = Held{1};
      continue;
    }
    if (i->opcode != SL_OP_MIN && i->opcode != SL_OP_MAX) return false;
    const bool max = i->opcode == SL_OP_MAX;
    if (op_known && max != fold.max) return false;
    fold.max = max;
    op_known = true;
    // Each value is folded once: both operands are live folds of distinct
    // registers, used up by the fold.
    const int32_t a = plain_reg(i->src[0]), b = plain_reg(i->src[1]);
    if (a < 0 || b < 0 || a == b || regs[a].taps == 0 || regs[b].taps == 0) return false;
    const Held folded{regs[a].taps + regs[b].taps};
    regs[a] = regs[b] = Held{};
    if (colour_output(i->dest)) {
      if (folded.taps != fold.taps) return false;
      done = true;
      continue;
    }
    const int32_t d = plain_reg(i->dest);
    if (d < 0) return false;
    regs[d] = folded;
  }
  if (!done || fold.taps < 2) return false;
  *out = fold;
  return true;
}

bool fe_jit_tap_fold_attributes(fe_jit_tap_fold *fold, const fe_jit_program *p) {
  const auto *descs = reinterpret_cast<const fe_jit_attrib_desc *>(p->constants + FE_JIT_CONST_OFFSET +
                                                                   16 * size_t{p->const_count});
  bool found[FE_TAP_FOLD_MAX_TAPS] = {};
  uint32_t placed = 0;
  for (uint32_t a = 0; a < p->attrib_count; a++) {
    if (descs[a].unit < 0) return false;
    for (uint32_t t = 0; t < fold->taps; t++)
      if (!found[t] && descs[a].unit == static_cast<int32_t>(fold->unit[t]) && descs[a].number == fold->coord[t]) {
        fold->attribute[t] = a;
        found[t] = true;
        placed++;
        break;
      }
  }
  return placed == fold->taps && p->attrib_count == fold->taps;
}
