// Polynomial approximations of the transcendental operations in the
// four-pixel form. The coefficients are single-precision values given by
// their bit patterns, so that they are taken exactly; their degrees fix the
// accuracy of the CPU path.
#include <cstddef>
#include <vector>

#include "image/compiler/sse/four_pixel_builder.h"

namespace {

constexpr uint32_t ex2_coefficients[] = {0x3c5e18f7, 0x3d551fe0, 0x3e772c42, 0x3f316a8e};
constexpr uint32_t lg2_coefficients[] = {0xbcd3b0da, 0x3df970b6, 0xbe8e4978, 0x3eea43cf, 0xbf37d85b, 0x3fb8a550};
constexpr uint32_t exponent_bits = 0x7f800000;
constexpr uint32_t exponent_zero_bits = 0x3f800000;
constexpr uint32_t mantissa_keep_bits = 0x3fffffff;
constexpr uint32_t one_over_two_pi = 0x3e22f983;
constexpr uint32_t two_pi = 0x40c90fdb;
constexpr uint32_t pi = 0x40490fdb;
constexpr uint32_t sin_coefficients[] = {0x3bb31712, 0xbe1d2553, 0x3f7c02bd};
constexpr uint32_t cos_coefficients[] = {0xba7e3151, 0x3d20ad37, 0xbefd9e7a, 0x3f7fa4b1};

}  // namespace

// 2 to the x: x is first held in [-127, 128], then the integer part
// e = floor(x) goes into the exponent field and the fraction x - e through
// a degree-4 polynomial. Inputs at or below -127 give 0 (a very negative
// fraction would otherwise overflow the polynomial and give NaN), inputs at
// or above 128 infinity.
void sse_four_pixel_builder::emit_ex2_n(sl_value_struct *const *dest, sl_value_struct *const *x, int n) {
  std::vector<sl_value_struct *> e(static_cast<size_t>(n)), f(e.size()), p(e.size());
  auto each = [&](auto step) {
    for (size_t i = 0; i < e.size(); i++) step(i);
  };
  sl_value_struct *lowest = float_value(-127.0f);
  std::vector<sl_value_struct *> h(e.size());
  each([&](size_t i) { h[i] = op(SL_OP_MAX, x[i], lowest); });
  each([&](size_t i) { h[i] = op(SL_OP_MIN, h[i], float_value(128.0f)); });
  x = h.data();
  each([&](size_t i) { e[i] = op(SL_OP_CTS, x[i]); });
  each([&](size_t i) { e[i] = op(SL_OP_CTF, e[i]); });
  each([&](size_t i) { e[i] = op(SL_OP_MAX, e[i], lowest); });
  each([&](size_t i) { f[i] = op(SL_OP_SUB, x[i], e[i]); });
  each([&](size_t i) { p[i] = op(SL_OP_MUL, f[i], float_bits(ex2_coefficients[0])); });
  for (int c = 1; c < 4; c++) {
    each([&](size_t i) { p[i] = op(SL_OP_ADD, p[i], float_bits(ex2_coefficients[c])); });
    each([&](size_t i) { p[i] = op(SL_OP_MUL, p[i], f[i]); });
  }
  each([&](size_t i) { p[i] = op(SL_OP_ADD, p[i], float_value(1.0f)); });
  each([&](size_t i) { e[i] = op(SL_OP_SUB, e[i], lowest); });
  each([&](size_t i) { e[i] = op(SL_OP_CTS, e[i]); });
  each([&](size_t i) { e[i] = op_imm(SL_OP_SLWI, e[i], 23); });
  each([&](size_t i) { emit_op(SL_OP_MUL, dest[i], p[i], e[i]); });
}

// log2 of x: the exponent field as an integer, plus a degree-6 polynomial
// of the mantissa m - 1, with m the mantissa under exponent 0 (1 <= m < 2).
void sse_four_pixel_builder::emit_lg2_n(sl_value_struct *const *dest, sl_value_struct *const *x, int n) {
  std::vector<sl_value_struct *> e(static_cast<size_t>(n)), m(e.size()), p(e.size());
  auto each = [&](auto step) {
    for (size_t i = 0; i < e.size(); i++) step(i);
  };
  each([&](size_t i) { e[i] = op(SL_OP_AND, x[i], word4(exponent_bits)); });
  each([&](size_t i) { e[i] = op_imm(SL_OP_SRWI, e[i], 23); });
  each([&](size_t i) { e[i] = op(SL_OP_CTF, e[i]); });
  each([&](size_t i) { e[i] = op(SL_OP_SUB, e[i], float_value(127.0f)); });
  each([&](size_t i) { m[i] = op(SL_OP_OR, x[i], word4(exponent_zero_bits)); });
  each([&](size_t i) { m[i] = op(SL_OP_AND, m[i], word4(mantissa_keep_bits)); });
  each([&](size_t i) { m[i] = op(SL_OP_SUB, m[i], float_value(1.0f)); });
  each([&](size_t i) { p[i] = op(SL_OP_MUL, m[i], float_bits(lg2_coefficients[0])); });
  for (int c = 1; c < 6; c++) {
    each([&](size_t i) { p[i] = op(SL_OP_ADD, p[i], float_bits(lg2_coefficients[c])); });
    each([&](size_t i) { p[i] = op(SL_OP_MUL, p[i], m[i]); });
  }
  each([&](size_t i) { emit_op(SL_OP_ADD, dest[i], p[i], e[i]); });
}

// x reduced into [-pi, pi): x - 2 pi floor(x / (2 pi) + 1/2).
void sse_four_pixel_builder::emit_range_reduce_pi_pi(sl_value_struct *dest, sl_value_struct *x) {
  sl_value_struct *t = op(SL_OP_MUL, x, float_bits(one_over_two_pi));
  t = op(SL_OP_ADD, t, float_value(0.5f));
  sl_value_struct *u = op(SL_OP_CTF, op(SL_OP_CTS, t));
  t = op(SL_OP_SUB, t, u);
  t = op(SL_OP_MUL, t, float_bits(two_pi));
  emit_op(SL_OP_SUB, dest, t, float_bits(pi));
}

namespace {

// c[0] s^(n-1) + c[1] s^(n-2) + ... + c[n-1] by Horner's rule, the last
// addition written into dest when one is given.
sl_value_struct *horner(sse_four_pixel_builder &b, sl_value_struct *dest, sl_value_struct *s, const uint32_t *c,
                        int n) {
  sl_value_struct *t = b.op(SL_OP_MUL, s, b.float_bits(c[0]));
  for (int k = 1; k < n; k++) {
    if (k > 1) t = b.op(SL_OP_MUL, t, s);
    if (k == n - 1 && dest) {
      b.emit_op(SL_OP_ADD, dest, t, b.float_bits(c[k]));
      return dest;
    }
    t = b.op(SL_OP_ADD, t, b.float_bits(c[k]));
  }
  return t;
}

}  // namespace

// Degree 5, odd, for x in [-pi, pi].
void sse_four_pixel_builder::emit_sin(sl_value_struct *dest, sl_value_struct *x) {
  sl_value_struct *t = horner(*this, nullptr, op(SL_OP_MUL, x, x), sin_coefficients, 3);
  emit_op(SL_OP_MUL, dest, t, x);
}

// Degree 6, even, for x in [-pi, pi].
void sse_four_pixel_builder::emit_cos(sl_value_struct *dest, sl_value_struct *x) {
  horner(*this, dest, op(SL_OP_MUL, x, x), cos_coefficients, 4);
}

// a to the b as 2 to the (b log2 a), for the four components at once. The
// logarithm of a base that is not above 0 has no meaning: those lanes give
// 0, except where the exponent is 0, which gives 1 for every base (as
// constant folding and the interpreter have it).
void sse_four_pixel_builder::emit_pow4(const sl_comp4 &r, const sl_comp4 &a, const sl_comp4 &b) {
  sl_value_struct *log_in[4], *log_out[4];
  int n = 0;
  sl_comp4 logs{};
  for (int k = 0; k < 4; k++) {
    if (!a[k]) continue;
    logs[k] = new_reg();
    log_in[n] = a[k];
    log_out[n++] = logs[k];
  }
  emit_lg2_n(log_out, log_in, n);

  int lanes[4];
  int m = 0;
  for (int k = 0; k < 4; k++)
    if (r[k]) lanes[m++] = k;
  sl_value_struct *scaled[4] = {}, *powers[4] = {};
  for (int i = 0; i < m; i++) scaled[i] = op(SL_OP_MUL, logs[lanes[i]], b[lanes[i]]);
  for (int i = 0; i < m; i++) powers[i] = new_reg();
  emit_ex2_n(powers, scaled, m);

  sl_value_struct *zero = new_reg();
  emit_op(SL_OP_ZERO, zero);
  sl_value_struct *t[4], *u[4];
  for (int i = 0; i < m; i++) t[i] = op(SL_OP_CMPGT, a[lanes[i]], zero);
  for (int i = 0; i < m; i++) t[i] = op(SL_OP_AND, t[i], powers[i]);
  for (int i = 0; i < m; i++) u[i] = op(SL_OP_CMPEQ, b[lanes[i]], zero);
  for (int i = 0; i < m; i++) t[i] = op(SL_OP_ANDC, u[i], t[i]);
  for (int i = 0; i < m; i++) u[i] = op(SL_OP_AND, u[i], float_value(1.0f));
  for (int i = 0; i < m; i++) emit_op(SL_OP_OR, r[lanes[i]], t[i], u[i]);
}
