#include "platform/mach/mach_log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/libsystem/log.h"

namespace mach::detail {

// One call of the log function a line, so that lines of several threads do
// not mix.
void log_error(const char *format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  x_log("mach: %s\n", text);
}

}  // namespace mach::detail
