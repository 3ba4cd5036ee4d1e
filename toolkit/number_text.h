// Numbers as text, independent of the C library's locale: the shortest
// decimal text of a number within a relative tolerance, and its reader.
#pragma once

#include <cstddef>
#include <cstdint>

// Flag of x_dtostr_: write whole numbers without ".0".
inline constexpr uint32_t kXDtostrNoPointZero = 1;

// Writes the text of value within the relative precision (1e-6 when it is
// not above 0) and returns the address of its terminating zero byte, or
// null when it does not fit (always for a buffer below 8 bytes).
char *x_dtostr_(char *buffer, size_t size, uint32_t flags, double value, double precision);

// The number at the start of text: optional sign, digits, optional "." and
// fraction, optional exponent; no blanks, hexadecimal, infinity or NaN.
// end (when given) receives the position after the last character read.
double x_strtod(const char *text, const char **end);
inline double x_strtod(const char *text, char **end) {
  return x_strtod(text, const_cast<const char **>(end));
}
inline double x_strtod(const char *text, std::nullptr_t) {
  return x_strtod(text, static_cast<const char **>(nullptr));
}

// 10^n as a 64-bit float from a table of exactly rounded powers.
double pow_10(int n);
