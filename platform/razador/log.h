#pragma once
// MRLog: one line of diagnostic text on the standard error stream, formatted
// like stringWithFormat ("%@" prints an object's description). A newline is
// added unless the text ends with one.

#include <cstdarg>

void MRLog(const char* format, ...);
void MRLogv(const char* format, va_list args);
