#include "toolkit/value_string.h"

#include <cstdlib>
#include <vector>

#include "toolkit/number_text.h"

namespace {

template <class T>
Ref<MRString> string_of(const T *values, size_t count, double precision) {
  if (count == 0) return MRString::stringWithUTF8String("");
  if (!values || count > SIZE_MAX / 32) return Ref<MRString>();
  if (precision <= 0.0) precision = 1e-6;
  std::vector<char> text(count * 32);
  char *p = text.data();
  char *const end = p + text.size();
  for (size_t i = 0; i < count; i++) {
    if (end - p < 2) break;
    if (i > 0) *p++ = ' ';
    char *z = x_dtostr_(p, static_cast<size_t>(end - p), kXDtostrNoPointZero,
                        static_cast<double>(values[i]), precision);
    if (!z) return Ref<MRString>();
    p = z;
  }
  *p = '\0';
  return MRString::stringWithUTF8String(text.data());
}

}  // namespace

Ref<MRString> LVCreateStringWithDoubleArray(const double *values, size_t count, double precision) {
  return string_of(values, count, precision);
}

Ref<MRString> LVCreateStringWithFloatArray(const float *values, size_t count, double precision) {
  return string_of(values, count, precision);
}
