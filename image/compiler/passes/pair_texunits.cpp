/*
 * Doubles each matching texture read with a copy aimed at the partner unit, then appends the
 * arithmetic that joins both results in the original destination.
 */
#include "image/compiler/passes/pair_texunits.h"

#include <cmath>

#include "image/compiler/passes/pass_support.h"

void sl_program_pair_texunits(sl_program_struct *program, uint32_t units, uint32_t offset, uint32_t bits) {
  if (!units) return;
  float f = std::ldexp(1.0f, static_cast<int>(bits));
  sl_insn_vector v = sl_pass_load(program);
  for (size_t i = 0; i < v.size(); i++) {
    sl_insn_struct *read = v[i];
    if (!read->dest || !sl_pass_reads_texunit(read, units)) continue;
    sl_value_struct *h = sl_pass_new_reg(program), *l = sl_pass_new_reg(program);
    sl_value_struct *d = read->dest;
    sl_insn_struct *low = sl_insn_copy(read);
    if (low) {
      const sl_value_struct *unit = low->src[1];
      // The new texture value is built from unit before sl_pass_set releases the operand that unit
      // points to.
      sl_pass_set(&low->src[1], sl_value_new_texture(unit->tex.unit + offset, unit->tex.target));
      sl_pass_set(&low->dest, sl_value_ref(l));
    }
    read->dest = sl_value_ref(h);
    // With bits = 8 the sum is divided by 257, so h = l = 1 gives 1. The MUL takes over the
    // reference held in d.
    sl_insn_struct *code[] = {
        low,
        sl_pass_insn(SL_OP_MAD, sl_value_ref(h), sl_value_ref(h), sl_value_new_float(f), sl_value_ref(l)),
        sl_pass_insn(SL_OP_MUL, d, sl_value_ref(h), sl_value_new_float(1.0f / (f + 1.0f))),
    };
    size_t n = 0;
    for (sl_insn_struct *insn : code)
      if (insn) v.insert(v.begin() + static_cast<std::ptrdiff_t>(i + 1 + n++), insn);
    // Skips the inserted low read, since units may also contain its unit.
    i += n;
    sl_value_unref(h);
    sl_value_unref(l);
  }
  sl_pass_store(program, v);
}
