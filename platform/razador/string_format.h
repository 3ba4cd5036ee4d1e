#pragma once
// The printf-style formatter of the string objects: every conversion of the
// C library's printf, plus "%@", which writes an object's description.
// "%n" writes nothing anywhere (it is consumed and ignored).

#include <cstdarg>
#include <string>

namespace mr {

// Appends the description of an object (never null) to out.
using DescribeObjectFn = void (*)(const void* object, std::string& out);

// Formats into UTF-8 text. A null object for "%@" gives "(null)".
std::string formatStringV(const char* format, va_list args, DescribeObjectFn describe);

}  // namespace mr
