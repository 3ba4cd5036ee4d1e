/*
 * Turns doubles into short text, reads runs of them back and makes hash terms of them, keeping no
 * state between calls.
 */
#include "image/api/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string JXFormatNumber(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

std::vector<double> JXReadNumbers(const char* text, size_t limit) {
  std::vector<double> values;
  if (text == nullptr) return values;
  while (values.size() < limit) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text) break;
    values.push_back(v);
    text = end;
  }
  return values;
}

int32_t JXHashComponent(double value) {
  // Tested first: NaN fails both comparisons below and would reach the cast, which is undefined
  // for it.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}
