// Number texts and hash terms shared by the image API's value classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The number as printf's "%g" writes it.
std::string JXFormatNumber(double value);

// Reads numbers with strtod one after the other (leading white space
// allowed) until a read consumes nothing or `limit` numbers were read.
std::vector<double> JXReadNumbers(const char* text, size_t limit);

// A double converted to a 32-bit integer for a hash: truncated toward zero;
// values beyond the 32-bit range saturate and NaN gives 0, so that every
// input has a defined term.
int32_t JXHashComponent(double value);
