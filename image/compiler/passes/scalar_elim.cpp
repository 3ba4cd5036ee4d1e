#include "image/compiler/passes/scalar_elim.h"

#include <cstddef>
#include <vector>

#include "image/compiler/passes/pass_support.h"

sl_value_struct *unswizzle(sl_value_struct *v) {
  if (!v) return nullptr;
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_NEGATE: {
      sl_value_struct *inner = unswizzle(v->wrap.base);
      sl_value_struct *neg = sl_value_new_negate(inner);
      sl_value_unref(inner);
      return neg;
    }
    case SL_VALUE_SCALAR:
    case SL_VALUE_SWIZZLE:
      return sl_value_ref(v->wrap.base);
    default:
      return sl_value_ref(v);
  }
}

namespace {

const sl_value_struct *under_negation(const sl_value_struct *v) {
  return sl_value_kind_of(v) == SL_VALUE_NEGATE ? v->wrap.base : v;
}

bool selection_p(const sl_value_struct *v) {
  uint32_t kind = sl_value_kind_of(v);
  return kind == SL_VALUE_SCALAR || kind == SL_VALUE_SWIZZLE;
}

}  // namespace

void sl_program_scalar_elim(sl_program_struct *program) {
  sl_insn_vector insns = sl_pass_load(program);
  std::vector<bool> uniform(static_cast<size_t>(sl_pass_reg_span(program, insns)), false);
  for (sl_insn_struct *insn : insns) {
    bool all_scalar = true;
    for (int k = 0; k < 3 && insn->src[k]; k++) {
      const sl_value_struct *v = under_negation(insn->src[k]);
      int32_t r = sl_pass_reg(v);
      bool scalar;
      if (r >= 0 && uniform[r]) {
        scalar = true;
        if (selection_p(v) && !sl_insn_scalar_insn_p(insn)) sl_pass_set(&insn->src[k], unswizzle(insn->src[k]));
      } else {
        scalar = sl_value_kind_of(v) == SL_VALUE_SCALAR || sl_value_kind_of(v) == SL_VALUE_FLOAT;
      }
      all_scalar = all_scalar && scalar;
    }
    int32_t x = sl_pass_reg(insn->dest);
    if (x < 0) continue;
    bool unmasked = sl_value_kind_of(insn->dest) != SL_VALUE_MASK;
    uniform[x] = unmasked && (sl_insn_splats_output_p(insn) || (all_scalar && sl_insn_vector_insn_p(insn)));
  }
}
