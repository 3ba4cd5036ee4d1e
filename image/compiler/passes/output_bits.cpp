/*
 * Redirects each colour write into a fresh register, then appends three instructions that leave
 * the floor or the fraction of the scaled value in the old destination.
 */
#include "image/compiler/passes/output_bits.h"

#include <cmath>

#include "image/compiler/passes/pass_support.h"

namespace {

void split_output(sl_program_struct *program, uint32_t bits, bool high) {
  double f = std::ldexp(1.0, static_cast<int>(bits));
  // With bits = 8, f is 256 and g is 1/255 (high) or 256/255 (low), so a fraction of 255/256 comes
  // out as 1.
  double g = high ? f / (f - 1.0) * (1.0 / f) : f / (f - 1.0);
  sl_insn_vector v = sl_pass_load(program);
  for (size_t i = 0; i < v.size(); i++) {
    sl_insn_struct *insn = v[i];
    if (!sl_pass_writes_color_p(insn->dest)) continue;
    sl_value_struct *t = sl_pass_new_reg(program);
    sl_insn_struct *code[] = {
        sl_pass_insn(SL_OP_MUL, sl_value_ref(t), sl_value_ref(t), sl_value_new_float(static_cast<float>(f))),
        sl_pass_insn(high ? SL_OP_FLR : SL_OP_FRC, sl_value_ref(t), sl_value_ref(t)),
        sl_pass_insn(SL_OP_MUL, insn->dest, sl_value_ref(t), sl_value_new_float(static_cast<float>(g))),
    };
    // The reference to the old destination has moved to the final MUL.
    insn->dest = t;
    size_t n = 0;
    for (sl_insn_struct *c : code)
      if (c) v.insert(v.begin() + static_cast<std::ptrdiff_t>(i + 1 + n++), c);
    // Steps over the inserted code, whose last instruction writes the colour output and would be
    // split again.
    i += n;
  }
  sl_pass_store(program, v);
}

}  // namespace

void sl_program_output_high_bits(sl_program_struct *program, uint32_t bits) { split_output(program, bits, true); }

void sl_program_output_low_bits(sl_program_struct *program, uint32_t bits) { split_output(program, bits, false); }
