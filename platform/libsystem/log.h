// The toolkit's log, the one log function of every module: formatted text
// (C library formatting) to one process-wide stream, the standard error
// stream; no prefix, no newline added. It lives at the bottom of the tree so
// that the platform stand-ins log through it too.
#pragma once

#include <cstdarg>

void x_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
void x_log_warn(const char *format, ...) __attribute__((format(printf, 1, 2)));
void x_logv(const char *format, va_list args);
