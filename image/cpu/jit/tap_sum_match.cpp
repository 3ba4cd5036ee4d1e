// Recognising a tap sum in a source fragment program (tap_sum.h).
#include <cstring>

#include "image/compiler/ir/opcode.h"
#include "image/cpu/jit/program_match.h"
#include "image/cpu/jit/tap_sum.h"
#include "toolkit/list.h"

namespace {

// What a temporary register holds while the program is followed.
struct Held {
  enum Kind { kNothing, kTap, kPair, kSum } kind = kNothing;
  int32_t a = -1, b = -1;  // taps of kTap and kPair
  uint32_t terms = 0;      // terms summed by kSum
};

using fe_jit::colour_output;
using fe_jit::plain_reg;

}  // namespace

bool fe_jit_match_tap_sum(const sl_program_struct *source, fe_jit_tap_sum *out) {
  if (!source || !out) return false;
  fe_jit_tap_sum sum{};
  Held regs[fe_jit::kMatchRegisters];
  bool unit_known = false, done = false;
  bool coord_used[SL_TEXCOORD_SETS] = {};
  for (x_list *l = source->insns; l; l = l->next) {
    const auto *i = static_cast<const sl_insn_struct *>(l->data);
    if (i->opcode == SL_OP_NOP) continue;
    // Nothing may follow the write of the colour.
    if (done) return false;
    if (i->opcode == SL_OP_TEX) {
      int32_t d = -1, set = -1;
      uint32_t unit = 0;
      if (!fe_jit::texture_read(i, &d, &set, &unit) || coord_used[set] || sum.taps >= FE_TAP_SUM_MAX_TAPS) return false;
      if (unit_known && unit != sum.unit) return false;
      sum.unit = unit;
      unit_known = true;
      coord_used[set] = true;
      sum.coord[sum.taps] = static_cast<uint32_t>(set);
      regs[d] = Held{Held::kTap, static_cast<int32_t>(sum.taps), -1, 0};
      sum.taps++;
      continue;
    }
    if (i->opcode == SL_OP_ADD) {
      const int32_t d = plain_reg(i->dest), x = plain_reg(i->src[0]), y = plain_reg(i->src[1]);
      if (d < 0 || x < 0 || y < 0 || regs[x].kind != Held::kTap || regs[y].kind != Held::kTap) return false;
      const Held pair{Held::kPair, regs[x].a, regs[y].a, 0};
      regs[x] = regs[y] = Held{};
      regs[d] = pair;
      continue;
    }
    if (i->opcode != SL_OP_MUL && i->opcode != SL_OP_MAD) return false;
    fe_jit_tap_sum::Term term{};
    // The weight and the taps, in either order.
    int32_t taps_reg = -1;
    if (fe_jit::argument_component(i->src[0], &term.local, &term.component)) {
      term.weight_first = true;
      taps_reg = plain_reg(i->src[1]);
    } else if (fe_jit::argument_component(i->src[1], &term.local, &term.component)) {
      term.weight_first = false;
      taps_reg = plain_reg(i->src[0]);
    } else {
      return false;
    }
    if (taps_reg < 0 || (regs[taps_reg].kind != Held::kTap && regs[taps_reg].kind != Held::kPair)) return false;
    term.a = static_cast<int8_t>(regs[taps_reg].a);
    term.b = static_cast<int8_t>(regs[taps_reg].kind == Held::kPair ? regs[taps_reg].b : -1);
    if (i->opcode == SL_OP_MUL) {
      // The first term only.
      if (sum.terms != 0) return false;
    } else {
      const int32_t acc = plain_reg(i->src[2]);
      if (acc < 0 || regs[acc].kind != Held::kSum || regs[acc].terms != sum.terms) return false;
      regs[acc] = Held{};
    }
    regs[taps_reg] = Held{};
    if (sum.terms >= FE_TAP_SUM_MAX_TAPS) return false;
    sum.term[sum.terms++] = term;
    if (colour_output(i->dest)) {
      done = true;
      continue;
    }
    const int32_t d = plain_reg(i->dest);
    if (d < 0) return false;
    regs[d] = Held{Held::kSum, -1, -1, sum.terms};
  }
  // One tap goes through the fetch of a single reference.
  if (!done || !unit_known || sum.taps < 2) return false;
  // Every tap is summed exactly once.
  uint32_t summed = 0;
  for (uint32_t t = 0; t < sum.terms; t++) summed += sum.term[t].b >= 0 ? 2 : 1;
  if (summed != sum.taps) return false;
  *out = sum;
  return true;
}
