/*
 * Reads a constraint's text in one left-to-right pass of a moving pointer: attribute, equals sign,
 * source name, source attribute, then an optional scale and an optional offset. Problems go to the
 * caller's report and the pass goes on, so one bad text may give several messages. Only at the end
 * does a missing attribute or source make the result null.
 */
#include "markup/constraint_text.h"

#include <cstring>
#include <strings.h>

#include "layer/layout/constraint.h"
#include "markup/value_syntax.h"
#include "platform/razador/string.h"

namespace LVML {

int parse_constraint_attr(const char** text, ConstraintTextReport* report) {
  static const struct {
    const char* name;
    int code;
  } kNames[] = {{"width", 3}, {"height", 7}, {"maxx", 2}, {"maxy", 6},
                {"minx", 0},  {"miny", 4},   {"midx", 1}, {"midy", 5}};
  for (const auto& n : kNames) {
    const size_t len = std::strlen(n.name);
    // Only the prefix is compared, and what follows the name stays for the caller. No name in the
    // table begins another, so their order does not matter.
    if (strncasecmp(*text, n.name, len) == 0) {
      *text += len;
      return n.code;
    }
  }
  report->error(std::string("Unknown constraint attribute: ") + *text);
  return -1;
}

Ref<LVConstraint> read_constraint(const char* text, ConstraintTextReport* report) {
  const char* p = skip_whitespace(text);
  const int attr = parse_constraint_attr(&p, report);
  p = skip_whitespace(p);
  if (*p != '=') {
    report->error("Invalid constraint syntax");
  } else {
    p = skip_whitespace(p + 1);
  }
  Ref<MRString> source;
  int srcAttr = -1;
  if (const char* dot = std::strchr(p, '.')) {
    source = dot == p ? MRString::stringWithUTF8String("superlayer") : MRString::stringWithUTF8Bytes(p, size_t(dot - p));
    p = skip_whitespace(dot + 1);
    srcAttr = parse_constraint_attr(&p, report);
  } else {
    report->error("Invalid constraint syntax");
  }
  p = skip_whitespace(p);
  // Both parts are optional: "maxy = title.miny - 4" gives attributes 6 and 4, scale 1 and offset
  // -4.
  double scale = 1, offset = 0;
  if (*p == '*') {
    scale = parse_real(p + 1, &p);
  } else if (*p == '/') {
    scale = 1 / parse_real(p + 1, &p);
  }
  p = skip_whitespace(p);
  if (*p == '+') {
    offset = parse_real(p + 1, &p);
  } else if (*p == '-') {
    offset = -parse_real(p + 1, &p);
  }
  p = skip_whitespace(p);
  if (*p) report->warning(std::string("Ignoring trailing characters: ") + p);
  if (attr < 0 || srcAttr < 0 || !source) return nullptr;
  return LVConstraint::constraintWithAttribute(attr, source.get(), srcAttr, scale, offset);
}

}  // namespace LVML
