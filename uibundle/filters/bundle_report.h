// The one place the bundle code's drawing diagnostics go: range errors and
// misuse found while drawing (such as the cubic gradients' self-check) are
// formatted here and written to standard output, or to the sink a test
// installs to capture them.
#pragma once

#include <string>

namespace bundle_report {

// Formats like printf and writes the text, as it is (no newline added).
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces where the text goes; null restores standard output. Returns the
// sink it replaced. The sink is process-wide: tests install it around the
// calls they check.
using Sink = void (*)(const std::string& text);
Sink setSink(Sink sink);

}  // namespace bundle_report
