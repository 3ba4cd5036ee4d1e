#include "image/engine/pretty_print.h"

namespace {

constexpr int kDefaultWidth = 64;

struct PrettyPrinter {
  std::string_view source;
  std::string out;
  size_t copied = 0;  // the source is copied into out up to here

  // Replaces the space at `position` by a line break indented for `depth`.
  void newline(size_t position, int depth) {
    out.append(source.substr(copied, position - copied));
    out.push_back('\n');
    if (depth > 0) out.append(2 * static_cast<size_t>(depth), ' ');
    copied = position + 1;
  }
};

}  // namespace

std::string fe_pretty_print_text(std::string_view text, int width) {
  if (width < 1) width = kDefaultWidth;
  PrettyPrinter pp;
  pp.source = text;
  int depth = 0;
  int pending = -1;  // indentation waiting for the next space; -1 when none
  size_t last_space = 0;
  int line_indent = 0;

  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '{') {
      depth++;
      if (pending < 0) pending = depth;
    } else if (c == '}') {
      // Unbalanced closing braces never indent below the left margin.
      if (depth > 0) depth--;
      pending = depth;
    } else if (c == ' ') {
      // A long run breaks at its last space, provided that space has not
      // been copied out already.
      if (last_space > pp.copied && i - pp.copied > static_cast<size_t>(width))
        pp.newline(last_space, line_indent);
      last_space = i;
      if (pending >= 0) {
        pp.newline(i, pending);
        line_indent = pending;
        pending = -1;
      }
    }
  }
  pp.out.append(text.substr(pp.copied));
  pp.out.push_back('\n');
  if (depth > 0) pp.out.append(2 * static_cast<size_t>(depth), ' ');
  return pp.out;
}
