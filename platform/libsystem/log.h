// The toolkit's log: formatted text (C library formatting) to one
// process-wide stream, the standard error stream; no prefix, no newline
// added.
#pragma once

#include <cstdarg>

void x_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
void x_log_warn(const char *format, ...) __attribute__((format(printf, 1, 2)));
void x_logv(const char *format, va_list args);
