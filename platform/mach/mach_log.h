// Diagnostics of the port layer: one line "mach: <text>" a message, written
// through the log function (platform/libsystem/log.h).
#pragma once

namespace mach::detail {

void log_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mach::detail
