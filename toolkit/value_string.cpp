#include "toolkit/value_string.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "toolkit/number_text.h"

namespace {

// The digits of a whole number of up to four digits, with a sign when it
// is below zero; the end of the text.
inline char *write_digits(char *p, int n) {
  if (n < 0) {
    *p++ = '-';
    n = -n;
  }
  if (n < 10) {
    *p++ = char('0' + n);
    return p;
  }
  char digits[4];
  int count = 0;
  do {
    digits[count++] = char('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) *p++ = digits[--count];
  return p;
}

// Writes the text of the numbers at p, within count * 32 bytes; the end of
// the text, or null when a number does not fit its share. Whole numbers of
// up to four digits at the default precision are written as their digits:
// the text x_dtostr_ gives them, without its scaling.
template <class T>
char *write_numbers(char *p, const T *values, size_t count, double precision) {
  if (precision <= 0.0) precision = 1e-6;
  const bool digits_suffice = precision == 1e-6;
  char *const end = p + count * 32;
  for (size_t i = 0; i < count; i++) {
    if (end - p < 2) break;
    if (i > 0) *p++ = ' ';
    const double v = static_cast<double>(values[i]);
    // Within +-9999 the conversion to int is exact for whole numbers, so it
    // tells them apart without a call to floor.
    if (digits_suffice && end - p >= 8 && std::fabs(v) <= 9999) {
      const int n = static_cast<int>(v);
      if (v == static_cast<double>(n)) {
        p = write_digits(p, n);
        continue;
      }
    }
    char *z = x_dtostr_(p, static_cast<size_t>(end - p), kXDtostrNoPointZero, v, precision);
    if (!z) return nullptr;
    p = z;
  }
  *p = '\0';
  return p;
}

template <class T>
Ref<MRString> string_of(const T *values, size_t count, double precision) {
  if (count == 0) return MRString::stringWithUTF8String("");
  if (!values || count > SIZE_MAX / 32) return Ref<MRString>();
  std::vector<char> text(count * 32);
  if (!write_numbers(text.data(), values, count, precision)) return Ref<MRString>();
  return MRString::stringWithUTF8String(text.data());
}

}  // namespace

Ref<MRString> LVCreateStringWithDoubleArray(const double *values, size_t count, double precision) {
  return string_of(values, count, precision);
}

Ref<MRString> LVCreateStringWithFloatArray(const float *values, size_t count, double precision) {
  return string_of(values, count, precision);
}

char *LVWriteDoubleArrayText(char *out, const double *values, size_t count, double precision) {
  if (count == 0) return out;
  if (!values || count > SIZE_MAX / 32) return nullptr;
  return write_numbers(out, values, count, precision);
}

bool LVAppendDoubleArrayText(std::string *out, const double *values, size_t count, double precision) {
  if (count == 0) return true;
  if (!values || count > SIZE_MAX / 32) return false;
  const size_t start = out->size();
  out->resize(start + count * 32);
  char *end = write_numbers(out->data() + start, values, count, precision);
  out->resize(end ? static_cast<size_t>(end - out->data()) : start);
  return end != nullptr;
}
