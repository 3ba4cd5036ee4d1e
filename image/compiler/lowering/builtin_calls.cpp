// Built-in function lowering.
#include "image/compiler/lowering/builtin_calls.h"

#include <cstdlib>

#include "image/compiler/language/types.h"
#include "image/compiler/lowering/builtin_fold.h"
#include "image/compiler/lowering/driver.h"
#include "image/compiler/lowering/emit.h"
#include "image/compiler/lowering/expressions.h"
#include "image/compiler/lowering/transcendentals.h"
#include "toolkit/list.h"

namespace {

// Turns a call of a built-in function into shader instructions, or into a constant when the
// arguments allow it. gsl_bc_builtin_call evaluates the arguments, tries folding if they are all
// constants, and otherwise hands a fresh register to lower, whose switch on the function number
// writes the result there or yields another value. Texture cases also update state in
// gsl_bc_struct: the locals reserved for a unit's matrix and extent, and the sets of units read.
// Values are reference counted: temporaries go to the call's held member, and arguments are
// released by gsl_bc_builtin_call.
const char *const target_literals[10] = {"RECT", "1D", "1D_SHADOW", "2D", "RECT",
                                         "2D_SHADOW", "RECT_SHADOW", "3D", "3D_RECT", "CUBE"};

// First of the consecutive attribute numbers for texture coordinates in a fragment program; the
// vertex numbering below differs, so the stage must be known before n is added.
constexpr int FRAGMENT_TEXCOORD0 = 21;
constexpr int VERTEX_TEXCOORD0 = 1;

// Returns null when the unit has no record yet, which callers take as the cue to reserve locals
// and add one.
gsl_bc_unit_local *find_record(x_list_struct *list, uint32_t unit) {
  for (x_list_struct *l = list; l; l = l->next) {
    auto *r = static_cast<gsl_bc_unit_local *>(l->data);
    if (r->unit == unit) return r;
  }
  return nullptr;
}

// The caller's list head is updated in place. The record is plain malloc memory that belongs to
// the list from here on.
gsl_bc_unit_local *new_record(x_list_struct **list, uint32_t unit, uint32_t local) {
  auto *r = static_cast<gsl_bc_unit_local *>(malloc(sizeof(gsl_bc_unit_local)));
  if (!r) abort();
  r->unit = unit;
  r->local = local;
  *list = x_list_prepend_(*list, r, nullptr);
  return r;
}

bool texture_p(const sl_value_struct *v) { return sl_value_kind_of(v) == SL_VALUE_TEXTURE; }

// The values a lowering makes, released at its end.
class held {
 public:
  ~held() {
    for (int i = 0; i < count_; i++) sl_value_unref(values_[i]);
  }
  sl_value_struct *keep(sl_value_struct *v) {
    // Takes over the caller's reference, so a kept value must not be released by hand. The largest
    // user, case 26 of lower, keeps at most seven values; one beyond sixteen would be handed back
    // without being recorded.
    if (count_ < 16) values_[count_++] = v;
    return v;
  }

 private:
  sl_value_struct *values_[16];
  int count_ = 0;
};

bool float_param(gsl_bc_struct *bc, uint32_t type) {
  return gsl_type_index(gsl_type_simplify(bc->parser, type)) == GSL_TYPE_FLOAT;
}

}  // namespace

// The caller owns the returned value. A target with both stage bits set counts as a vertex target,
// and one with neither gets the constant 0.0. For n = 2 a fragment program reads attribute 23 and
// a vertex program attribute 3.
sl_value_struct *gsl_bc_texcoord_value(gsl_bc_struct *bc, int n) {
  uint32_t stage = bc->target & SL_STAGE_MASK;
  if ((stage & SL_STAGE_FRAGMENT) && !(stage & SL_STAGE_VERTEX)) return sl_value_new_attrib(FRAGMENT_TEXCOORD0 + n);
  if (stage & SL_STAGE_VERTEX) return sl_value_new_attrib(VERTEX_TEXCOORD0 + n);
  return sl_value_new_float(0.0f);
}

void gsl_bc_note_texture_ref(gsl_bc_struct *bc, sl_value_struct *texture, sl_value_struct *coord) {
  uint32_t unit = texture->tex.unit;
  // Units of 32 and above get no bit, which avoids an oversized shift; they leave both masks
  // unchanged.
  uint32_t bit = unit < 32 ? 1u << unit : 0;
  bc->units_read |= bit;
  gsl_bc_reg_fact_struct *info = gsl_bc_reg_like_p(coord) ? gsl_bc_reg_info(bc, sl_value_reg_index(coord), false)
                                                          : nullptr;
  // A read counts as "elsewhere" unless the coordinate register is known to hold this same unit's
  // transformed coordinate, a fact that apply_sampler_matrix records. Reading unit 1 at a
  // coordinate made for unit 0 therefore sets bit 1 in both masks.
  if (info && (info->facts & GSL_BC_FACT_SAMPLER_COORD)) {
    if (info->unit != unit) bc->units_read_elsewhere |= bit;
  } else {
    bc->units_read_elsewhere |= bit;
  }
}

void apply_sampler_matrix(gsl_bc_struct *bc, sl_value_struct *dest, sl_value_struct *texture,
                          sl_value_struct *coord) {
  uint32_t unit = texture->tex.unit;
  gsl_bc_unit_local *record = find_record(bc->sampler_transforms, unit);
  // The two locals are reserved on first use and must be consecutive, as only the first number is
  // stored. Later calls for the unit reuse them, so the matrix has one home per unit.
  if (!record) record = new_record(&bc->sampler_transforms, unit, gsl_bc_take_locals(bc, 2));
  sl_value_struct *r0 = sl_value_new_local(static_cast<int32_t>(record->local));
  sl_value_struct *r1 = sl_value_new_local(static_cast<int32_t>(record->local + 1));
  if (gsl_bc_require_target(bc, SL_FAMILY_MASK, SL_FAMILY_ENGINE)) {
    gsl_bc_emit3(bc, SL_OP_AST, dest, coord, r0, r1);
  } else {
    sl_value_struct *t = gsl_bc_new_reg(bc);
    // Copies x and y to a temporary with z and w zeroed. The copy also lets dest and coord be the
    // same register: writing dest.x would otherwise spoil the input of the second product.
    sl_insn_struct *swz = gsl_bc_emit1(bc, SL_OP_SWZ, t, coord);
    swz->imm[0] = 0;
    swz->imm[1] = 1;
    swz->imm[2] = SL_SWZ_ZERO;
    swz->imm[3] = SL_SWZ_ZERO;
    sl_value_struct *dx = sl_value_new_mask(dest, 1), *dy = sl_value_new_mask(dest, 2);
    // DPH takes the fourth component of its first operand as 1, so with z at 0 this gives x * r0.x
    // + y * r0.y + r0.w. A row of (2, 0, 0, 5) turns x = 3 into 11.
    gsl_bc_emit2(bc, SL_OP_DPH, dx, t, r0);
    gsl_bc_emit2(bc, SL_OP_DPH, dy, t, r1);
    sl_value_unref(dx);
    sl_value_unref(dy);
    sl_value_unref(t);
  }
  sl_value_unref(r0);
  sl_value_unref(r1);
  // The fact is noted only when the untouched first texture coordinate of a fragment program goes
  // into a register; gsl_bc_note_texture_ref later compares the unit stored here. The kind test
  // comes before num is read, since num is taken as an attribute number.
  if ((bc->target & SL_STAGE_FRAGMENT) && sl_value_kind_of(coord) == SL_VALUE_ATTRIB &&
      coord->num == FRAGMENT_TEXCOORD0 && sl_value_kind_of(dest) == SL_VALUE_REG) {
    gsl_bc_reg_fact_struct *info = gsl_bc_reg_info(bc, dest->num, true);
    if (info) {
      info->facts |= GSL_BC_FACT_SAMPLER_COORD;
      info->unit = static_cast<uint8_t>(unit);
    }
  }
}

// Reserves one local per unit on first request and gives the same number on later ones, so
// repeated size or extent queries share it.
uint32_t gsl_bc_intern_sampler_extent(gsl_bc_struct *bc, uint32_t unit) {
  gsl_bc_unit_local *record = find_record(bc->sampler_extents, unit);
  if (!record) record = new_record(&bc->sampler_extents, unit, gsl_bc_take_locals(bc, 1));
  return record->local;
}

namespace {

// Working state of one call: the evaluated arguments, their component counts for folding, and n,
// the component count of the result. arg entries are released by gsl_bc_builtin_call, not by h.
struct call {
  gsl_bc_struct *bc = nullptr;
  gsl_expr_struct *expr = nullptr;
  const gsl_builtin_struct *overload = nullptr;
  uint32_t flags = 0;
  int argc = 0;
  sl_value_struct *arg[4] = {};
  int counts[4] = {};
  int n = 0;
  held h;

  // The record holds three parameter words, so a fourth argument has no type here and reads as 0.
  uint32_t param(int i) const { return i < 3 ? overload->params[i] : 0; }
  // Argument i through component x when its parameter type is float.
  sl_value_struct *widened(int i) {
    // A vector parameter comes back as the argument itself and is not kept, since its reference is
    // already owned by arg.
    if (!float_param(bc, param(i))) return arg[i];
    return h.keep(gsl_bc_splat(bc, arg[i], 0));
  }
  sl_value_struct *scalar(sl_value_struct *v, uint32_t c) { return h.keep(sl_value_new_scalar(v, c)); }
  sl_value_struct *neg(sl_value_struct *v) { return h.keep(sl_value_new_negate(v)); }
  sl_value_struct *f(float v) { return h.keep(sl_value_new_float(v)); }
  sl_value_struct *reg() { return h.keep(gsl_bc_new_reg(bc)); }
  sl_value_struct *literal(const sl_value_struct *texture) {
    uint32_t t = texture->tex.target;
    // A target number outside the table falls back to its first entry.
    return h.keep(sl_value_new_literal(target_literals[t < 10 ? t : 0]));
  }
  // Marks d as having equal components when the first argument has them, and with two set also the
  // second. min(scalar, vector) must pass true, or the vector's other components would be lost.
  void scalar_fact(sl_value_struct *d, bool two) {
    bool s = gsl_bc_value_is_scalar(bc, arg[0]) && (!two || gsl_bc_value_is_scalar(bc, arg[1]));
    if (s) gsl_bc_set_value_flag(bc, d, GSL_BC_FACT_SCALAR, true);
  }
  void facts(sl_value_struct *d, uint16_t bits) { gsl_bc_set_value_flag(bc, d, bits, true); }
};

void unimplemented(call &c) {
  gsl_warning(c.bc->parser, c.expr, "builtin function `%s' unimplemented",
              c.expr->call.decl->name ? c.expr->call.decl->name : "");
}

// Lowers the call into d; returns the call's value (a new reference), which
// is d itself unless the function yields something else.
sl_value_struct *lower(call &c, uint32_t fn, sl_value_struct *d) {
  gsl_bc_struct *bc = c.bc;
  sl_value_struct *x = c.arg[0], *y = c.arg[1], *a = c.arg[2];
  int n = c.n;
  // With exact set, comparisons must yield 0 or 1. Without it a result only has to be positive for
  // true, which saves instructions.
  bool exact = (c.flags & GSL_BC_EXACT_BOOLEANS) != 0;
  switch (fn) {
    // 180 gives about 3.1416; the factor in the next case undoes it.
    case 0: gsl_bc_emit2(bc, SL_OP_MUL, d, c.f(0.01745329238474369f), x); c.scalar_fact(d, false); break;
    case 1: gsl_bc_emit2(bc, SL_OP_MUL, d, c.f(57.295780181884766f), x); c.scalar_fact(d, false); break;
    case 2: gsl_bc_emit_range_reduce_pi_pi(bc, d, x); gsl_bc_emit_sin(bc, n, d, d); break;
    case 3: gsl_bc_emit_range_reduce_pi_pi(bc, d, x); gsl_bc_emit_cos(bc, n, d, d); break;
    case 4:
    case 92: {
      // Tangent as sine over cosine. The second register is needed because both must exist at
      // once; sine is taken first, since the cosine then overwrites the angle in t. Case 92 skips
      // the range reduction, so its argument must already be in range.
      sl_value_struct *t = c.reg();
      if (fn == 4) {
        gsl_bc_emit_range_reduce_pi_pi(bc, t, x);
        gsl_bc_emit_sin(bc, n, d, t);
        gsl_bc_emit_cos(bc, n, t, t);
      } else {
        gsl_bc_emit_sin(bc, n, d, x);
        gsl_bc_emit_cos(bc, n, t, x);
      }
      apply_scalar_op1(bc, SL_OP_RCP, n, t, t);
      gsl_bc_emit2(bc, SL_OP_MUL, d, d, t);
      c.scalar_fact(d, false);
      break;
    }
    case 90: gsl_bc_emit_sin(bc, n, d, x); break;
    case 91: gsl_bc_emit_cos(bc, n, d, x); break;
    case 5: gsl_bc_emit_asin(bc, d, x, n); break;
    case 6:
      gsl_bc_emit_asin(bc, d, x, n);
      // Builds arccosine from the arcsine already in d: for x = 1 that is 1.5708 - 1.5708 = 0.
      gsl_bc_emit2(bc, SL_OP_SUB, d, c.f(1.5707963705062866f), d);
      c.scalar_fact(d, false);
      break;
    case 7:
      // The same function number serves both forms; the argument count picks the two-argument
      // arctangent.
      if (c.argc >= 2)
        gsl_bc_emit_atan2(bc, d, x, y, n);
      else
        gsl_bc_emit_atan(bc, d, x, n);
      break;
    case 8: {
      sl_value_struct *args[2] = {x, y};
      apply_scalar_op(bc, SL_OP_POW, n, 2, d, args);
      break;
    }
    case 9:
      // e to the x as a power of two: x = 1 gives 2 to the 1.4427, about 2.718. The case below
      // scales the base-two logarithm the other way.
      gsl_bc_emit2(bc, SL_OP_MUL, d, x, c.f(1.4426950216293335f));
      apply_scalar_op1(bc, SL_OP_EX2, n, d, d);
      break;
    case 10:
      apply_scalar_op1(bc, SL_OP_LG2, n, d, x);
      gsl_bc_emit2(bc, SL_OP_MUL, d, d, c.f(0.6931471824645996f));
      c.scalar_fact(d, false);
      break;
    case 11: apply_scalar_op1(bc, SL_OP_EX2, n, d, x); break;
    case 12: apply_scalar_op1(bc, SL_OP_LG2, n, d, x); break;
    case 13: gsl_bc_emit_sqrt(bc, n, d, x); break;
    case 14: apply_scalar_op1(bc, SL_OP_RSQ, n, d, x); break;
    case 15: gsl_bc_emit1(bc, SL_OP_ABS, d, x); c.scalar_fact(d, false); break;
    case 16:
      // CMP picks its second operand when the first is below zero, else the third. For x = -2 the
      // first step gives -1 and the second keeps it; for 3 they give 0, then 1; for 0 the result
      // stays 0.
      gsl_bc_emit3(bc, SL_OP_CMP, d, x, c.f(-1.0f), c.f(0.0f));
      gsl_bc_emit3(bc, SL_OP_CMP, d, c.neg(x), c.f(1.0f), d);
      c.scalar_fact(d, false);
      break;
    case 17: gsl_bc_emit1(bc, SL_OP_FLR, d, x); c.scalar_fact(d, false); break;
    case 18:
      // Ceiling as the negated floor of -x: 1.2 gives floor(-1.2) = -2 in d, and the value
      // returned is -d = 2. The result is thus a new value and not d.
      gsl_bc_emit1(bc, SL_OP_FLR, d, c.neg(x));
      c.scalar_fact(d, false);
      return sl_value_new_negate(d);
    case 19: gsl_bc_emit1(bc, SL_OP_FRC, d, x); c.scalar_fact(d, false); break;
    case 20: {
      bool fy = float_param(bc, c.param(1));
      sl_value_struct *yy = fy ? c.scalar(y, 0) : y;
      // A float divisor needs a single reciprocal, a vector one per component.
      if (fy)
        gsl_bc_emit1(bc, SL_OP_RCP, d, yy);
      else
        apply_scalar_op1(bc, SL_OP_RCP, n, d, y);
      // Computes x - y * floor(x / y), so the result takes the sign of y: -1 and 3 give a floor of
      // -1, a product of -3 and a result of 2.
      gsl_bc_emit2(bc, SL_OP_MUL, d, x, d);
      gsl_bc_emit1(bc, SL_OP_FLR, d, d);
      gsl_bc_emit2(bc, SL_OP_MUL, d, d, yy);
      gsl_bc_emit2(bc, SL_OP_SUB, d, x, d);
      c.scalar_fact(d, false);
      break;
    }
    case 21:
    case 22: {
      sl_value_struct *yy = c.widened(1);
      gsl_bc_emit2(bc, fn == 21 ? SL_OP_MIN : SL_OP_MAX, d, x, yy);
      // The integer fact needs both operands, as either may be the one chosen.
      if (gsl_bc_value_is_integer(bc, x) && gsl_bc_value_is_integer(bc, yy)) c.facts(d, GSL_BC_FACT_INTEGER);
      c.scalar_fact(d, true);
      break;
    }
    case 23: {
      sl_value_struct *lo = c.widened(1), *hi = c.widened(2);
      // Limits of exactly 0.0 and 1.0 need just one saturating move. Both must be constants,
      // because other values are not known while compiling.
      if (sl_value_kind_of(lo) == SL_VALUE_FLOAT && lo->f == 0.0f && sl_value_kind_of(hi) == SL_VALUE_FLOAT &&
          hi->f == 1.0f) {
        gsl_bc_emit1(bc, SL_OP_MOV_SAT, d, x);
      } else {
        // The lower limit is applied last, so it wins if the limits are crossed: with lo = 2 and
        // hi = 1 the result is 2.
        gsl_bc_emit2(bc, SL_OP_MIN, d, x, hi);
        gsl_bc_emit2(bc, SL_OP_MAX, d, d, lo);
      }
      break;
    }
    // LRP weights its second operand by the first and its third by the rest, hence y before x: x =
    // 10, y = 20 and a weight of 0.25 give 5 + 7.5 = 12.5.
    case 24: gsl_bc_emit3(bc, SL_OP_LRP, d, c.widened(2), y, x); break;
    case 25: gsl_bc_emit2(bc, SL_OP_SGE, d, y, c.widened(0)); break;
    case 26: {
      sl_value_struct *t = c.reg();
      sl_value_struct *xx = c.widened(0), *yy = c.widened(1);
      gsl_bc_emit2(bc, SL_OP_SUB, d, yy, xx);
      if (float_param(bc, c.param(1))) {
        gsl_bc_emit1(bc, SL_OP_RCP, d, c.scalar(d, 0));
        gsl_bc_emit2(bc, SL_OP_SUB, t, a, c.scalar(xx, 0));
      } else {
        apply_scalar_op1(bc, SL_OP_RCP, n, d, d);
        gsl_bc_emit2(bc, SL_OP_SUB, t, a, xx);
      }
      // Saturation clamps the position between the edges to 0..1. With edges 0 and 4 and a = 1, d
      // is 0.25.
      gsl_bc_emit2(bc, SL_OP_MUL_SAT, d, d, t);
      // t must be made from d before d is squared. Continuing with 0.25: t = 3 - 0.5 = 2.5, d =
      // 0.0625, and the product is 0.15625.
      gsl_bc_emit2(bc, SL_OP_MUL, t, c.f(2.0f), d);
      gsl_bc_emit2(bc, SL_OP_SUB, t, c.f(3.0f), t);
      gsl_bc_emit2(bc, SL_OP_MUL, d, d, d);
      gsl_bc_emit2(bc, SL_OP_MUL, d, d, t);
      if (gsl_bc_value_is_scalar(bc, a)) c.facts(d, GSL_BC_FACT_SCALAR);
      break;
    }
    case 27:
      // The dot width comes from the parameter type, since the result is a float and n does not
      // tell the vector's size.
      gsl_bc_emit_dot(bc, c.param(0), d, x, x);
      gsl_bc_emit_sqrt(bc, n, d, d);
      break;
    case 28:
      gsl_bc_emit2(bc, SL_OP_SUB, d, x, y);
      gsl_bc_emit_dot(bc, c.param(0), d, d, d);
      gsl_bc_emit_sqrt(bc, n, d, d);
      break;
    case 29: gsl_bc_emit_dot(bc, c.param(0), d, x, y); break;
    case 30: gsl_bc_emit2(bc, SL_OP_XPD, d, x, y); break;
    // normalize, faceforward and reflect build a vector from a dot product
    // in d: the dot's scalar fact no longer holds once the vector is
    // written, or the result's components would be read as its first.
    case 31:
      gsl_bc_emit_dot(bc, c.param(0), d, x, x);
      apply_scalar_op1(bc, SL_OP_RSQ, 1, d, d);
      // For (3, 4) the dot is 25, its reciprocal root 0.2, and the product (0.6, 0.8).
      gsl_bc_emit2(bc, SL_OP_MUL, d, x, d);
      gsl_bc_set_value_flag(bc, d, GSL_BC_FACT_SCALAR, false);
      c.scalar_fact(d, false);
      break;
    case 33:
      gsl_bc_emit_dot(bc, c.param(0), d, a, y);
      // Keeps x when the dot product of the third and second arguments is negative, else negates
      // it; a product of 0 also negates.
      gsl_bc_emit3(bc, SL_OP_CMP, d, d, x, c.neg(x));
      gsl_bc_set_value_flag(bc, d, GSL_BC_FACT_SCALAR, false);
      c.scalar_fact(d, false);
      break;
    case 34:
      // Computes x - 2 * dot(y, x) * y. For x = (1, -1) and y = (0, 1) the dot is -1, d becomes
      // (0, -2) and the result (1, 1). y is used as it comes, not normalized.
      gsl_bc_emit_dot(bc, c.param(0), d, y, x);
      gsl_bc_emit2(bc, SL_OP_MUL, d, c.f(2.0f), d);
      gsl_bc_emit2(bc, SL_OP_MUL, d, d, y);
      gsl_bc_emit2(bc, SL_OP_SUB, d, x, d);
      gsl_bc_set_value_flag(bc, d, GSL_BC_FACT_SCALAR, false);
      c.scalar_fact(d, false);
      break;
    case 36:
    case 38: {
      // Greater-than is less-than with the operands swapped, so both share the code below.
      sl_value_struct *lo = fn == 36 ? x : y, *hi = fn == 36 ? y : x;
      if (exact) {
        gsl_bc_emit2(bc, SL_OP_SLT, d, lo, hi);
        c.facts(d, GSL_BC_FACT_BOOL);
      } else {
        // The difference is positive exactly when the comparison holds: 3 < 5 leaves 2. It is not
        // 0 or 1, so the bool fact must not be set here.
        gsl_bc_emit2(bc, SL_OP_SUB, d, hi, lo);
      }
      break;
    }
    case 37: gsl_bc_emit2(bc, SL_OP_SGE, d, y, x); c.facts(d, GSL_BC_FACT_BOOL); break;
    case 39: gsl_bc_emit2(bc, SL_OP_SGE, d, x, y); c.facts(d, GSL_BC_FACT_BOOL); break;
    case 40:
    case 41: {
      if (fn == 41 && !exact) {
        gsl_bc_emit2(bc, SL_OP_SUB, d, x, y);
        // Equal operands leave 0 and different ones a positive value, so this serves as a truth
        // value without being 0 or 1.
        gsl_bc_emit1(bc, SL_OP_ABS, d, d);
        break;
      }
      sl_value_struct *t = c.reg();
      uint32_t op = fn == 40 ? SL_OP_SGE : SL_OP_SLT;
      // Equality is x >= y times y >= x. Inequality adds x < y and y < x; at most one of these is
      // 1, so the sum stays 0 or 1.
      gsl_bc_emit2(bc, op, d, x, y);
      gsl_bc_emit2(bc, op, t, y, x);
      gsl_bc_emit2(bc, fn == 40 ? SL_OP_MUL : SL_OP_ADD, d, d, t);
      c.facts(d, GSL_BC_FACT_BOOL);
      break;
    }
    case 42:
    case 43:
      // The maximum answers "is any true" and the minimum "are all true". The count is that of the
      // argument, since the result has a single component.
      gsl_bc_emit_any_all(bc, d, x, gsl_type_n_components(bc->parser, c.param(0)), fn == 42 ? SL_OP_MAX : SL_OP_MIN);
      break;
    // 0 >= x gives 1 for anything not positive, which also fits the inexact truth values made
    // above.
    case 44: gsl_bc_emit2(bc, SL_OP_SGE, d, c.f(0.0f), x); c.facts(d, GSL_BC_FACT_BOOL); break;
    case 52:
      // Records that the coordinate is read and returns the attribute itself; d stays unused.
      bc->dest_coord_read = 1;
      return gsl_bc_texcoord_value(bc, 0);
    case 53:
      if (texture_p(x)) {
        // The read is noted with the coordinate as given, whose register may carry the unit fact.
        gsl_bc_note_texture_ref(bc, x, y);
        gsl_bc_emit3(bc, SL_OP_TEX, d, y, x, c.literal(x));
      }
      break;
    case 54:
      if (texture_p(x)) apply_sampler_matrix(bc, d, x, y);
      break;
    case 55:
      if (texture_p(x)) {
        sl_value_struct *coord = c.h.keep(gsl_bc_texcoord_value(bc, 0));
        apply_sampler_matrix(bc, d, x, coord);
      }
      break;
    case 56:
    case 57:
    case 58:
      if (texture_p(x)) {
        sl_value_struct *local = sl_value_new_local(static_cast<int32_t>(gsl_bc_intern_sampler_extent(bc, x->tex.unit)));
        if (fn != 58) return local;
        // The size sits in the third and fourth components of the shared local, so the swizzle
        // moves them to the front. The local's own reference is dropped here because it was not
        // kept.
        sl_value_struct *size = sl_value_new_swizzle(local, 2, 3, 0, 1);
        sl_value_unref(local);
        return size;
      }
      break;
    case 59: case 63: case 67: case 71: case 73:
      if (texture_p(x)) {
        gsl_bc_note_texture_ref(bc, x, y);
        if (c.argc < 3) {
          gsl_bc_emit3(bc, SL_OP_TEX, d, y, x, c.literal(x));
        } else {
          // TXB reads the bias from w. The coordinate is copied first, so that writing w does not
          // change the caller's argument.
          sl_value_struct *t = c.reg();
          gsl_bc_emit_mov(bc, t, y);
          sl_value_struct *tw = c.h.keep(sl_value_new_mask(t, 8));
          gsl_bc_emit_mov(bc, tw, c.scalar(a, 0));
          gsl_bc_emit3(bc, SL_OP_TXB, d, t, x, c.literal(x));
        }
      }
      break;
    case 60: case 64: case 68: case 74:
      if (c.argc >= 3) {
        unimplemented(c);
        return sl_value_new_float(0.0f);
      }
      if (texture_p(x)) {
        gsl_bc_note_texture_ref(bc, x, y);
        sl_value_struct *coord = y;
        // TXP divides by w, so a shorter coordinate is rebuilt with its last component there:
        // component 1 for function 60, else component 2. A vec4 already has its divisor in place.
        if (gsl_type_index(gsl_type_simplify(bc->parser, c.param(1))) != GSL_TYPE_VEC4) {
          coord = c.reg();
          gsl_bc_emit_mov(bc, c.h.keep(sl_value_new_mask(coord, 3)), y);
          gsl_bc_emit_mov(bc, c.h.keep(sl_value_new_mask(coord, 8)), c.scalar(y, fn == 60 ? 1 : 2));
        }
        gsl_bc_emit3(bc, SL_OP_TXP, d, coord, x, c.literal(x));
      }
      break;
    case 85: gsl_bc_emit3(bc, SL_OP_CMP, d, x, y, a); break;
    case 86:
      if (gsl_bc_require_target(bc, SL_FAMILY_MASK, SL_FAMILY_ENGINE)) {
        gsl_bc_emit1(bc, SL_OP_MULA, d, x);
      } else {
        // The whole value is copied first and only x, y and z are then overwritten, which
        // preserves alpha: (0.8, 0.4, 0.2, 0.5) becomes (0.4, 0.2, 0.1, 0.5).
        gsl_bc_emit1(bc, SL_OP_MOV, d, x);
        gsl_bc_emit2(bc, SL_OP_MUL, c.h.keep(sl_value_new_mask(d, 7)), x, c.scalar(x, 3));
      }
      break;
    case 87:
      if (gsl_bc_require_target(bc, SL_FAMILY_MASK, SL_FAMILY_ENGINE)) {
        gsl_bc_emit1(bc, SL_OP_DIVA, d, x);
      } else {
        // The floor keeps the reciprocal finite when alpha is 0. The reciprocal must read d.w
        // before the next move sets it to 1; that 1 makes the final product leave alpha as it was
        // in x.
        gsl_bc_emit2(bc, SL_OP_MAX, d, x, c.f(0.000001f));
        gsl_bc_emit1(bc, SL_OP_RCP, c.h.keep(sl_value_new_mask(d, 7)), c.scalar(d, 3));
        gsl_bc_emit1(bc, SL_OP_MOV, c.h.keep(sl_value_new_mask(d, 8)), c.f(1.0f));
        gsl_bc_emit2(bc, SL_OP_MUL, d, x, d);
      }
      break;
    case 88:
    case 89:
    case 93:
    case 94: {
      if (fn == 88 || fn == 89) {
        gsl_bc_emit_range_reduce_pi_pi(bc, d, x);
        // SCS puts the cosine in x and the sine in y from one scalar angle.
        gsl_bc_emit1(bc, SL_OP_SCS, d, c.scalar(d, 0));
      } else {
        gsl_bc_emit1(bc, SL_OP_SCS, d, c.scalar(x, 0));
      }
      // The two components differ, so a scalar fact left on d would make later code read the
      // cosine for both.
      gsl_bc_set_value_flag(bc, d, GSL_BC_FACT_SCALAR, false);
      // Functions 88 and 93 want the sine first, so the first two components are swapped on
      // reading, without another instruction.
      if (fn == 88 || fn == 93) return sl_value_new_swizzle(d, 1, 0, 2, 3);
      break;
    }
    default:
      unimplemented(c);
      return sl_value_new_float(0.0f);
  }
  // An added reference, so that the caller can drop its own on d whichever value came back.
  return sl_value_ref(d);
}

}  // namespace

sl_value_struct *gsl_bc_builtin_call(gsl_bc_struct *bc, gsl_expr_struct *expr, uint32_t flags) {
  gsl_decl_struct *callee = expr->call.decl;
  const gsl_builtin_struct *overload = callee->builtin;
  if (!overload) return nullptr;
  // The high bits of the stored number are a kind, not part of the function number.
  uint32_t fn = static_cast<uint32_t>(callee->function & 0xFFFFFF);
  call c;
  c.bc = bc;
  c.expr = expr;
  c.overload = overload;
  c.flags = flags;
  bool all_const = true;
  for (x_list_struct *l = expr->call.args; l && c.argc < 4; l = l->next) {
    auto *arg = static_cast<gsl_expr_struct *>(l->data);
    c.arg[c.argc] = gsl_bc_expr(bc, arg, 0, nullptr);
    c.counts[c.argc] = gsl_type_n_components(bc->parser, arg->type);
    if (!gsl_bc_const_p(c.arg[c.argc])) all_const = false;
    c.argc++;
  }
  sl_value_struct *result = nullptr;
  // The count test matters for calls without arguments, where all_const is still true though
  // nothing was checked.
  if (all_const && c.argc > 0) {
    float values[4][4];
    for (int i = 0; i < c.argc; i++)
      for (int k = 0; k < 4; k++) values[i][k] = gsl_bc_const_component(c.arg[i], k);
    // Null means that the function could not be folded, and the call is then lowered like any
    // other.
    result = gsl_bc_fold_builtin(fn, c.argc, values, c.counts);
  }
  if (!result) {
    c.n = gsl_type_n_components(bc->parser, overload->ret);
    sl_value_struct *d = gsl_bc_new_reg(bc);
    // Missing arguments (a malformed call) read as 0.0.
    for (int i = c.argc; i < 4; i++) c.arg[i] = sl_value_new_float(0.0f);
    result = lower(c, fn, d);
    // lower returned its own reference, so this frees the register value only if the result does
    // not use it.
    sl_value_unref(d);
    // Starts at argc, as only the fillers are released here; the real arguments follow below,
    // including after a successful fold, when no fillers were made.
    for (int i = c.argc; i < 4; i++) sl_value_unref(c.arg[i]);
  }
  for (int i = 0; i < c.argc; i++) sl_value_unref(c.arg[i]);
  return result;
}
