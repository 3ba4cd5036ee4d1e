/*
 * Formats each message in two passes, one to measure and one to write, then hands it to the
 * installed sink or to standard output.
 */
#include "uibundle/filters/bundle_report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace bundle_report {

namespace {
std::atomic<Sink> g_sink{nullptr};
}  // namespace

void report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  // The extra byte takes the terminator, which is not passed on.
  std::vector<char> text(static_cast<size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  if (Sink sink = g_sink.load()) {
    sink(std::string(text.data(), static_cast<size_t>(length)));
    return;
  }
  std::fwrite(text.data(), 1, static_cast<size_t>(length), stdout);
}

Sink setSink(Sink sink) { return g_sink.exchange(sink); }

}  // namespace bundle_report
