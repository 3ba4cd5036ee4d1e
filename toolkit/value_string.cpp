#include "toolkit/value_string.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/number_text.h"

namespace {

// The digits of a whole number of up to four digits, with a sign when it
// is below zero; the end of the text. Two digits at a time from a table.
inline char *write_digits(char *p, int n) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  if (n < 0) {
    *p++ = '-';
    n = -n;
  }
  if (n < 10) {
    *p++ = char('0' + n);
    return p;
  }
  if (n < 100) {
    std::memcpy(p, kPairs + 2 * n, 2);
    return p + 2;
  }
  const int high = n / 100, low = n % 100;
  if (high < 10) {
    *p++ = char('0' + high);
  } else {
    std::memcpy(p, kPairs + 2 * high, 2);
    p += 2;
  }
  std::memcpy(p, kPairs + 2 * low, 2);
  return p + 2;
}

// The text of the last number written through x_dtostr_ on this thread,
// known by the bits of the number and the precision: documents repeat
// their values (opacities, radii, line widths), and the text of the same
// number is the same. `room` is the space the text was made in: more space
// gives the same text, less may not, so the text is reused only where
// there is at least as much.
struct LastText {
  uint64_t value_bits = 0, precision_bits = 0;
  size_t room = 0;  // 0 while nothing is kept
  size_t length = 0;
  char text[32];
};

// x_dtostr_ of the number without ".0" for whole numbers, in size bytes.
inline char *write_other(char *p, size_t size, double v, double precision) {
  thread_local LastText last;
  const uint64_t vb = std::bit_cast<uint64_t>(v), pb = std::bit_cast<uint64_t>(precision);
  if (last.room != 0 && size >= last.room && last.value_bits == vb && last.precision_bits == pb) {
    std::memcpy(p, last.text, last.length + 1);
    return p + last.length;
  }
  char *z = x_dtostr_(p, size, kXDtostrNoPointZero, v, precision);
  if (z && size_t(z - p) < sizeof last.text) {
    last.value_bits = vb;
    last.precision_bits = pb;
    last.room = size;
    last.length = size_t(z - p);
    std::memcpy(last.text, p, last.length + 1);
  }
  return z;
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
    char *z = write_other(p, static_cast<size_t>(end - p), v, precision);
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
