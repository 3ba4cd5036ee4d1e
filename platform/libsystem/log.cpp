#include "platform/libsystem/log.h"

#include <atomic>
#include <cstdio>

namespace {

// Set to the standard error stream by the first log call; nothing else
// changes it.
std::atomic<FILE *> g_log_stream{nullptr};

FILE *log_stream() {
  FILE *stream = g_log_stream.load(std::memory_order_acquire);
  if (!stream) {
    stream = stderr;
    g_log_stream.store(stream, std::memory_order_release);
  }
  return stream;
}

}  // namespace

void x_logv(const char *format, va_list args) { vfprintf(log_stream(), format, args); }

void x_log(const char *format, ...) {
  va_list args;
  va_start(args, format);
  x_logv(format, args);
  va_end(args);
}

void x_log_warn(const char *format, ...) {
  va_list args;
  va_start(args, format);
  x_logv(format, args);
  va_end(args);
}
