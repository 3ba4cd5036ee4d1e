// Diagnostics of the port layer, written to the standard error stream.
#pragma once

namespace mach::detail {

void log_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mach::detail
