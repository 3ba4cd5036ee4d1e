/*
 * Turns doubles into short decimal text and such text back into doubles. x_dtostr_ scales the
 * value to one integer digit to find its decimal exponent, chooses plain or exponent form, then
 * emits digits until the remainder falls within the tolerance. Its output goes through Writer,
 * whose failure flag is sticky, so one check at the end suffices. Both directions scale by powers
 * of ten through pow_10.
 */
#include "toolkit/number_text.h"

#include <cmath>
#include <cstdint>

namespace {

// Entry i is 10^i, and 10^-i in the table below; pow_10 brings its exponent within 32 of zero
// before indexing either.
constexpr double kPositivePowers[33] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16,
    1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32};
constexpr double kNegativePowers[33] = {
    1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10,
    1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21,
    1e-22, 1e-23, 1e-24, 1e-25, 1e-26, 1e-27, 1e-28, 1e-29, 1e-30, 1e-31, 1e-32};

// Writes characters while leaving room for the terminating zero byte.
struct Writer {
  char *out;
  char *end;
  bool ok = true;

  // Room for k more characters and the zero byte.
  bool room(size_t k) {
    // Needing more than k bytes keeps one for the zero byte; after a failure, later writes are
    // dropped.
    if (ok && size_t(end - out) <= k) ok = false;
    return ok;
  }
  void put(char c) {
    if (room(1)) *out++ = c;
  }
  void text(const char *s) {
    while (*s && ok) put(*s++);
  }
};

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A run of digits read as an integer, summed from the last digit backwards.
double digit_run(const char *&s) {
  const char *start = s;
  while (is_digit(*s)) ++s;
  double value = 0, place = 1;
  for (const char *p = s; p > start;) {
    --p;
    value += double(*p - '0') * place;
    place *= 10;
  }
  return value;
}

}  // namespace

double pow_10(int n) {
  double r = 1;
  if (n > 0) {
    // Once infinite the product stays so.
    while (n > 32 && r != INFINITY) {
      r *= 1e32;
      n -= 32;
    }
    // The loop may stop early at infinity with n still beyond the table, so return before
    // indexing. Otherwise 10^40, for example, is 1e32 times entry 8.
    if (n > 32) return r;
    return r * kPositivePowers[n];
  }
  if (n < 0) {
    while (n < -32 && r != 0) {
      r *= 1e-32;
      n += 32;
    }
    if (n < -32) return r;
    return r * kNegativePowers[-n];
  }
  return 1;
}

char *x_dtostr_(char *buffer, size_t size, uint32_t flags, double v, double p) {
  if (!(p > 0)) p = 1e-6;
  if (size < 8) return nullptr;
  Writer w{buffer, buffer + size};
  if (v < 0) {
    w.put('-');
    v = -v;
  }
  if (std::isnan(v)) {
    w.text("NaN");
  } else if (std::isinf(v)) {
    w.text("Inf");
  } else {
    int e = 0;
    double m = v;
    // Zero skips the scaling, since multiplying by 10 would never bring it up to 1.
    if (v > 0) {
      if (v < 0.01 || v > 100) {
        int b;
        std::frexp(v, &b);
        // Estimates the decimal exponent from the binary one: 250 has b = 8, giving 2.41 and so e
        // = 2. The loops below correct an estimate that is slightly off.
        e = int(std::lround(double(b) * 0.3010299956639811));
        // Below about 1e-292 the power alone overflows; scale in two steps
        // so that the number's digits survive.
        const double scale = pow_10(-e);
        m = std::isinf(scale) ? v * pow_10(-e - 308) * 1e308 : v * scale;
      }
      while (m + p / 2 >= 10) {
        m /= 10;
        e += 1;
      }
      while (m + p / 2 < 1) {
        m *= 10;
        e -= 1;
      }
    }
    double printed, t;
    // Exponents from -3 to 3 are printed plainly, with the tolerance scaled to match: 1000 gives
    // "1000.0", 10000 gives "1e4".
    if (std::abs(e) < 4) {
      printed = v;
      t = p * pow_10(e);
      e = 0;
    } else {
      printed = m;
      t = p;
    }
    const bool has_exponent = e != 0;
    const double r = printed + t / 2;
    // Integer digits, last first.
    char digits[32];
    int count = 0;
    for (double i = std::floor(r); i > t && count < 32;) {
      // The added 0.05 puts the fraction mid-digit, so that rounding errors do not change the
      // truncated digit: 25 gives 2.55, hence digit 5 and 2 left over.
      const double q = i * 0.1 + 0.05;
      i = std::floor(q);
      digits[count++] = char('0' + int((q - i) * 10));
    }
    if (count == 0) w.put('0');
    while (count > 0) w.put(digits[--count]);
    double f = r - std::floor(r);
    // f already includes half the tolerance. For 0.1 at 1e-6, f is 0.10000005 and t 1e-7; after
    // the digit 1, f is 5e-7 and t 1e-6, which ends the loop.
    if (f > t) {
      w.put('.');
      do {
        f *= 10;
        const int d = int(f);
        w.put(char('0' + d));
        f -= d;
        t *= 10;
      } while (f > t && w.ok);
    } else if (!has_exponent && !(flags & kXDtostrNoPointZero)) {
      if (w.room(2)) {
        w.put('.');
        w.put('0');
      }
    }
    if (has_exponent && w.room(3)) {
      w.put('e');
      if (e < 0) w.put('-');
      char exp[12];
      int n = 0;
      for (unsigned u = unsigned(std::abs(e)); u; u /= 10) exp[n++] = char('0' + u % 10);
      while (n > 0) w.put(exp[--n]);
    }
  }
  // On failure the buffer may hold the first characters without a zero byte.
  if (!w.ok) return nullptr;
  *w.out = 0;
  return w.out;
}

double x_strtod(const char *text, const char **end) {
  const char *s = text;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  double value = 0;
  bool integer_empty = true;
  if (*s != 0 && *s != '.' && *s != 'e' && *s != 'E') {
    const char *start = s;
    value = digit_run(s);
    integer_empty = s == start;
  }
  if (*s == '.') {
    ++s;
    const char *start = s;
    while (is_digit(*s)) ++s;
    double f = 0;
    // Works from the last digit to the first: "25" gives 5, then 2.5, and the final tenth makes
    // 0.25.
    for (const char *q = s; q > start;) f = f * 0.1 + double(*--q - '0');
    value += f * 0.1;
  } else if (integer_empty) {
    // With neither integer digits nor a point, an exponent is not read: "e5" gives 0 with end at
    // the "e".
    if (end) *end = s;
    return negative ? -value : value;
  }
  if (*s == 'e' || *s == 'E') {
    ++s;
    bool negative_exponent = false;
    if (*s == '+' || *s == '-') negative_exponent = *s++ == '-';
    // Kept as a double so that a long run of digits cannot overflow an int before it is clamped.
    double exponent = digit_run(s);
    if (negative_exponent) exponent = -exponent;
    // Truncated to 32 bits; larger magnitudes saturate.
    const int n = exponent >= 2147483647.0 ? 2147483647 : exponent <= -2147483648.0 ? -2147483647 - 1 : int(exponent);
    value *= pow_10(n);
  }
  if (end) *end = s;
  return negative ? -value : value;
}
