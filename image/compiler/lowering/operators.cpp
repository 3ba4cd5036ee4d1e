// Operator and constructor lowering.
#include "image/compiler/lowering/operators.h"

#include <cmath>
#include <vector>

#include "image/compiler/language/types.h"
#include "image/compiler/lowering/emit.h"
#include "image/compiler/lowering/expressions.h"
#include "toolkit/list.h"

namespace {

// Turns operator and constructor nodes into values, working results out at compile time when the
// operands are constants and emitting instructions otherwise. gsl_bc_unary and gsl_bc_binary lower
// their operands through gsl_bc_expr, pick folding or emission, and drop the operands before
// handing back a reference the caller owns. A positive number counts as true here, so some
// comparisons become a plain subtraction unless exact 0 and 1 are requested. Stores lower the left
// side as a target, which fills an lvalue that gsl_bc_lvalue_set then writes.
sl_value_struct *fold4(const sl_value_struct *a, const sl_value_struct *b, float (*f)(float, float)) {
  float c[4];
  for (int i = 0; i < 4; i++) c[i] = f(gsl_bc_const_component(a, i), b ? gsl_bc_const_component(b, i) : 0.0f);
  return sl_value_new_float4(c[0], c[1], c[2], c[3]);
}

// Both inputs have to carry the scalar fact, since a single vector operand can make the components
// of the result differ.
uint16_t scalar_if_both(gsl_bc_struct *bc, const sl_value_struct *a, const sl_value_struct *b) {
  return gsl_bc_value_is_scalar(bc, a) && gsl_bc_value_is_scalar(bc, b) ? GSL_BC_FACT_SCALAR : 0;
}

// Only switches facts on; with bits at 0 the value is left untouched.
void set_facts(gsl_bc_struct *bc, sl_value_struct *d, uint16_t bits) {
  if (bits) gsl_bc_set_value_flag(bc, d, bits, true);
}

// Re-lowers the operand as an assignment target and assigns value to it.
void assign_back(gsl_bc_struct *bc, gsl_expr_struct *operand, sl_value_struct *value) {
  // The value returned alongside a target is of no use, so it is released at once. The caller's
  // own reference to value survives the store, and increment goes on to return or release it.
  gsl_bc_lvalue_struct target = gsl_bc_lvalue_fresh();
  sl_value_unref(gsl_bc_expr(bc, operand, 0, &target));
  gsl_bc_lvalue_set(bc, &target, value);
}

// The operand is the current value, already lowered and still owned by gsl_bc_unary, so returning
// it takes a reference of its own. Prefix forms yield the new value and postfix forms the old one:
// from a constant 3, ++ stores 4 and yields 4 or 3.
sl_value_struct *increment(gsl_bc_struct *bc, gsl_expr_struct *expr, sl_value_struct *operand, bool post,
                           bool up) {
  gsl_expr_struct *op = expr->unary.operand;
  if (gsl_bc_const_p(operand)) {
    // Folding the step keeps a loop counter constant, which is what lets a loop condition fold
    // again on the next pass.
    sl_value_struct *n = fold4(operand, nullptr, up ? [](float x, float) { return x + 1.0f; }
                                                    : [](float x, float) { return x - 1.0f; });
    assign_back(bc, op, n);
    if (post) {
      sl_value_unref(n);
      return sl_value_ref(operand);
    }
    return n;
  }
  sl_value_struct *one = sl_value_new_float(1.0f);
  sl_value_struct *old = nullptr;
  // The copy is emitted before the add and the store, so the postfix result does not depend on
  // what the assignment does to the operand.
  if (post) {
    old = gsl_bc_new_reg(bc);
    gsl_bc_emit_mov(bc, old, operand);
  }
  sl_value_struct *n = gsl_bc_new_reg(bc);
  gsl_bc_emit2(bc, up ? SL_OP_ADD : SL_OP_SUB, n, operand, one);
  // A step of 1 keeps an integer an integer, so the operand's fact carries over.
  uint16_t bits = gsl_bc_value_is_integer(bc, operand) ? GSL_BC_FACT_INTEGER : 0;
  if (!post && gsl_bc_value_is_scalar(bc, operand)) bits |= GSL_BC_FACT_SCALAR;
  set_facts(bc, n, bits);
  assign_back(bc, op, n);
  sl_value_unref(one);
  if (post) {
    sl_value_unref(n);
    return old;
  }
  return n;
}

}  // namespace

// The operand is lowered once as a plain value and released at the end, so unary plus needs a
// second reference to return it. An unwanted target is reported, yet lowering continues. The
// complement operator and unknown codes return null after their error.
sl_value_struct *gsl_bc_unary(gsl_bc_struct *bc, gsl_expr_struct *expr, uint32_t, gsl_bc_lvalue_struct *target) {
  if (target) gsl_error(bc->parser, expr, "invalid lvalue (unary operator)");
  sl_value_struct *a = gsl_bc_expr(bc, expr->unary.operand, 0, nullptr);
  sl_value_struct *v = nullptr;
  switch (expr->unary.code) {
    case GSL_UNARY_NEGATE:
      v = gsl_bc_const_p(a) ? fold4(a, nullptr, [](float x, float) { return -x; }) : sl_value_new_negate(a);
      break;
    case GSL_UNARY_PLUS: v = sl_value_ref(a); break;
    case GSL_UNARY_COMPLEMENT: gsl_error(bc->parser, expr, "unimplemented unary operator"); break;
    case GSL_UNARY_NOT:
      if (gsl_bc_const_p(a)) {
        v = fold4(a, nullptr, [](float x, float) { return x > 0.0f ? 0.0f : 1.0f; });
      } else {
        v = gsl_bc_new_reg(bc);
        sl_value_struct *zero = sl_value_new_float(0.0f);
        // SGE gives 1 where 0 >= a, the same rule as the folded case: 0.3 yields 0, while 0 and -2
        // yield 1.
        gsl_bc_emit2(bc, SL_OP_SGE, v, zero, a);
        sl_value_unref(zero);
        set_facts(bc, v, GSL_BC_FACT_INTEGER | GSL_BC_FACT_BOOL);
      }
      break;
    case GSL_UNARY_PRE_INC: v = increment(bc, expr, a, false, true); break;
    case GSL_UNARY_PRE_DEC: v = increment(bc, expr, a, false, false); break;
    case GSL_UNARY_POST_INC: v = increment(bc, expr, a, true, true); break;
    case GSL_UNARY_POST_DEC: v = increment(bc, expr, a, true, false); break;
    default: gsl_internal_error(bc->parser, expr, "unknown unary operator"); break;
  }
  sl_value_unref(a);
  return v;
}

namespace {

// Zero stands for every type that is not a vector of two to four components, and lower_index turns
// it into an error.
int vector_components(gsl_bc_struct *bc, uint32_t type) {
  switch (gsl_type_index(gsl_type_simplify(bc->parser, type))) {
    case GSL_TYPE_VEC4:
    case GSL_TYPE_BVEC4:
    case GSL_TYPE_IVEC4: return 4;
    case GSL_TYPE_VEC3:
    case GSL_TYPE_BVEC3:
    case GSL_TYPE_IVEC3: return 3;
    case GSL_TYPE_VEC2:
    case GSL_TYPE_BVEC2:
    case GSL_TYPE_IVEC2: return 2;
    default: return 0;
  }
}

// As a value, the chosen component is splatted. As a target, lowering the base fills the lvalue
// first and the selection is then narrowed to one component; that path returns null, as do the
// error paths.
sl_value_struct *lower_index(gsl_bc_struct *bc, gsl_expr_struct *expr, gsl_bc_lvalue_struct *target) {
  sl_value_struct *base = gsl_bc_expr(bc, expr->binary.left, 0, target);
  sl_value_struct *index = gsl_bc_expr(bc, expr->binary.right, 0, nullptr);
  sl_value_struct *v = nullptr;
  int n = vector_components(bc, expr->binary.left->type);
  // Only a single constant float qualifies, so an index held in a register is refused while a
  // folded loop counter is accepted.
  if (sl_value_kind_of(index) != SL_VALUE_FLOAT) {
    gsl_error(bc->parser, expr, "array indices must be known at compile time");
  } else if (n == 0) {
    gsl_error(bc->parser, expr, "unsupported index operation");
  } else {
    // Flooring comes before the range test: 1.9 selects component 1, and -0.5 becomes -1 and is
    // refused. The negated form of the test also rejects NaN, and it has to precede the narrowing
    // casts.
    double c = std::floor(static_cast<double>(index->f));
    if (!(c >= 0 && c < n)) {
      gsl_error(bc->parser, expr, "invalid vector index");
    } else if (target) {
      target->sel[0] = static_cast<int8_t>(c);
      target->sel[1] = target->sel[2] = target->sel[3] = -1;
    } else {
      v = gsl_bc_splat(bc, base, static_cast<uint32_t>(c));
    }
  }
  sl_value_unref(base);
  sl_value_unref(index);
  return v;
}

// The left side is resolved before the right side is lowered, and the store follows both. When the
// assignment is itself a target it passes on the lvalue just written, so (a = b) = c stores to a
// twice. The result is the right side's value, not a reread of the left.
sl_value_struct *lower_assign(gsl_bc_struct *bc, gsl_expr_struct *expr, gsl_bc_lvalue_struct *target) {
  gsl_bc_lvalue_struct fresh = gsl_bc_lvalue_fresh();
  sl_value_unref(gsl_bc_expr(bc, expr->binary.left, 0, &fresh));
  sl_value_struct *v = gsl_bc_expr(bc, expr->binary.right, 0, nullptr);
  gsl_bc_lvalue_set(bc, &fresh, v);
  if (target) *target = fresh;
  return v;
}

// Takes over the caller's reference: it returns v itself, or releases v and returns the splat, so
// the result must replace the argument.
sl_value_struct *widen(gsl_bc_struct *bc, sl_value_struct *v, gsl_expr_struct *operand) {
  if (gsl_type_index(gsl_type_simplify(bc->parser, operand->type)) != GSL_TYPE_FLOAT) return v;
  sl_value_struct *w = gsl_bc_splat(bc, v, 0);
  sl_value_unref(v);
  return w;
}

// Comparisons fold to exactly 0 or 1 whatever the flags say, and the operands stay owned by the
// caller. Operators without a folding function return null after the error.
sl_value_struct *fold_binary(gsl_bc_struct *bc, gsl_expr_struct *expr, sl_value_struct *a, sl_value_struct *b) {
  float (*f)(float, float) = nullptr;
  switch (expr->binary.code) {
    case GSL_OP_ADD: f = [](float x, float y) { return x + y; }; break;
    case GSL_OP_SUB: f = [](float x, float y) { return x - y; }; break;
    case GSL_OP_MUL: f = [](float x, float y) { return x * y; }; break;
    case GSL_OP_DIV: f = [](float x, float y) { return x / y; }; break;
    case GSL_OP_EQ: f = [](float x, float y) { return x == y ? 1.0f : 0.0f; }; break;
    case GSL_OP_NE: f = [](float x, float y) { return x != y ? 1.0f : 0.0f; }; break;
    case GSL_OP_GT: f = [](float x, float y) { return x > y ? 1.0f : 0.0f; }; break;
    case GSL_OP_GE: f = [](float x, float y) { return x >= y ? 1.0f : 0.0f; }; break;
    case GSL_OP_LT: f = [](float x, float y) { return x < y ? 1.0f : 0.0f; }; break;
    case GSL_OP_LE: f = [](float x, float y) { return x <= y ? 1.0f : 0.0f; }; break;
    case GSL_OP_MOD: case GSL_OP_SHL: case GSL_OP_SHR: case GSL_OP_BIT_OR: case GSL_OP_BIT_AND:
    case GSL_OP_BIT_XOR: case GSL_OP_OR: case GSL_OP_AND: case GSL_OP_XOR:
      gsl_internal_error(bc->parser, expr, "unimplemented binary operator");
      return nullptr;
    default: gsl_internal_error(bc->parser, expr, "unknown binary operator"); return nullptr;
  }
  return fold4(a, b, f);
}

// Matches a single float constant only; a four-component constant of zeros does not qualify.
bool is_float_zero(const sl_value_struct *v) { return sl_value_kind_of(v) == SL_VALUE_FLOAT && v->f == 0.0f; }

// Two comparisons that exclude or include each other, combined into d.
void pair(gsl_bc_struct *bc, uint32_t op, uint32_t combine, sl_value_struct *d, sl_value_struct *a,
          sl_value_struct *b) {
  // d is written before the second comparison reads a and b, so it must be distinct from both.
  // Equality multiplies two SGE results: 2 and 2 give 1 * 1, 2 and 3 give 0 * 1. Inequality adds
  // two SLT results, of which at most one is 1, so the sum stays 0 or 1.
  sl_value_struct *q = gsl_bc_new_reg(bc);
  gsl_bc_emit2(bc, op, d, a, b);
  gsl_bc_emit2(bc, op, q, b, a);
  gsl_bc_emit2(bc, combine, d, d, q);
  sl_value_unref(q);
}

// Without GSL_BC_EXACT_BOOLEANS a comparison only has to be positive when true. For 5 > 2 the
// inexact result is 3 and the exact one 1, and only the exact form may carry the boolean fact.
sl_value_struct *emit_binary(gsl_bc_struct *bc, gsl_expr_struct *expr, uint32_t flags, sl_value_struct *a,
                             sl_value_struct *b) {
  bool exact = (flags & GSL_BC_EXACT_BOOLEANS) != 0;
  uint32_t code = expr->binary.code;
  // Against a constant zero the operand already is the answer: a > 0 becomes a, and a < 0 becomes
  // -a, with no instruction emitted.
  if (!exact && code == GSL_OP_GT && is_float_zero(b)) return sl_value_ref(a);
  if (!exact && code == GSL_OP_LT && is_float_zero(b)) return sl_value_new_negate(a);
  sl_value_struct *d = gsl_bc_new_reg(bc);
  uint16_t scalar = scalar_if_both(bc, a, b);
  uint16_t facts = scalar;
  switch (code) {
    case GSL_OP_ADD:
    case GSL_OP_SUB:
    case GSL_OP_MUL: {
      uint32_t op = code == GSL_OP_ADD ? SL_OP_ADD : code == GSL_OP_SUB ? SL_OP_SUB : SL_OP_MUL;
      gsl_bc_emit2(bc, op, d, a, b);
      if (gsl_bc_value_is_integer(bc, a) && gsl_bc_value_is_integer(bc, b)) facts |= GSL_BC_FACT_INTEGER;
      break;
    }
    case GSL_OP_DIV: {
      // Division multiplies by a reciprocal, so 3 / 2 is 3 * 0.5 = 1.5. Integer operands therefore
      // give no integer fact here.
      sl_value_struct *q = gsl_bc_new_reg(bc);
      apply_scalar_op1(bc, SL_OP_RCP, gsl_type_n_components(bc->parser, expr->binary.right->type), q, b);
      gsl_bc_emit2(bc, SL_OP_MUL, d, a, q);
      sl_value_unref(q);
      break;
    }
    case GSL_OP_EQ:
      pair(bc, SL_OP_SGE, SL_OP_MUL, d, a, b);
      facts |= GSL_BC_FACT_BOOL;
      break;
    case GSL_OP_NE:
      if (exact) {
        pair(bc, SL_OP_SLT, SL_OP_ADD, d, a, b);
        facts |= GSL_BC_FACT_BOOL;
      } else {
        // The distance is positive when the operands differ but can have any size, such as 4 for 7
        // and 3, so no boolean fact is set.
        gsl_bc_emit2(bc, SL_OP_SUB, d, a, b);
        gsl_bc_emit1(bc, SL_OP_ABS, d, d);
      }
      break;
    case GSL_OP_GT:
      if (exact) {
        gsl_bc_emit2(bc, SL_OP_SLT, d, b, a);
        facts |= GSL_BC_FACT_BOOL;
      } else {
        gsl_bc_emit2(bc, SL_OP_SUB, d, a, b);
      }
      break;
    case GSL_OP_GE:
      gsl_bc_emit2(bc, SL_OP_SGE, d, a, b);
      facts |= GSL_BC_FACT_BOOL;
      break;
    case GSL_OP_LT:
      if (exact) {
        gsl_bc_emit2(bc, SL_OP_SLT, d, a, b);
        facts |= GSL_BC_FACT_BOOL;
      } else {
        // Swapping the operands makes the difference positive when a < b.
        gsl_bc_emit2(bc, SL_OP_SUB, d, b, a);
      }
      break;
    case GSL_OP_LE:
      gsl_bc_emit2(bc, SL_OP_SGE, d, b, a);
      facts |= GSL_BC_FACT_BOOL;
      break;
    case GSL_OP_MOD: case GSL_OP_SHL: case GSL_OP_SHR: case GSL_OP_BIT_OR: case GSL_OP_BIT_AND:
    case GSL_OP_BIT_XOR: case GSL_OP_OR: case GSL_OP_AND: case GSL_OP_XOR:
      gsl_internal_error(bc->parser, expr, "unimplemented binary operator");
      return d;
    default: gsl_internal_error(bc->parser, expr, "unknown binary operator"); return d;
  }
  set_facts(bc, d, facts);
  return d;
}

}  // namespace

// Indexing, sequences and assignment leave early because they can fill a target. A sequence lowers
// its left side for its effects alone and gives flags and target to the right side.
sl_value_struct *gsl_bc_binary(gsl_bc_struct *bc, gsl_expr_struct *expr, uint32_t flags,
                               gsl_bc_lvalue_struct *target) {
  switch (expr->binary.code) {
    case GSL_OP_INDEX: return lower_index(bc, expr, target);
    case GSL_OP_SEQUENCE:
      sl_value_unref(gsl_bc_expr(bc, expr->binary.left, 0, nullptr));
      return gsl_bc_expr(bc, expr->binary.right, flags, target);
    case GSL_OP_ASSIGN: return lower_assign(bc, expr, target);
    default: break;
  }
  if (target) gsl_error(bc->parser, expr, "invalid lvalue (binary operator)");
  sl_value_struct *a = gsl_bc_expr(bc, expr->binary.left, 0, nullptr);
  sl_value_struct *b = gsl_bc_expr(bc, expr->binary.right, 0, nullptr);
  uint32_t code = expr->binary.code;
  // A float combined with a vector has to reach every component, so 2.0 * v splats the 2.0 first.
  // The divisor stays as it is, matching the component count emit_binary takes from its type for
  // the reciprocal.
  bool vector_result = gsl_type_index(gsl_type_simplify(bc->parser, expr->type)) != GSL_TYPE_FLOAT;
  if (vector_result && (code == GSL_OP_ADD || code == GSL_OP_SUB || code == GSL_OP_MUL || code == GSL_OP_DIV)) {
    a = widen(bc, a, expr->binary.left);
    if (code != GSL_OP_DIV) b = widen(bc, b, expr->binary.right);
  }
  sl_value_struct *v =
      gsl_bc_const_p(a) && gsl_bc_const_p(b) ? fold_binary(bc, expr, a, b) : emit_binary(bc, expr, flags, a, b);
  sl_value_unref(a);
  sl_value_unref(b);
  return v;
}

// Arguments are lowered and converted first, then packed from component 0 upwards with p as the
// next free one. Register arguments are moved as they come, while constants are gathered for one
// final move. For vec4(v2, 1.0, 0.5) that is a full-width move of v2, then one write of the last
// two components.
sl_value_struct *gsl_bc_constructor(gsl_bc_struct *bc, gsl_expr_struct *expr) {
  gsl_parser_struct *parser = bc->parser;
  uint32_t base_type = gsl_type_base_type(parser, expr->type);
  int n = gsl_type_n_components(parser, expr->type);
  if (base_type == GSL_BC_BASE_NONE || n < 1 || n > 4) {
    gsl_error(parser, expr, "unimplemented constructor type");
    if (n > 4 || base_type == GSL_BC_BASE_NONE) return nullptr;
  }
  if (!expr->ctor.args) {
    gsl_error(parser, expr, "no arguments to constructor");
    return nullptr;
  }
  std::vector<sl_value_struct *> args;
  std::vector<int> counts;
  for (x_list_struct *l = expr->ctor.args; l; l = l->next) {
    auto *arg = static_cast<gsl_expr_struct *>(l->data);
    // The number itself becomes visible here: float(a > b) with 5 and 2 must be 1, not the
    // difference 3.
    sl_value_struct *v = gsl_bc_expr(bc, arg, GSL_BC_EXACT_BOOLEANS, nullptr);
    sl_value_struct *c = gsl_bc_coerce_value(bc, v, gsl_type_base_type(parser, arg->type), base_type);
    sl_value_unref(v);
    args.push_back(c);
    counts.push_back(gsl_type_n_components(parser, arg->type));
    if (n == 1) break;  // further arguments are ignored
  }
  sl_value_struct *result = nullptr;
  if (n == 1) {
    result = gsl_bc_splat(bc, args[0], 0);
  } else {
    float constants[4] = {0, 0, 0, 0};
    uint32_t const_mask = 0;
    bool all_const = true, done = false;
    size_t next = 0;
    int p = 0;
    while (p < n && !done) {
      if (next >= args.size()) {
        gsl_error(parser, expr, "vector constructor doesn't define all elements");
        break;
      }
      sl_value_struct *arg = args[next];
      int k = counts[next];
      next++;
      if (k == 0 || k > 4) gsl_error(parser, expr, "unsupported constructor argument type");
      // A lone scalar fills the whole vector, as in vec3(0.5); done then skips the constant merge.
      if (args.size() == 1 && k == 1) {
        result = gsl_bc_splat(bc, arg, 0);
        const_mask = 0;
        done = true;
        break;
      }
      if (gsl_bc_const_p(arg)) {
        // The bound keeps a long argument inside the array: a vec3 arriving at p = 2 contributes
        // two components.
        for (int i = 0; i < k && p + i < 4; i++) {
          constants[p + i] = gsl_bc_const_component(arg, i);
          const_mask |= 1u << (p + i);
        }
      } else {
        all_const = false;
        if (!result) result = gsl_bc_new_reg(bc);
        // A register argument is written from p through the last component whatever its length.
        // Later arguments or the final constant move overwrite the excess, and components before p
        // lie outside the mask.
        static const uint32_t tail_masks[4] = {15, 14, 12, 8};
        sl_value_struct *dest = sl_value_new_mask(result, tail_masks[p & 3]);
        // Rotates the source so its first component lands on p: at p = 1, r is 3 and the swizzle
        // (3, 0, 1, 2) puts x into y and y into z.
        uint32_t r = static_cast<uint32_t>((4 - p) & 3);
        sl_value_struct *src =
            k == 1 ? sl_value_new_scalar(arg, 0) : sl_value_new_swizzle(arg, r, (r + 1) & 3, (r + 2) & 3, (r + 3) & 3);
        gsl_bc_emit_mov(bc, dest, src);
        sl_value_unref(dest);
        sl_value_unref(src);
      }
      p += k;
    }
    if (!done && next < args.size()) gsl_warning(parser, expr, "constructor has unused arguments");
    // This has to follow the register moves, whose tail writes would otherwise cover the
    // constants. If every argument was constant, the float4 itself is the result: vec2(1, 2) gives
    // (1, 2, 0, 0).
    if (!done && const_mask) {
      sl_value_struct *c = sl_value_new_float4(constants[0], constants[1], constants[2], constants[3]);
      if (all_const) {
        sl_value_unref(result);
        result = c;
      } else {
        sl_value_struct *dest = sl_value_new_mask(result, const_mask);
        gsl_bc_emit_mov(bc, dest, c);
        sl_value_unref(dest);
        sl_value_unref(c);
      }
    }
  }
  for (sl_value_struct *v : args) sl_value_unref(v);
  return result;
}
