/*
 * Replaces each matching texture read by twelve instructions that do bilinear filtering: corner
 * coordinates, four weights, then four reads accumulated by one MUL and three MADs. The original
 * destination is written only by the last instruction, so it may be the register that holds the
 * coordinate.
 */
#include "image/compiler/passes/emulate_linear.h"

#include "image/compiler/passes/pass_support.h"

namespace {

sl_value_struct *swz(sl_value_struct *v, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return sl_value_new_swizzle(v, a, b, c, d);
}

}  // namespace

void sl_program_emulate_linear(sl_program_struct *program, uint32_t units) {
  if (!units) return;
  sl_insn_vector v = sl_pass_load(program);
  for (size_t i = 0; i < v.size(); i++) {
    sl_insn_struct *read = v[i];
    if (!read->dest || !read->src[0] || !sl_pass_reads_texunit(read, units)) continue;
    sl_value_struct *p = sl_pass_new_reg(program), *w = sl_pass_new_reg(program);
    sl_value_struct *t = sl_pass_new_reg(program), *a = sl_pass_new_reg(program);
    sl_value_struct *c = read->src[0], *unit = read->src[1], *target = read->src[2];
    auto sample = [&](uint32_t x, uint32_t y) {
      return sl_pass_insn(SL_OP_TEX, sl_value_ref(t), swz(p, x, y, x, y), sl_value_ref(unit), sl_value_ref(target));
    };
    uint32_t last = sl_insn_saturated_p(read) ? SL_OP_MAD_SAT : SL_OP_MAD;
    // p holds the lower corner in xy and the upper one in zw. With fractions f and g, w becomes
    // (fg, (1-f)g, f(1-g), (1-f)(1-g)). The coordinate (10.75, 4.5) gives p = (10.25, 4, 11.25,
    // 5), f = 0.25, g = 0 and w = (0, 0, 0.25, 0.75), so the first read weighs 0.75 and the second
    // 0.25.
    sl_insn_struct *code[] = {
        sl_pass_insn(SL_OP_ADD, sl_value_ref(p), swz(c, 0, 1, 0, 1), sl_value_new_float4(-0.5f, -0.5f, 0.5f, 0.5f)),
        sl_pass_insn(SL_OP_FRC, sl_value_ref(w), swz(p, 0, 1, 0, 1)),
        sl_pass_insn(SL_OP_SUB, sl_value_new_mask(w, 12), sl_value_new_float(1.0f), sl_value_ref(w)),
        sl_pass_insn(SL_OP_MUL, sl_value_ref(w), swz(w, 0, 2, 0, 2), swz(w, 1, 1, 3, 3)),
        sample(0, 1),
        sl_pass_insn(SL_OP_MUL, sl_value_ref(a), sl_value_ref(t), sl_value_new_scalar(w, 3)),
        sample(2, 1),
        sl_pass_insn(SL_OP_MAD, sl_value_ref(a), sl_value_ref(t), sl_value_new_scalar(w, 2), sl_value_ref(a)),
        sample(0, 3),
        sl_pass_insn(SL_OP_MAD, sl_value_ref(a), sl_value_ref(t), sl_value_new_scalar(w, 1), sl_value_ref(a)),
        sample(2, 3),
        sl_pass_insn(last, sl_value_ref(read->dest), sl_value_ref(t), sl_value_new_scalar(w, 0), sl_value_ref(a)),
    };
    sl_insn_vector expansion;
    for (sl_insn_struct *insn : code)
      if (insn) expansion.push_back(insn);
    // Freed only now, because c, unit and target are borrowed from the read while the expansion is
    // built.
    sl_insn_free(read);
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), expansion.begin(), expansion.end());
    // The new TEX instructions read the same unit; visiting them would expand them again.
    i += expansion.size() - 1;  // the walk goes on after the last MAD
    for (sl_value_struct *r : {p, w, t, a}) sl_value_unref(r);
  }
  sl_pass_store(program, v);
}
