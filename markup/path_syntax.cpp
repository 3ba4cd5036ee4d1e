// Path texts of the markup: numbers followed by one postfix operator each
// ("0 0 m 10 0 l 10 10 l h"), as in PDF content streams.
#include <cstring>

#include "markup/reader_context.h"
#include "markup/value_syntax.h"
#include "platform/dizuzi/path.h"
#include "toolkit/number_text.h"

namespace LVML {

namespace {

bool is_path_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

struct Operator {
  const char* name;
  int count;
};

// Names are matched as prefixes in this order, and the switch in parse_path tells them apart by
// first letter alone. A new operator therefore needs a first letter of its own. No space is needed
// after a name: "hm" reads as h, then m.
const Operator kOperators[] = {{"re", 4}, {"m", 2}, {"l", 2}, {"c", 6}, {"v", 4},
                               {"y", 4},  {"q", 4}, {"t", 2}, {"h", 0}};

}  // namespace

// On an error the path built so far is returned, not null: "0 0 m 10 0 l z" reports the z and
// still gives the line.
Ref<DXPath> parse_path(Context* context, const char* text) {
  Ref<DXPath> path = DXPathCreateMutable();
  DXPath* out = path.get();
  double v[6];
  int pending = 0;
  // The m, l, h and re operators set control to the current point, so a t after them reflects onto
  // that point itself.
  DXPoint current = {0, 0}, control = {0, 0}, start = {0, 0};
  const char* p = text;
  while (*p) {
    const char c = *p;
    if (is_path_space(c)) {
      ++p;
      continue;
    }
    if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
      // Six is the size of v and the most any operator takes, so a seventh number has to stop the
      // reading.
      if (pending == 6) {
        context->error("Invalid number of numeric values in path: %s", text);
        return path;
      }
      const char* end = nullptr;
      v[pending++] = x_strtod(p, &end);
      // A lone sign or point reads nothing; step over it all the same.
      p = end > p ? end : p + 1;
      continue;
    }
    const Operator* op = nullptr;
    for (const Operator& o : kOperators) {
      const size_t n = std::strlen(o.name);
      if (std::strncmp(p, o.name, n) == 0) {
        op = &o;
        break;
      }
    }
    if (!op) {
      context->error("Invalid path operator: %s", text);
      return path;
    }
    // The count must match exactly: "0 0 10 10 l" is an error, not two lines.
    if (pending != op->count) {
      context->error("Invalid number of arguments to '%s' path operator: %s", op->name, text);
      return path;
    }
    switch (op->name[0]) {
      case 'm':
        DXPathMoveToPoint(out, nullptr, v[0], v[1]);
        current = control = start = {v[0], v[1]};
        break;
      case 'l':
        DXPathAddLineToPoint(out, nullptr, v[0], v[1]);
        current = control = {v[0], v[1]};
        break;
      case 'c':
        DXPathAddCurveToPoint(out, nullptr, v[0], v[1], v[2], v[3], v[4], v[5]);
        control = {v[2], v[3]};
        current = {v[4], v[5]};
        break;
      case 'v':
        // The current point serves as the first control point, so only the second one and the end
        // are given.
        DXPathAddCurveToPoint(out, nullptr, current.x, current.y, v[0], v[1], v[2], v[3]);
        control = {v[0], v[1]};
        current = {v[2], v[3]};
        break;
      case 'y':
        DXPathAddCurveToPoint(out, nullptr, v[0], v[1], v[2], v[3], v[2], v[3]);
        current = {v[2], v[3]};
        break;
      case 'q':
        DXPathAddQuadCurveToPoint(out, nullptr, v[0], v[1], v[2], v[3]);
        control = {v[0], v[1]};
        current = {v[2], v[3]};
        break;
      case 't': {
        // Mirrors the last control point through the current point. After "0 0 m 5 10 10 0 q", the
        // control is (5, 10) and the current point (10, 0), so "20 0 t" curves through control
        // (15, -10).
        const DXPoint reflected = {2 * current.x - control.x, 2 * current.y - control.y};
        DXPathAddQuadCurveToPoint(out, nullptr, reflected.x, reflected.y, v[0], v[1]);
        control = reflected;
        current = {v[0], v[1]};
        break;
      }
      case 'h':
        // Closing returns to the subpath's start, which is where a
        // following curve starts.
        DXPathCloseSubpath(out);
        current = control = start;
        break;
      case 'r':
        // A rectangle is a closed subpath from its origin.
        DXPathAddRect(out, nullptr, DXRect{{v[0], v[1]}, {v[2], v[3]}});
        current = control = start = {v[0], v[1]};
        break;
    }
    pending = 0;
    p += std::strlen(op->name);
  }
  return path;
}

}  // namespace LVML
