// Transcendental function expansions.
#include "image/compiler/lowering/transcendentals.h"

#include <cstring>

#include "image/compiler/lowering/driver.h"
#include "image/compiler/lowering/emit.h"

using namespace gsl_bc_constants;

// Emits straight-line instruction sequences that approximate trigonometric functions and the
// square root. Each expansion writes its result to the caller's d and keeps its temporaries and
// constants in a scratch object, which releases them on return. Choices are made by computing both
// candidates and selecting with CMP, which takes its second operand where the first is negative
// and its third otherwise. Constants come from bit patterns, copied with memcpy so that they keep
// their exact value.
sl_value_struct *gsl_bc_float_bits(uint32_t bits) {
  float f;
  memcpy(&f, &bits, sizeof f);
  return sl_value_new_float(f);
}

namespace {

// Holds the values an expansion makes and releases them at the end.
class scratch {
 public:
  explicit scratch(gsl_bc_struct *bc) : bc_(bc) {}
  ~scratch() {
    for (int i = 0; i < count_; i++) sl_value_unref(values_[i]);
  }
  // A copy would release the same references a second time.
  scratch(const scratch &) = delete;
  scratch &operator=(const scratch &) = delete;
  // Takes over the caller's reference and returns the same pointer for use inside an expression.
  sl_value_struct *keep(sl_value_struct *v) {
    values_[count_++] = v;
    return v;
  }
  sl_value_struct *reg() { return keep(gsl_bc_new_reg(bc_)); }
  sl_value_struct *k(uint32_t bits) { return keep(gsl_bc_float_bits(bits)); }
  sl_value_struct *f(float value) { return keep(sl_value_new_float(value)); }
  sl_value_struct *neg(sl_value_struct *v) { return keep(sl_value_new_negate(v)); }

 private:
  gsl_bc_struct *bc_;
  // An expansion may keep at most 48 values, as keep does not check. gsl_bc_emit_atan holds 24,
  // counting every register, constant and negation.
  sl_value_struct *values_[48];
  int count_ = 0;
};

void copy_scalar_fact(gsl_bc_struct *bc, sl_value_struct *d, const sl_value_struct *x) {
  gsl_bc_set_value_flag(bc, d, GSL_BC_FACT_SCALAR, gsl_bc_value_is_scalar(bc, x));
}

}  // namespace

void gsl_bc_emit_range_reduce_pi_pi(gsl_bc_struct *bc, sl_value_struct *d, sl_value_struct *x) {
  scratch s(bc);
  sl_value_struct *t = s.reg();
  // Counts turns, shifted by half a turn so that the fraction maps back to a range centred on 0.
  // For x = 7 this is about 1.614, the fraction 0.614, and the result 0.717, which is 7 - 2π.
  gsl_bc_emit3(bc, SL_OP_MAD, t, x, s.k(INV_TWO_PI), s.f(0.5f));
  gsl_bc_emit1(bc, SL_OP_FRC, t, t);
  gsl_bc_emit3(bc, SL_OP_MAD, d, t, s.k(TWO_PI), s.k(MINUS_PI));
  copy_scalar_fact(bc, d, x);
}

namespace {

// w = x², u = c1 + w·(c2 + w·c3): the shared inner part of the sine and
// cosine polynomials.
void even_part(gsl_bc_struct *bc, scratch &s, sl_value_struct *u, sl_value_struct *w, sl_value_struct *x,
               uint32_t c3, uint32_t c2, uint32_t c1) {
  gsl_bc_emit2(bc, SL_OP_MUL, w, x, x);
  gsl_bc_emit3(bc, SL_OP_MAD, u, w, s.k(c3), s.k(c2));
  gsl_bc_emit3(bc, SL_OP_MAD, u, w, u, s.k(c1));
}

}  // namespace

// No range reduction happens here, so a wide argument has to go through
// gsl_bc_emit_range_reduce_pi_pi first. The final multiplication by x makes the result odd and
// exactly 0 at 0.
void gsl_bc_emit_sin(gsl_bc_struct *bc, int, sl_value_struct *d, sl_value_struct *x) {
  scratch s(bc);
  sl_value_struct *u = s.reg(), *w = s.reg();
  bool scalar = gsl_bc_value_is_scalar(bc, x);
  even_part(bc, s, u, w, x, SIN_S5, SIN_S3, SIN_S1);
  gsl_bc_emit2(bc, SL_OP_MUL, d, x, u);
  gsl_bc_set_value_flag(bc, d, GSL_BC_FACT_SCALAR, scalar);
}

void gsl_bc_emit_cos(gsl_bc_struct *bc, int, sl_value_struct *d, sl_value_struct *x) {
  scratch s(bc);
  sl_value_struct *u = s.reg(), *w = s.reg();
  // Read before d is written, so the fact still describes x if the caller passes the same value
  // for both.
  bool scalar = gsl_bc_value_is_scalar(bc, x);
  even_part(bc, s, u, w, x, COS_C6, COS_C4, COS_C2);
  // Uses w = x² in place of x, so the result is the same for x and -x.
  gsl_bc_emit3(bc, SL_OP_MAD, d, w, u, s.k(COS_C0));
  gsl_bc_set_value_flag(bc, d, GSL_BC_FACT_SCALAR, scalar);
}

void gsl_bc_emit_asin(gsl_bc_struct *bc, sl_value_struct *d, sl_value_struct *x, int n) {
  scratch s(bc);
  sl_value_struct *a = s.reg(), *b = s.reg(), *c = s.reg(), *e = s.reg(), *f = s.reg(), *p = s.reg();
  bool scalar = gsl_bc_value_is_scalar(bc, x);
  gsl_bc_emit1(bc, SL_OP_ABS, a, x);
  // The sign of b records which side of the split |x| lies on and steers both later selections, so
  // b must not be overwritten in between.
  gsl_bc_emit2(bc, SL_OP_SUB, b, a, s.k(ASIN_SPLIT));
  gsl_bc_emit3(bc, SL_OP_MAD, c, a, s.neg(a), s.f(1.0f));
  apply_scalar_op1(bc, SL_OP_RSQ, n, e, c);
  // Multiplying 1 - a² by its reciprocal square root gives the square root. Above the split the
  // polynomial is evaluated on that smaller number: for x = -0.8 it is 0.6.
  gsl_bc_emit2(bc, SL_OP_MUL, c, c, e);
  gsl_bc_emit3(bc, SL_OP_CMP, c, b, a, c);
  gsl_bc_emit3(bc, SL_OP_MAD, p, s.k(ASIN_A3), c, s.k(ASIN_A2));
  gsl_bc_emit3(bc, SL_OP_MAD, p, p, c, s.k(ASIN_A1));
  gsl_bc_emit3(bc, SL_OP_MAD, p, p, c, s.k(ASIN_A0));
  // Undoes the substitution through asin(a) = π/2 - asin(sqrt(1 - a²)). For x = -0.8, p is about
  // 0.644 and f about 0.927, and the last CMP restores the sign to give -0.927.
  gsl_bc_emit2(bc, SL_OP_SUB, f, s.k(HALF_PI), p);
  gsl_bc_emit3(bc, SL_OP_CMP, p, b, p, f);
  gsl_bc_emit3(bc, SL_OP_CMP, d, x, s.neg(p), p);
  gsl_bc_set_value_flag(bc, d, GSL_BC_FACT_SCALAR, scalar);
}

void gsl_bc_emit_atan(gsl_bc_struct *bc, sl_value_struct *d, sl_value_struct *x, int n) {
  scratch s(bc);
  sl_value_struct *A = s.reg(), *B = s.reg(), *C = s.reg(), *D = s.reg(), *E = s.reg(), *F = s.reg();
  sl_value_struct *G = s.reg(), *H = s.reg(), *I = s.reg(), *J = s.reg(), *R = s.reg(), *G2 = s.reg();
  sl_value_struct *one = s.f(1.0f), *inv_sqrt3 = s.k(INV_SQRT3);
  gsl_bc_emit1(bc, SL_OP_ABS, A, x);
  gsl_bc_emit2(bc, SL_OP_SUB, B, A, one);
  apply_scalar_op1(bc, SL_OP_RCP, n, R, A);
  // First reduction: above 1 the reciprocal is used, so x = 2 continues as 0.5.
  gsl_bc_emit3(bc, SL_OP_CMP, C, s.neg(B), R, A);
  gsl_bc_emit2(bc, SL_OP_SUB, D, C, s.k(TAN_PI_12));
  gsl_bc_emit2(bc, SL_OP_SUB, E, C, inv_sqrt3);
  // Second reduction: E over F is the tangent of the angle less π/6. For C = 0.5 that is -0.0774 /
  // 1.2887, about -0.060.
  gsl_bc_emit3(bc, SL_OP_MAD, F, C, inv_sqrt3, one);
  apply_scalar_op1(bc, SL_OP_RCP, n, F, F);
  gsl_bc_emit2(bc, SL_OP_MUL, F, E, F);
  // Shared by the reduction and the later addition of π/6, which must agree on whether the angle
  // was shifted.
  sl_value_struct *negD = s.neg(D);
  gsl_bc_emit3(bc, SL_OP_CMP, G, negD, F, C);
  gsl_bc_emit2(bc, SL_OP_MUL, G2, G, G);
  gsl_bc_emit3(bc, SL_OP_MAD, H, G2, s.k(ATAN_P1), s.k(ATAN_P0));
  gsl_bc_emit2(bc, SL_OP_MUL, G, G, H);
  // G2 changes role here, from the square to the denominator, then to its reciprocal and finally
  // to the reduced angle. H has to be computed first, while G2 is still the square.
  gsl_bc_emit2(bc, SL_OP_ADD, G2, G2, s.k(ATAN_Q0));
  apply_scalar_op1(bc, SL_OP_RCP, n, G2, G2);
  gsl_bc_emit2(bc, SL_OP_MUL, G2, G, G2);
  // The reductions are undone in reverse order. For x = 2, -0.060 plus π/6 gives 0.464, and π/2
  // less that gives 1.107.
  gsl_bc_emit2(bc, SL_OP_ADD, I, G2, s.k(SIXTH_PI));
  gsl_bc_emit3(bc, SL_OP_CMP, I, negD, I, G2);
  gsl_bc_emit2(bc, SL_OP_SUB, J, s.k(HALF_PI), I);
  gsl_bc_emit3(bc, SL_OP_CMP, B, s.neg(B), J, I);
  gsl_bc_emit3(bc, SL_OP_CMP, d, x, s.neg(B), B);
}

void gsl_bc_emit_atan2(gsl_bc_struct *bc, sl_value_struct *d, sl_value_struct *y, sl_value_struct *x, int n) {
  scratch s(bc);
  sl_value_struct *m = s.reg(), *r = s.reg(), *q = s.reg(), *at = s.reg(), *b = s.reg(), *sg = s.reg();
  sl_value_struct *p = s.reg(), *m2 = s.reg(), *h = s.reg(), *z = s.reg(), *v = s.reg(), *w = s.reg();
  sl_value_struct *zero = s.f(0.0f);
  bool scalar = gsl_bc_value_is_scalar(bc, y) && gsl_bc_value_is_scalar(bc, x);
  gsl_bc_emit1(bc, SL_OP_ABS, m, x);
  apply_scalar_op1(bc, SL_OP_RCP, n, r, x);
  gsl_bc_emit2(bc, SL_OP_MUL, q, y, r);
  gsl_bc_emit_atan(bc, at, q, n);
  // Where x is 0 the quotient is meaningless, so 0 replaces its arc tangent.
  gsl_bc_emit3(bc, SL_OP_CMP, b, s.neg(m), at, zero);
  gsl_bc_emit2(bc, SL_OP_SGE, sg, y, zero);
  gsl_bc_emit2(bc, SL_OP_ADD, p, b, s.k(PI));
  gsl_bc_emit2(bc, SL_OP_ADD, m2, b, s.k(MINUS_PI));
  // For negative x the angle moves by half a turn towards the sign of y: y = 1, x = -1 gives
  // -0.785 + π = 2.356. A y of 0 counts as positive and yields π.
  gsl_bc_emit3(bc, SL_OP_CMP, h, s.neg(sg), p, m2);
  // Handles x = 0: -π/2 for negative y, π/2 for positive y, and 0 when both are 0.
  gsl_bc_emit3(bc, SL_OP_CMP, z, y, s.k(MINUS_HALF_PI), zero);
  gsl_bc_emit3(bc, SL_OP_CMP, v, s.neg(y), s.k(HALF_PI), z);
  gsl_bc_emit3(bc, SL_OP_CMP, w, x, h, v);
  gsl_bc_emit3(bc, SL_OP_CMP, d, s.neg(x), b, w);
  if (scalar) gsl_bc_set_value_flag(bc, d, GSL_BC_FACT_SCALAR, true);
}

void gsl_bc_emit_sqrt(gsl_bc_struct *bc, int n, sl_value_struct *d, sl_value_struct *x) {
  scratch s(bc);
  sl_value_struct *t = s.reg();
  bool scalar = gsl_bc_value_is_scalar(bc, x);
  uint32_t op = gsl_bc_require_target(bc, SL_FAMILY_MASK, SL_FAMILY_ENGINE) ? SL_OP_MAX_ : SL_OP_MAX;
  // The floor keeps the reciprocal square root finite at 0. The last step multiplies by the
  // original x, not the raised one, so 0 gives exactly 0, and 4 gives 0.5 * 4 = 2.
  gsl_bc_emit2(bc, op, t, x, s.k(SQRT_FLOOR));
  apply_scalar_op1(bc, SL_OP_RSQ, n, t, t);
  gsl_bc_emit2(bc, SL_OP_MUL, d, t, x);
  gsl_bc_set_value_flag(bc, d, GSL_BC_FACT_SCALAR, scalar);
}
