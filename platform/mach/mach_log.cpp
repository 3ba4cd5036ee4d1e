#include "platform/mach/mach_log.h"

#include <cstdarg>
#include <cstdio>

namespace mach::detail {

void log_error(const char *format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "mach: %s\n", text);
}

}  // namespace mach::detail
