// Name and notice of a merged kernel.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/compiler/merge/kernel_inline.h"

namespace {

char *format_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

char *format_text(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = nullptr;
  int n = vasprintf(&text, format, args);
  va_end(args);
  // When vasprintf fails it leaves the pointer undefined, so the returned count decides whether
  // there is a text to hand back.
  return n < 0 ? nullptr : text;
}

const char *or_empty(const char *s) { return s ? s : ""; }

}  // namespace

char *sl_kernel_inline_name(const char *parent, int sampler, const char *child) {
  if (sampler != 0) return format_text("(%s [%d]%s)", or_empty(parent), sampler, or_empty(child));
  return format_text("(%s %s)", or_empty(parent), or_empty(child));
}

char *sl_kernel_inline_notice(const char *parent, const char *child) {
  // A notice contained in the other is not repeated: parent "A; B" with child "B" stays "A; B".
  // Two null notices end here with null, so strstr is reached with two real texts.
  if (!child || (parent && strstr(parent, child))) return parent ? strdup(parent) : nullptr;
  if (!parent || strstr(child, parent)) return strdup(child);
  return format_text("%s; %s", parent, child);
}
