#include "image/compiler/passes/peephole.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "image/compiler/passes/constant_fold.h"
#include "image/compiler/passes/dead_code_elim.h"
#include "image/compiler/passes/insn_gap_buffer.h"
#include "image/compiler/passes/lower_target.h"
#include "image/compiler/passes/pass_support.h"
#include "toolkit/list.h"

namespace {

bool dead_in(const sl_value_struct *t, const sl_insn_vector &v, size_t from) {
  int32_t reg = sl_pass_reg(t);
  if (reg < 0) return false;
  for (size_t k = from; k < v.size(); k++) {
    if (sl_pass_reads_reg(v[k], reg)) return false;
    if (sl_pass_plain_reg_p(v[k]->dest) && v[k]->dest->num == reg) return true;
  }
  return true;
}

}  // namespace

bool register_dead_p(const sl_value_struct *value, x_list_struct *insns) {
  sl_insn_vector v;
  for (x_list_struct *l = insns; l; l = l->next) v.push_back(static_cast<sl_insn_struct *>(l->data));
  return dead_in(value, v, 0);
}

bool compare_masked(const sl_value_struct *dest, const sl_value_struct *c, float f) {
  if (!c) return false;
  if (sl_value_kind_of(c) == SL_VALUE_FLOAT) return c->f == f;
  if (sl_value_kind_of(c) != SL_VALUE_FLOAT4) return false;
  uint32_t m = sl_pass_write_mask(dest);
  for (int k = 0; k < 4; k++)
    if ((m >> k & 1u) && !(c->f4[k] == f)) return false;
  return true;
}

namespace {

enum class fired { no, advance, stay };

inline uint32_t base_op(const sl_insn_struct *i) { return sl_opcode_unsaturated(i->opcode); }
inline bool sat(const sl_insn_struct *i) { return sl_opcode_saturated_p(i->opcode); }
// The opcode op, saturating when like is.
inline uint32_t like(uint32_t op, const sl_insn_struct *i) { return sat(i) ? sl_pass_saturated(op) : op; }
inline sl_value_struct *ref(sl_value_struct *v) { return sl_value_ref(v); }
inline sl_value_struct *neg(sl_value_struct *v) { return sl_value_new_negate(v); }
inline bool same(const sl_value_struct *a, const sl_value_struct *b) { return a && b && sl_value_compare(a, b) == 0; }
inline bool negated(const sl_value_struct *v) { return v && sl_value_kind_of(v) == SL_VALUE_NEGATE; }
inline const sl_value_struct *through_negation(const sl_value_struct *v) {
  return negated(v) ? v->wrap.base : v;
}
inline bool single_p(const sl_value_struct *v) {
  uint32_t kind = sl_value_kind_of(through_negation(v));
  return kind == SL_VALUE_SCALAR || kind == SL_VALUE_FLOAT;
}

// Component-wise arithmetic on two constants.
template <class F>
sl_value_struct *combine(const sl_value_struct *a, const sl_value_struct *b, F f) {
  float x[4], y[4];
  if (!extract_vec(a, x) || !extract_vec(b, y)) return nullptr;
  return sl_value_new_float4(f(x[0], y[0]), f(x[1], y[1]), f(x[2], y[2]), f(x[3], y[3]));
}

// Where each register is next read or overwritten, recorded once per sweep
// by one scan of the program, so that asking whether a register is dead
// from a position on costs a search instead of a scan to the end.
//
// An instruction is found by its distance from the end of the program,
// which the sweep's changes leave alone for every instruction after the
// last one they touch. The instructions from there to the end are the
// clean suffix, whose recorded events still hold; a question about a
// position before it scans the few changed instructions first.
class next_use_index {
 public:
  void build(const sl_insn_gap_buffer &v) {
    const size_t n = v.size();
    // Counts per register, the table growing to one past the highest
    // register named (its span) as the events come.
    offsets_.assign(1, 0);
    for (size_t k = 0; k < n; k++) {
      each_event(v[k], [&](int32_t reg, bool) {
        if (size_t(reg) + 1 >= offsets_.size()) offsets_.resize(size_t(reg) + 2, 0);
        offsets_[size_t(reg) + 1]++;
      });
    }
    const size_t span = offsets_.size() - 1;
    for (size_t r = 0; r < span; r++) offsets_[r + 1] += offsets_[r];
    events_.resize(offsets_[span]);
    std::vector<uint32_t> fill(offsets_.begin(), offsets_.end() - 1);
    for (size_t k = 0; k < n; k++) {
      each_event(v[k], [&](int32_t reg, bool read) {
        events_[fill[size_t(reg)]++] = event{uint32_t(n - k), read};
      });
    }
    clean_ = n;
  }

  // The instructions up to and including index last (of a program now of
  // size instructions) may have changed, moved or appeared.
  void touched(size_t last, size_t size) {
    const size_t after = size > last + 1 ? size - (last + 1) : 0;
    if (after < clean_) clean_ = after;
  }

  // True when the register t names is overwritten before any read from
  // position from on, or never read again.
  bool dead(const sl_value_struct *t, const sl_insn_gap_buffer &v, size_t from) const {
    const int32_t reg = sl_pass_reg(t);
    if (reg < 0) return false;
    const size_t size = v.size();
    const size_t boundary = size - std::min(clean_, size);
    size_t k = from;
    for (; k < boundary; k++) {
      if (sl_pass_reads_reg(v[k], reg)) return false;
      if (sl_pass_plain_reg_p(v[k]->dest) && v[k]->dest->num == reg) return true;
    }
    if (k >= size || size_t(reg) + 1 >= offsets_.size()) return true;
    // Events of the register in program order, that is by falling distance
    // from the end: the first at or after k has distance at most size - k.
    const uint32_t limit = uint32_t(size - k);
    const event *first = events_.data() + offsets_[size_t(reg)];
    const event *last = events_.data() + offsets_[size_t(reg) + 1];
    const event *e = std::partition_point(first, last, [&](const event &x) { return x.distance > limit; });
    if (e == last) return true;
    return !e->read;
  }

 private:
  struct event {
    uint32_t distance;  // from the end of the program: size - index
    bool read;          // read (else overwritten whole) by the instruction
  };


  // Calls f(reg, true) for each register the instruction reads (once each)
  // and f(reg, false) for the plain register it overwrites when it does not
  // read it.
  template <class F>
  static void each_event(const sl_insn_struct *insn, F f) {
    int32_t seen[3];
    int count = 0;
    for (int k = 0; k < 3 && insn->src[k]; k++) {
      const int32_t reg = sl_value_reg_index(insn->src[k]);
      if (reg < 0 || std::find(seen, seen + count, reg) != seen + count) continue;
      seen[count++] = reg;
      f(reg, true);
    }
    if (sl_pass_plain_reg_p(insn->dest) && insn->dest->num >= 0 &&
        std::find(seen, seen + count, insn->dest->num) == seen + count)
      f(insn->dest->num, false);
  }

  std::vector<uint32_t> offsets_;  // per register, into events_
  std::vector<event> events_;
  size_t clean_ = 0;  // length of the clean suffix
};

struct peephole {
  sl_program_struct *p;
  sl_insn_gap_buffer v;
  next_use_index uses;

  // Whether the register t names is dead from position from on.
  bool dead_from(const sl_value_struct *t, size_t from) const { return uses.dead(t, v, from); }

  bool family(uint32_t bits) const { return (p->target & bits) != 0; }

  void erase(size_t k) {
    sl_insn_free(v[k]);
    v.erase(k);
  }
  void insert(size_t k, sl_insn_struct *insn) {
    if (insn) v.insert(k, insn);
  }
  sl_insn_struct *at(size_t k) const { return k < v.size() ? v[k] : nullptr; }

  // The register the destination of cur writes when cur writes exactly the
  // plain register that op names, and op's components are within cur's
  // write mask.
  bool feeds(const sl_insn_struct *cur, const sl_value_struct *op, const sl_insn_struct *user) const {
    if (!cur->dest || !sl_pass_plain_reg_p(op)) return false;
    const sl_value_struct *t = sl_value_base(cur->dest);
    if (!same(t, op)) return false;
    return (sl_pass_write_mask(user->dest) & ~sl_pass_write_mask(cur->dest)) == 0;
  }

  fired moves(size_t i);
  fired strength(size_t i);
  fired fusion(size_t i);
  fired negations(size_t i);
  fired constants_chain(size_t i);
  fired premultiply_pair(size_t i);
  fired compares(size_t i);
  fired affine_choice(size_t i);
  fired powers(size_t i);
  fired saturate_into(size_t i);
  fired selections(size_t i);
  fired texture_order(size_t i);

  // The rules in their order: the first that fires at a position wins.
  fired rules(size_t i) {
    for (auto rule : {&peephole::moves, &peephole::strength, &peephole::fusion, &peephole::negations,
                      &peephole::constants_chain, &peephole::premultiply_pair, &peephole::compares,
                      &peephole::affine_choice, &peephole::powers, &peephole::saturate_into,
                      &peephole::selections, &peephole::texture_order}) {
      fired f = (this->*rule)(i);
      if (f != fired::no) return f;
    }
    return fired::no;
  }

  bool sweep() {
    bool changed = false;
    uses.build(v);
    for (size_t i = 0; i < v.size();) {
      fired f = rules(i);
      if (f != fired::no) {
        changed = true;
        // A rule changes, moves or adds instructions up to i + 3 at most.
        uses.touched(i + 3, v.size());
      }
      if (f != fired::stay) i++;
    }
    return changed;
  }
};

// Rules 1 to 6: moves.
fired peephole::moves(size_t i) {
  sl_insn_struct *c = v[i], *n = at(i + 1);
  // A move of a result that nothing else reads: the operation writes the
  // move's destination.
  if (n && n->opcode == SL_OP_MOV && n->dest && n->src[0] && c->dest && feeds(c, n->src[0], n) &&
      dead_from(n->src[0], i + 2)) {
    sl_pass_set(&c->dest, ref(n->dest));
    erase(i + 1);
    return fired::advance;
  }
  if (c->opcode == SL_OP_MOV && c->dest && c->src[0]) {
    const sl_value_struct *unmasked = sl_value_kind_of(c->dest) == SL_VALUE_MASK ? c->dest->wrap.base : c->dest;
    if (same(c->src[0], unmasked)) {
      erase(i);
      return fired::stay;
    }
    uint32_t m = sl_pass_write_mask(c->dest);
    if (sl_value_kind_of(c->src[0]) == SL_VALUE_SCALAR && (m & (m - 1)) == 0 && m == 1u << c->src[0]->wrap.arg) {
      sl_pass_set(&c->src[0], ref(c->src[0]->wrap.base));
      return fired::advance;
    }
  }
  if (n && c->dest && n->dest && c->src[0] && n->src[0] && (c->opcode == SL_OP_MOV || c->opcode == SL_OP_MOV_SAT)) {
    int32_t r = sl_pass_reg(c->dest);
    bool same_reg = r >= 0 && sl_pass_reg(n->dest) == r;
    bool c_masked = sl_value_kind_of(c->dest) == SL_VALUE_MASK, n_masked = sl_value_kind_of(n->dest) == SL_VALUE_MASK;
    uint32_t m1 = sl_pass_write_mask(c->dest), m2 = sl_pass_write_mask(n->dest);
    if (n->opcode == c->opcode && same_reg && (c_masked || n_masked) && same(c->src[0], n->src[0]) &&
        sl_pass_reg(c->src[0]) != r) {
      sl_pass_set(&c->dest, sl_value_new_mask(sl_value_base(c->dest), m1 | m2));
      erase(i + 1);
      return fired::advance;
    }
    if (c->opcode == SL_OP_MOV && n->opcode == SL_OP_MOV && same_reg && c_masked && n_masked && (m1 & m2) &&
        sl_pass_reg(n->src[0]) != r) {
      // The later move overwrites part of what this one writes.
      if (!(m1 & ~m2)) {
        erase(i);
        return fired::stay;
      }
      sl_pass_set(&c->dest, sl_value_new_mask(sl_value_base(c->dest), m1 & ~m2));
      return fired::advance;
    }
  }
  if (c->opcode == SL_OP_AST && !(p->options & SL_OPTION_KEEP_IDENTITY_AST) && c->src[1] && c->src[2]) {
    const sl_value_struct *r0 = c->src[1], *r1 = c->src[2];
    auto is = [](const sl_value_struct *k, float x, float y) {
      return sl_value_kind_of(k) == SL_VALUE_FLOAT4 && k->f4[0] == x && k->f4[1] == y && k->f4[2] == 0 &&
             k->f4[3] == 0;
    };
    if (is(r0, 1, 0) && is(r1, 0, 1)) {
      sl_pass_rewrite(c, SL_OP_MOV, ref(c->dest), ref(c->src[0]));
      return fired::advance;
    }
  }
  return fired::no;
}

// Rules 7 to 12: constant operands.
fired peephole::strength(size_t i) {
  sl_insn_struct *c = v[i];
  uint32_t op = base_op(c);
  sl_value_struct *d = c->dest, *a = c->src[0], *b = c->src[1], *k = c->src[2];
  if (!d || !a) return fired::no;
  uint32_t mov = like(SL_OP_MOV, c);
  if ((op == SL_OP_ADD || op == SL_OP_MUL || op == SL_OP_MAD) && b && sl_pass_constant_p(a) && !sl_pass_constant_p(b)) {
    c->src[0] = b;
    c->src[1] = a;
    return fired::advance;
  }
  if (op == SL_OP_MUL && sl_pass_constant_p(b)) {
    if (compare_masked(d, b, -1)) {
      sl_pass_rewrite(c, mov, ref(d), neg(a));
      return fired::advance;
    }
    if (compare_masked(d, b, 0)) {
      sl_pass_rewrite(c, mov, ref(d), ref(b));
      return fired::advance;
    }
    if (compare_masked(d, b, 1)) {
      sl_pass_rewrite(c, mov, ref(d), ref(a));
      return fired::advance;
    }
  }
  if ((op == SL_OP_ADD || op == SL_OP_SUB) && compare_masked(d, b, 0)) {
    sl_pass_rewrite(c, mov, ref(d), ref(a));
    return fired::advance;
  }
  if (op == SL_OP_SUB && b && compare_masked(d, a, 0)) {
    sl_pass_rewrite(c, mov, ref(d), neg(b));
    return fired::advance;
  }
  if (op == SL_OP_MAD && b && k) {
    if (compare_masked(d, k, 0)) {
      sl_pass_rewrite(c, like(SL_OP_MUL, c), ref(d), ref(a), ref(b));
      return fired::advance;
    }
    if (compare_masked(d, b, 0)) {
      sl_pass_rewrite(c, mov, ref(d), ref(k));
      return fired::advance;
    }
    if (compare_masked(d, b, 1)) {
      sl_pass_rewrite(c, like(SL_OP_ADD, c), ref(d), ref(a), ref(k));
      return fired::advance;
    }
    if (compare_masked(d, b, -1)) {
      sl_pass_rewrite(c, like(SL_OP_SUB, c), ref(d), ref(k), ref(a));
      return fired::advance;
    }
  }
  return fired::no;
}

// Rules 17 to 19: negations.
fired peephole::negations(size_t i) {
  sl_insn_struct *c = v[i];
  uint32_t op = base_op(c);
  sl_value_struct *d = c->dest, *a = c->src[0], *b = c->src[1];
  if (!d || !a) return fired::no;
  if (c->opcode == SL_OP_SUB && negated(b)) {
    sl_pass_rewrite(c, SL_OP_ADD, ref(d), ref(a), ref(b->wrap.base));
    return fired::advance;
  }
  if (c->opcode == SL_OP_ADD && b && (negated(b) || negated(a))) {
    if (negated(b))
      sl_pass_rewrite(c, SL_OP_SUB, ref(d), ref(a), ref(b->wrap.base));
    else
      sl_pass_rewrite(c, SL_OP_SUB, ref(d), ref(b), ref(a->wrap.base));
    return fired::advance;
  }
  if ((op == SL_OP_MUL || op == SL_OP_MAD) && negated(a) && negated(b)) {
    sl_pass_set(&c->src[0], ref(a->wrap.base));
    sl_pass_set(&c->src[1], ref(b->wrap.base));
    return fired::advance;
  }
  return fired::no;
}

// Rules 13 to 16: a multiply or dot product fused with the addition after it.
fired peephole::fusion(size_t i) {
  sl_insn_struct *c = v[i], *n = at(i + 1);
  if (!n || !c->dest || !n->dest) return fired::no;
  uint32_t nop = base_op(n);
  if (c->opcode == SL_OP_MUL && !family(SL_FAMILY_SSE) && (nop == SL_OP_ADD || nop == SL_OP_SUB) && n->src[1]) {
    int32_t t = sl_pass_reg(c->dest);
    for (int pos = 0; pos < 2; pos++) {
      sl_value_struct *op = n->src[pos], *other = n->src[1 - pos];
      if (!feeds(c, op, n) || sl_pass_reg(other) == t || !dead_from(op, i + 2)) continue;
      sl_value_struct *a = ref(c->src[0]), *b = ref(c->src[1]), *addend;
      if (nop == SL_OP_ADD) {
        addend = ref(other);
      } else if (pos == 0) {
        addend = neg(other);
      } else {
        addend = ref(other);
        sl_value_struct *nb = neg(b);
        sl_value_unref(b);
        b = nb;
      }
      sl_pass_rewrite(c, like(SL_OP_MAD, n), ref(n->dest), a, b, addend);
      erase(i + 1);
      return fired::advance;
    }
  }
  if (c->opcode == SL_OP_DP3 && nop == SL_OP_ADD && c->src[1] && n->src[1] && feeds(c, n->src[0], n) &&
      dead_from(n->src[0], i + 2)) {
    sl_value_struct *w = sl_value_new_scalar(c->src[1], 3);
    bool plus_w = same(n->src[1], w);
    sl_value_unref(w);
    if (plus_w) {
      sl_pass_rewrite(c, like(SL_OP_DPH, n), ref(n->dest), ref(c->src[0]), ref(c->src[1]));
      erase(i + 1);
      return fired::advance;
    }
  }
  return fired::no;
}

// Rule 25: an unpremultiply of a premultiply.
fired peephole::premultiply_pair(size_t i) {
  sl_insn_struct *c = v[i], *n = at(i + 1);
  if (!n || !c->dest || !n->dest) return fired::no;
  if (c->opcode == SL_OP_MULA && n->opcode == SL_OP_DIVA && sl_pass_plain_reg_p(c->dest) && c->src[0] &&
      same(n->src[0], c->dest) && sl_pass_reg(c->src[0]) != c->dest->num) {
    bool into_t = same(n->dest, c->dest);
    if (into_t || dead_from(c->dest, i + 2)) {
      if (same(n->dest, c->src[0])) {
        erase(i + 1);
      } else {
        sl_pass_rewrite(n, SL_OP_MOV, ref(n->dest), ref(c->src[0]));
      }
      return fired::advance;
    }
  }
  return fired::no;
}

// Rule 33: a saturating move of a result becomes the saturating twin of
// the operation.
fired peephole::saturate_into(size_t i) {
  sl_insn_struct *c = v[i], *n = at(i + 1);
  if (!n || !c->dest || !n->dest) return fired::no;
  if (n->opcode == SL_OP_MOV_SAT && sl_pass_has_twin_p(c->opcode) && same(n->src[0], c->dest) &&
      (same(n->dest, c->dest) || dead_from(c->dest, i + 2))) {
    c->opcode = sl_pass_saturated(c->opcode);
    sl_pass_set(&c->dest, ref(n->dest));
    erase(i + 1);
    return fired::advance;
  }
  return fired::no;
}

// Rules 20 to 24: chains of constant affine maps.
fired peephole::constants_chain(size_t i) {
  sl_insn_struct *c = v[i], *n = at(i + 1);
  if (!n || !c->dest || !n->dest || !n->src[0] || !n->src[1]) return fired::no;
  if (!feeds(c, n->src[0], n) || !dead_from(n->src[0], i + 2)) return fired::no;
  uint32_t nop = base_op(n);
  sl_value_struct *a = c->src[0], *k1 = c->src[1], *k2 = c->src[2], *k3 = n->src[1], *k4 = n->src[2];
  auto mul = [](float x, float y) { return x * y; };
  auto add = [](float x, float y) { return x + y; };
  auto sub = [](float x, float y) { return x - y; };
  sl_value_struct *x = nullptr, *y = nullptr;
  uint32_t to = 0;
  if (c->opcode == SL_OP_MAD && sl_pass_constant_p(k1) && sl_pass_constant_p(k2) && sl_pass_constant_p(k3)) {
    if (nop == SL_OP_MAD && sl_pass_constant_p(k4)) {
      x = combine(k1, k3, mul);
      sl_value_struct *k23 = combine(k2, k3, mul);
      y = k23 ? combine(k23, k4, add) : nullptr;
      sl_value_unref(k23);
      to = SL_OP_MAD;
    } else if (nop == SL_OP_MUL) {
      x = combine(k1, k3, mul);
      y = combine(k2, k3, mul);
      to = SL_OP_MAD;
    } else if (nop == SL_OP_ADD || nop == SL_OP_SUB) {
      x = ref(k1);
      y = combine(k2, k3, nop == SL_OP_ADD ? +add : +sub);
      to = SL_OP_MAD;
    }
  } else if (c->opcode == SL_OP_MUL && nop == SL_OP_MUL && sl_pass_constant_p(k1) && sl_pass_constant_p(k3)) {
    x = combine(k1, k3, mul);
    to = SL_OP_MUL;
  } else if ((c->opcode == SL_OP_ADD || c->opcode == SL_OP_SUB) && nop == c->opcode && sl_pass_constant_p(k1) &&
             sl_pass_constant_p(k3)) {
    x = combine(k1, k3, add);
    to = c->opcode;
  }
  if (!to || !x || (to == SL_OP_MAD && !y)) {
    sl_value_unref(x);
    sl_value_unref(y);
    return fired::no;
  }
  sl_pass_rewrite(n, like(to, n), ref(n->dest), ref(a), x, y);
  erase(i);
  return fired::stay;
}

// Rules 26 and 27: choices decided at compile time.
fired peephole::compares(size_t i) {
  sl_insn_struct *c = v[i];
  if (base_op(c) != SL_OP_CMP || !c->dest || !c->src[2]) return fired::no;
  sl_value_struct *d = c->dest, *k = c->src[0], *a = c->src[1], *b = c->src[2];
  if (sl_pass_constant_p(k)) {
    float f[4];
    extract_vec(k, f);
    uint32_t m = sl_pass_write_mask(d);
    bool all_below = true, all_above = true;
    for (int j = 0; j < 4; j++) {
      if (!(m >> j & 1u)) continue;
      all_below = all_below && f[j] < 0.0f;
      all_above = all_above && f[j] >= 0.0f;
    }
    if (all_below || all_above) {
      sl_pass_rewrite(c, like(SL_OP_MOV, c), ref(d), ref(all_below ? a : b));
      return fired::advance;
    }
  }
  if (same(a, b)) {
    sl_pass_rewrite(c, like(SL_OP_MOV, c), ref(d), ref(a));
    return fired::advance;
  }
  return fired::no;
}

// Rule 28: the same affine map applied to both choices of a CMP or LRP is
// applied once to the choice.
fired peephole::affine_choice(size_t i) {
  sl_insn_struct *c = v[i], *n = at(i + 1), *x = at(i + 2);
  if (!n || !x || c->opcode != SL_OP_MAD || n->opcode != SL_OP_MAD) return fired::no;
  if (x->opcode != SL_OP_CMP && x->opcode != SL_OP_LRP) return fired::no;
  if (!sl_pass_plain_reg_p(c->dest) || !sl_pass_plain_reg_p(n->dest) || !x->dest || !x->src[2]) return fired::no;
  if (!sl_pass_constant_p(c->src[1]) || !sl_pass_constant_p(c->src[2]) || !same(c->src[1], n->src[1]) ||
      !same(c->src[2], n->src[2]))
    return fired::no;
  int32_t t1 = c->dest->num, t2 = n->dest->num;
  bool straight = same(x->src[1], c->dest) && same(x->src[2], n->dest);
  bool crossed = same(x->src[1], n->dest) && same(x->src[2], c->dest);
  if (t1 == t2 || !(straight || crossed)) return fired::no;
  int32_t d = sl_pass_reg(x->dest), sel = sl_pass_reg(x->src[0]);
  if (d == t1 || d == t2 || sel == t1 || sel == t2) return fired::no;
  // The new instructions go before both maps, so their inputs must not be
  // the result they write.
  if (d >= 0 && (sl_pass_reg(c->src[0]) == d || sl_pass_reg(n->src[0]) == d)) return fired::no;
  if (!sl_insn_swappable_p(c, n)) return fired::no;
  sl_value_struct *s = sl_pass_new_reg(p);
  sl_value_struct *first = straight ? c->src[0] : n->src[0], *second = straight ? n->src[0] : c->src[0];
  sl_insn_struct *choose = sl_pass_insn(x->opcode, ref(s), ref(x->src[0]), ref(first), ref(second));
  sl_insn_struct *map = sl_pass_insn(SL_OP_MAD, ref(x->dest), s, ref(c->src[1]), ref(c->src[2]));
  erase(i + 2);
  insert(i, map);
  insert(i, choose);
  return fired::advance;
}

// Rules 29 to 32: powers by constants.
fired peephole::powers(size_t i) {
  sl_insn_struct *c = v[i];
  if (base_op(c) != SL_OP_POW || !c->dest || !c->src[0] || !c->src[1]) return fired::no;
  sl_value_struct *d = c->dest, *a = c->src[0], *k = c->src[1];
  if (compare_masked(d, k, 0)) {
    sl_pass_rewrite(c, like(SL_OP_MOV, c), ref(d), sl_value_new_float(1.0f));
  } else if (compare_masked(d, k, 1)) {
    sl_pass_rewrite(c, like(SL_OP_MOV, c), ref(d), ref(a));
  } else if (compare_masked(d, k, 2)) {
    sl_pass_rewrite(c, like(SL_OP_MUL, c), ref(d), ref(a), ref(a));
  } else if (compare_masked(d, k, 3) || compare_masked(d, k, 4)) {
    bool cube = compare_masked(d, k, 3);
    sl_value_struct *s = sl_pass_new_reg(p);
    sl_insn_struct *square = sl_pass_insn(SL_OP_MUL, ref(s), ref(a), ref(a));
    if (cube)
      sl_pass_rewrite(c, like(SL_OP_MUL, c), ref(d), ref(a), s);
    else
      sl_pass_rewrite(c, like(SL_OP_MUL, c), ref(d), ref(s), s);
    insert(i, square);
  } else if (family(SL_FAMILY_SOFTWARE) && compare_masked(d, k, 0.5f)) {
    sl_value_struct *s = sl_pass_new_reg(p);
    sl_insn_struct *floor = (p->options & SL_OPTION_RELAXED)
                                ? sl_pass_insn(SL_OP_MOV, ref(s), ref(a))
                                : sl_pass_insn(SL_OP_MAX, ref(s), ref(a), sl_value_new_float(sl_pass_guard(p)));
    sl_insn_struct *rsq = sl_pass_insn(SL_OP_RSQ, sl_value_new_mask(s, sl_pass_write_mask(d)), ref(s));
    sl_pass_rewrite(c, like(SL_OP_MUL, c), ref(d), s, ref(a));
    insert(i, rsq);
    insert(i, floor);
  } else if (compare_masked(d, a, 2)) {
    sl_pass_rewrite(c, like(SL_OP_EX2, c), ref(d), ref(k));
  } else {
    return fired::no;
  }
  return fired::advance;
}

// Rules 34 and 35: the selections of a register that holds one value in
// all components are dropped in the next instruction.
fired peephole::selections(size_t i) {
  sl_insn_struct *c = v[i], *n = at(i + 1);
  if (!n || !sl_pass_plain_reg_p(c->dest) || sl_insn_scalar_insn_p(n) || !c->src[0]) return fired::no;
  uint32_t op = base_op(c);
  bool splat = sl_insn_splats_output_p(c);
  if (!splat) {
    // Operations whose components can differ even with single-value
    // sources are left out: DST, LIT and SCS compute different things per
    // component, MASK merges and SWZ selects per component, XPD leaves w
    // undefined; texture reads and the vector-machine operations are no
    // component-wise arithmetic.
    if (op == SL_OP_DST || op == SL_OP_LIT || op == SL_OP_SCS || op == SL_OP_MASK || op == SL_OP_SWZ ||
        op == SL_OP_XPD || sl_insn_tex_insn_p(c) || c->opcode >= SL_OP_SEL)
      return fired::no;
    for (int k = 0; k < 3 && c->src[k]; k++)
      if (!single_p(c->src[k])) return fired::no;
  }
  int32_t t = c->dest->num;
  bool changed = false;
  for (int k = 0; k < 3 && n->src[k]; k++) {
    const sl_value_struct *s = through_negation(n->src[k]);
    uint32_t kind = sl_value_kind_of(s);
    if ((kind != SL_VALUE_SCALAR && kind != SL_VALUE_SWIZZLE) || !same(s->wrap.base, c->dest) || s->wrap.reg != t)
      continue;
    sl_pass_set(&n->src[k], negated(n->src[k]) ? neg(c->dest) : ref(c->dest));
    changed = true;
  }
  return changed ? fired::advance : fired::no;
}

// Rule 36: a texture read at an interpolated coordinate sinks below reads
// at computed coordinates.
fired peephole::texture_order(size_t i) {
  sl_insn_struct *c = v[i], *n = at(i + 1);
  if (!n || !sl_insn_tex_insn_p(c) || !sl_insn_tex_insn_p(n) || c->opcode == SL_OP_TEX_T || n->opcode == SL_OP_TEX_T)
    return fired::no;
  if (sl_pass_reg(c->src[0]) >= 0 || sl_pass_reg(n->src[0]) < 0 || !sl_insn_swappable_p(c, n)) return fired::no;
  v[i] = n;
  v[i + 1] = c;
  return fired::advance;
}

}  // namespace

void sl_peephole_optimize(sl_program_struct *program) {
  peephole ph{program, {}, {}};
  ph.v.assign(sl_pass_load(program));
  for (;;) {
    while (ph.sweep()) {
    }
    sl_pass_store(program, ph.v.take());
    if (!sl_program_dead_code_elim(program)) break;
    ph.v.assign(sl_pass_load(program));
  }
  sl_program_lower_target(program);
}
