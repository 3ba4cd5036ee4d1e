#ifndef HELVIN_TOOLKIT_VALUE_STRING_H
#define HELVIN_TOOLKIT_VALUE_STRING_H

// The compact text of number arrays used when values are written as text:
// the numbers separated by single spaces, each in its shortest decimal form
// within the precision (1e-6 when it is 0 or less), whole numbers without ".0".

#include <cstddef>
#include <string>

#include "platform/razador/string.h"

// A new string of the numbers; null when a number does not fit its share of
// the text (32 bytes a number).
Ref<MRString> LVCreateStringWithDoubleArray(const double *values, size_t count, double precision);
Ref<MRString> LVCreateStringWithFloatArray(const float *values, size_t count, double precision);
// The same text appended to *out; false (and nothing appended) when a
// number does not fit.
bool LVAppendDoubleArrayText(std::string *out, const double *values, size_t count, double precision);
// The same text written at out, which holds count * 32 bytes: the end of
// the text (where a zero byte is written unless there are no numbers), or
// null when a number does not fit.
char *LVWriteDoubleArrayText(char *out, const double *values, size_t count, double precision);

#endif
