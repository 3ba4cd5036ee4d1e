#ifndef HELVIN_IMAGE_ENGINE_PRETTY_PRINT_H
#define HELVIN_IMAGE_ENGINE_PRETTY_PRINT_H

#include <string>
#include <string_view>

// Lays a one-line description of nested braces out over indented lines: a
// line break (with two spaces per brace level) replaces the space after each
// opening or closing brace, and long runs are broken at their last space.
// A width below 1 means 64.
std::string fe_pretty_print_text(std::string_view text, int width);

#endif
