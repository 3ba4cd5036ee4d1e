// Recognising a texel mix in a source fragment program (texel_mix.h).
#include "image/compiler/ir/opcode.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/jit/program_match.h"
#include "image/cpu/jit/texel_mix.h"
#include "toolkit/list.h"

namespace {

// What a temporary register holds while the program is followed.
struct Held {
  enum Kind { kNothing, kTap, kProduct } kind = kNothing;
  int32_t tap = -1;  // the read (kTap) or the read weighted (kProduct)
};

// The read and the weight of a product of the two, in either order; false
// for any other pair of operands.
bool tap_and_weight(const sl_insn_struct *i, const Held *regs, int32_t *tap, uint16_t *local, uint8_t *component) {
  for (int k = 0; k < 2; k++) {
    const int32_t r = fe_jit::plain_reg(i->src[k]);
    if (r < 0 || regs[r].kind != Held::kTap) continue;
    if (!fe_jit::argument_component(i->src[1 - k], local, component)) return false;
    *tap = regs[r].tap;
    return true;
  }
  return false;
}

}  // namespace

bool fe_jit_match_texel_mix(const sl_program_struct *source, fe_jit_texel_mix *out) {
  if (!source || !out) return false;
  fe_jit_texel_mix mix{};
  Held regs[fe_jit::kMatchRegisters];
  uint32_t taps = 0;
  int32_t weighted = -1;  // the tap of the first product
  bool done = false;
  for (x_list *l = source->insns; l; l = l->next) {
    const auto *i = static_cast<const sl_insn_struct *>(l->data);
    if (i->opcode == SL_OP_NOP) continue;
    // Nothing may follow the write of the colour.
    if (done) return false;
    if (i->opcode == SL_OP_TEX) {
      int32_t d = -1, set = -1;
      uint32_t unit = 0;
      if (!fe_jit::texture_read(i, &d, &set, &unit) || taps >= 2) return false;
      // Two reads of one coordinate set of one unit would share an attribute.
      if (taps == 1 && mix.tap[0].unit == unit && mix.tap[0].coord == static_cast<uint32_t>(set)) return false;
      mix.tap[taps].unit = unit;
      mix.tap[taps].coord = static_cast<uint32_t>(set);
      regs[d] = Held{Held::kTap, static_cast<int32_t>(taps)};
      taps++;
      continue;
    }
    int32_t tap = -1;
    uint16_t local = 0;
    uint8_t component = 0;
    if (i->opcode == SL_OP_MUL) {
      // The first product, into a register.
      const int32_t d = fe_jit::plain_reg(i->dest);
      if (weighted >= 0 || d < 0 || !tap_and_weight(i, regs, &tap, &local, &component)) return false;
      for (Held &h : regs)
        if (h.kind == Held::kTap && h.tap == tap) h = Held{};
      weighted = tap;
      regs[d] = Held{Held::kProduct, tap};
      mix.tap[0].local = local;
      mix.tap[0].component = component;
      continue;
    }
    // The second product added to the first, into the colour.
    if (i->opcode != SL_OP_MAD || weighted < 0 || !fe_jit::colour_output(i->dest)) return false;
    const int32_t acc = fe_jit::plain_reg(i->src[2]);
    if (acc < 0 || regs[acc].kind != Held::kProduct || !tap_and_weight(i, regs, &tap, &local, &component) ||
        tap == weighted)
      return false;
    mix.tap[1].local = local;
    mix.tap[1].component = component;
    done = true;
  }
  if (!done || taps != 2) return false;
  // tap[0] is the read weighted first.
  if (weighted == 1) {
    const fe_jit_texel_mix::Tap second = mix.tap[0];
    mix.tap[0].unit = mix.tap[1].unit;
    mix.tap[0].coord = mix.tap[1].coord;
    mix.tap[1].unit = second.unit;
    mix.tap[1].coord = second.coord;
  }
  *out = mix;
  return true;
}

bool fe_jit_texel_mix_attributes(fe_jit_texel_mix *mix, const fe_jit_program *p) {
  const auto *descs = reinterpret_cast<const fe_jit_attrib_desc *>(p->constants + FE_JIT_CONST_OFFSET +
                                                                   16 * size_t{p->const_count});
  for (fe_jit_texel_mix::Tap &tap : mix->tap) {
    bool found = false;
    for (uint32_t a = 0; a < p->attrib_count && !found; a++) {
      if (descs[a].unit != static_cast<int32_t>(tap.unit) || descs[a].number != tap.coord) continue;
      tap.attribute = a;
      found = true;
    }
    if (!found) return false;
  }
  return true;
}
