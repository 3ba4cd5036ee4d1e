#include "toolkit/value_string.h"

#include <cstdlib>
#include <vector>

#include "toolkit/number_text.h"

namespace {

// Writes the text of the numbers at p, within count * 32 bytes; the end of
// the text, or null when a number does not fit its share.
template <class T>
char *write_numbers(char *p, const T *values, size_t count, double precision) {
  if (precision <= 0.0) precision = 1e-6;
  char *const end = p + count * 32;
  for (size_t i = 0; i < count; i++) {
    if (end - p < 2) break;
    if (i > 0) *p++ = ' ';
    char *z = x_dtostr_(p, static_cast<size_t>(end - p), kXDtostrNoPointZero,
                        static_cast<double>(values[i]), precision);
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

bool LVAppendDoubleArrayText(std::string *out, const double *values, size_t count, double precision) {
  if (count == 0) return true;
  if (!values || count > SIZE_MAX / 32) return false;
  const size_t start = out->size();
  out->resize(start + count * 32);
  char *end = write_numbers(out->data() + start, values, count, precision);
  out->resize(end ? static_cast<size_t>(end - out->data()) : start);
  return end != nullptr;
}
