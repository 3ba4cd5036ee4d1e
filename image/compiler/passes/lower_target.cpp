#include "image/compiler/passes/lower_target.h"

#include <cstddef>
#include <initializer_list>

#include "image/compiler/passes/dead_code_elim.h"
#include "image/compiler/passes/pass_support.h"

namespace {

constexpr uint32_t lowered_families = SL_FAMILY_ARB | SL_FAMILY_SOFTWARE | SL_FAMILY_OPENCL_CPU | SL_FAMILY_OPENCL_GPU;

inline sl_value_struct *ref(sl_value_struct *v) { return sl_value_ref(v); }
inline uint32_t like(uint32_t op, const sl_insn_struct *i) {
  return sl_opcode_saturated_p(i->opcode) ? sl_pass_saturated(op) : op;
}

bool single_p(const sl_value_struct *v) {
  if (sl_value_kind_of(v) == SL_VALUE_NEGATE) v = v->wrap.base;
  uint32_t kind = sl_value_kind_of(v);
  return kind == SL_VALUE_SCALAR || kind == SL_VALUE_FLOAT;
}

struct lowering {
  sl_program_struct *p;
  sl_insn_vector v;

  bool family(uint32_t bits) const { return (p->target & bits) != 0; }
  bool relaxed() const { return (p->options & SL_OPTION_RELAXED) != 0; }

  // Inserts instructions before position i; returns how many.
  size_t insert(size_t i, std::initializer_list<sl_insn_struct *> insns) {
    size_t n = 0;
    for (sl_insn_struct *insn : insns)
      if (insn) v.insert(v.begin() + static_cast<std::ptrdiff_t>(i + n++), insn);
    return n;
  }

  // A move followed by a write of its destination: the writer reads the
  // destination instead of the source.
  void forward_move(size_t i) {
    sl_insn_struct *c = v[i], *n = i + 1 < v.size() ? v[i + 1] : nullptr;
    if (!n || c->opcode != SL_OP_MOV || !sl_pass_plain_reg_p(c->dest) || !sl_pass_plain_reg_p(c->src[0])) return;
    if (!sl_pass_reg_dest_p(n->dest) || sl_pass_reg(n->dest) != c->dest->num) return;
    for (int k = 0; k < 3 && n->src[k]; k++) {
      const sl_value_struct *base = sl_value_base(n->src[k]);
      if (sl_pass_plain_reg_p(base) && base->num == c->src[0]->num) sl_pass_rebase(&n->src[k], c->dest);
    }
  }

  // The pseudo-operations; returns the number of instructions inserted
  // before i.
  size_t pseudo(size_t i) {
    sl_insn_struct *c = v[i];
    sl_value_struct *d = c->dest;
    if (!d || !c->src[0]) return 0;
    switch (c->opcode) {
      case SL_OP_MAX_:
        if (relaxed())
          sl_pass_rewrite(c, SL_OP_MOV, ref(d), ref(c->src[0]));
        else
          c->opcode = SL_OP_MAX;
        return 0;
      case SL_OP_AST: {
        if (!c->src[1] || !c->src[2]) return 0;
        size_t n = 0;
        if (family(SL_FAMILY_ARB) && !relaxed()) {
          // Coordinates with z and w cleared, so that the dot products
          // below may take z into account.
          sl_value_struct *s = sl_pass_new_reg(p);
          sl_insn_struct *swz = sl_pass_insn(SL_OP_SWZ, ref(s), ref(c->src[0]));
          if (swz) {
            const uint8_t sel[4] = {0, 1, SL_SWZ_ZERO, SL_SWZ_ZERO};
            for (int k = 0; k < 4; k++) swz->imm[k] = sel[k];
          }
          n += insert(i, {swz});
          sl_pass_set(&c->src[0], s);
        }
        sl_value_struct *r = sl_pass_new_reg(p);
        n += insert(i + n, {sl_pass_insn(SL_OP_DP2H, sl_value_new_mask(r, 1), ref(c->src[0]), ref(c->src[1])),
                            sl_pass_insn(SL_OP_DP2H, sl_value_new_mask(r, 2), ref(c->src[0]), ref(c->src[2]))});
        sl_pass_rewrite(c, SL_OP_MOV, ref(d), r);
        return n;
      }
      case SL_OP_DIVA: {
        sl_value_struct *x = c->src[0];
        sl_value_struct *alpha = sl_pass_masked(d, 8), *colour = sl_pass_masked(d, 7);
        if (!colour) {
          // Only alpha is written, and it passes unchanged.
          sl_pass_rewrite(c, SL_OP_MOV, alpha, ref(x));
          return 0;
        }
        sl_value_struct *r = sl_pass_new_reg(p);
        sl_value_struct *rw = sl_value_new_mask(r, 8);
        size_t n;
        if (relaxed()) {
          n = insert(i, {sl_pass_insn(SL_OP_RCP, rw, sl_value_new_scalar(x, 3))});
        } else {
          n = insert(i, {sl_pass_insn(SL_OP_MAX, rw, ref(x), sl_value_new_float(sl_pass_guard(p))),
                         sl_pass_insn(SL_OP_RCP, ref(rw), sl_value_new_scalar(r, 3))});
        }
        if (alpha) n += insert(i + n, {sl_pass_insn(SL_OP_MOV, alpha, ref(x))});
        sl_pass_rewrite(c, SL_OP_MUL, colour, ref(x), sl_value_new_scalar(r, 3));
        sl_value_unref(r);
        return n;
      }
      case SL_OP_MULA: {
        sl_value_struct *r = sl_pass_new_reg(p);
        size_t n = insert(i, {sl_pass_insn(SL_OP_MOV, ref(r), ref(c->src[0])),
                              sl_pass_insn(SL_OP_MUL, sl_value_new_mask(r, 7), ref(r), sl_value_new_scalar(r, 3))});
        sl_pass_rewrite(c, SL_OP_MOV, ref(d), r);
        return n;
      }
      default:
        return 0;
    }
  }

  // ARB programs; returns the number of instructions inserted before i, or
  // -1 when the instruction was replaced by instructions inserted at i.
  long arb(size_t i) {
    sl_insn_struct *c = v[i];
    sl_value_struct *d = c->dest;
    if (c->opcode == SL_OP_DP2H) {
      c->opcode = SL_OP_DPH;
      return 0;
    }
    if (!d || !c->src[0]) return 0;
    uint32_t op = sl_opcode_unsaturated(c->opcode);
    if (op == SL_OP_SWZ && sl_value_wrapper_kind_p(sl_value_kind_of(c->src[0]))) {
      sl_value_struct *s = sl_pass_new_reg(p);
      size_t n = insert(i, {sl_pass_insn(SL_OP_MOV, ref(s), ref(c->src[0]))});
      sl_pass_set(&v[i + n]->src[0], s);
      return static_cast<long>(n);
    }
    if (op == SL_OP_POW && (p->options & SL_OPTION_POW_EXPAND) && c->src[1]) {
      sl_value_struct *s = sl_pass_new_reg(p);
      size_t n = insert(i, {sl_pass_insn(SL_OP_LG2, sl_value_new_mask(s, sl_pass_write_mask(d)), ref(c->src[0])),
                            sl_pass_insn(SL_OP_MUL, ref(s), ref(s), ref(c->src[1]))});
      sl_pass_rewrite(c, like(SL_OP_EX2, c), ref(d), s);
      return static_cast<long>(n);
    }
    if (sl_insn_scalar_insn_p(c) && op != SL_OP_SCS) {
      bool all_single = true;
      for (int k = 0; k < 3 && c->src[k]; k++) all_single = all_single && single_p(c->src[k]);
      if (!all_single) return split_components(i) ? -1 : 0;
      return 0;
    }
    if (op == SL_OP_DP2 && c->src[1]) {
      sl_value_struct *r = sl_pass_new_reg(p);
      size_t n = insert(i, {sl_pass_insn(SL_OP_MUL, ref(r), ref(c->src[0]), ref(c->src[1]))});
      sl_pass_rewrite(c, like(SL_OP_ADD, c), ref(d), sl_value_new_scalar(r, 0), sl_value_new_scalar(r, 1));
      sl_value_unref(r);
      return static_cast<long>(n);
    }
    return 0;
  }

  // A scalar instruction with vector sources becomes one instruction per
  // written component. It writes its own register in place unless a source
  // reads that register (a component written first would be read by the
  // next); then, and for outputs, it writes a new register that is moved
  // into the destination.
  bool split_components(size_t i) {
    sl_insn_struct *c = v[i];
    int32_t reg = sl_pass_reg(c->dest);
    bool in_place = sl_pass_reg_dest_p(c->dest) && !sl_pass_reads_reg(c, reg);
    sl_value_struct *r = in_place ? sl_value_ref(sl_value_base(c->dest)) : sl_pass_new_reg(p);
    uint32_t m = sl_pass_write_mask(c->dest);
    size_t n = 0;
    for (uint32_t comp = 0; comp < 4; comp++) {
      if (!(m >> comp & 1u)) continue;
      sl_value_struct *s[3] = {nullptr, nullptr, nullptr};
      for (int k = 0; k < 3 && c->src[k]; k++) s[k] = sl_value_new_scalar(c->src[k], comp);
      n += insert(i + n, {sl_pass_insn(c->opcode, sl_value_new_mask(r, 1u << comp), s[0], s[1], s[2])});
    }
    if (!in_place) n += insert(i + n, {sl_pass_insn(SL_OP_MOV, ref(c->dest), ref(r))});
    sl_value_unref(r);
    sl_insn_free(c);
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(i + n));
    return true;
  }

  // ARB vertex programs have no LRP. EX2 and LG2 stay as they are: vertex
  // programs have them too, while EXP and LOG of those programs compute
  // other values in x and y.
  size_t vertex(size_t i) {
    sl_insn_struct *c = v[i];
    if (sl_opcode_unsaturated(c->opcode) != SL_OP_LRP || !c->dest || !c->src[2]) return 0;
    sl_value_struct *r = sl_pass_new_reg(p);
    size_t n = insert(i, {sl_pass_insn(SL_OP_SUB, ref(r), sl_value_new_float(1.0f), ref(c->src[0])),
                          sl_pass_insn(SL_OP_MUL, ref(r), ref(r), ref(c->src[2]))});
    sl_pass_rewrite(c, like(SL_OP_MAD, c), ref(c->dest), ref(c->src[0]), ref(c->src[1]), r);
    return n;
  }

  // Lowers the instruction at i; returns the position to go on from: the
  // first inserted instruction, so that inserted code is lowered too.
  size_t lower(size_t i) {
    forward_move(i);
    if (family(lowered_families)) {
      size_t n = pseudo(i);
      if (n) return i;
    }
    if (family(SL_FAMILY_ARB)) {
      long n = arb(i);
      if (n) return i;
      if ((p->target & SL_STAGE_MASK) == SL_STAGE_VERTEX && vertex(i)) return i;
    }
    return i + 1;
  }
};

}  // namespace

void sl_program_lower_target(sl_program_struct *program) {
  lowering l{program, sl_pass_load(program)};
  for (size_t i = 0; i < l.v.size();) i = l.lower(i);
  sl_pass_store(program, l.v);
  if (program->version >= 6) sl_program_dead_code_elim(program);
}
