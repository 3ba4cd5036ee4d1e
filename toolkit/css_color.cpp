/*
 * Turns colour text into three doubles, choosing the reader by the first characters: "rgb(" goes
 * to parse_rgb, "#" to parse_hex, and anything else is matched whole against the name table. The
 * results and end are written only once the text is accepted, so a failed call leaves the caller's
 * values as they were.
 */
#include "toolkit/css_color.h"

#include <cctype>
#include <cstring>

#include "toolkit/number_text.h"

namespace {

struct NamedColor {
  const char *name;
  double r, g, b;
};

// The halves are exactly 0.5 and silver exactly 0.75.
const NamedColor kNamedColors[] = {
    {"aqua", 0, 1, 1},      {"black", 0, 0, 0},      {"blue", 0, 0, 1},
    {"fuchsia", 1, 0, 1},   {"gray", 0.5, 0.5, 0.5}, {"green", 0, 0.5, 0},
    {"lime", 0, 1, 0},      {"maroon", 0.5, 0, 0},   {"navy", 0, 0, 0.5},
    {"olive", 0.5, 0.5, 0}, {"purple", 0.5, 0, 0.5}, {"red", 1, 0, 0},
    {"silver", 0.75, 0.75, 0.75}, {"teal", 0, 0.5, 0.5}, {"white", 1, 1, 1},
    {"yellow", 1, 1, 0},
};

const char *skip_space(const char *p) {
  while (std::isspace(static_cast<unsigned char>(*p))) p++;
  return p;
}

// A hexadecimal digit's value; any other character counts as 0.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Components not given keep 1.0, so "rgb(255, 0)" gives 1, 0, 1, while a fourth value fails
// because ")" must follow the third.
bool parse_rgb(double rgb[3], const char *p, const char **end) {
  double v[3] = {1.0, 1.0, 1.0};
  p = skip_space(p);
  int i = 0;
  for (; i < 3; i++) {
    if (*p == '\0') return false;
    if (*p == ')') break;
    const char *after = p;
    double x = x_strtod(p, &after);
    p = after;
    if (*p == '%') {
      v[i] = x / 100.0;
      p++;
    } else {
      v[i] = x / 255.0;
    }
    if (*p == ',') p++;
    p = skip_space(p);
  }
  if (*p != ')') return false;
  p++;
  rgb[0] = v[0];
  rgb[1] = v[1];
  rgb[2] = v[2];
  if (end) *end = p;
  return true;
}

// The length runs to the end of the string, so text after the digits makes this fail. "#f80" gives
// 1, 8/15 and 0, the same as "#ff8800", since 136/255 is 8/15.
bool parse_hex(double rgb[3], const char *text, const char **end) {
  const size_t n = std::strlen(text);
  if (n == 4) {
    for (int i = 0; i < 3; i++) rgb[i] = hex_digit(text[1 + i]) / 15.0;
  } else if (n == 7) {
    for (int i = 0; i < 3; i++) {
      rgb[i] = (hex_digit(text[1 + 2 * i]) * 16 + hex_digit(text[2 + 2 * i])) / 255.0;
    }
  } else {
    return false;
  }
  if (end) *end = text + n;
  return true;
}

}  // namespace

bool LVParseCSSColorDescription(double rgb[3], const char *text, const char **end) {
  if (!text) return false;
  if (std::strncmp(text, "rgb(", 4) == 0) return parse_rgb(rgb, text + 4, end);
  if (text[0] == '#') return parse_hex(rgb, text, end);
  for (const NamedColor &c : kNamedColors) {
    if (std::strcmp(text, c.name) == 0) {
      rgb[0] = c.r;
      rgb[1] = c.g;
      rgb[2] = c.b;
      if (end) *end = text + std::strlen(c.name);
      return true;
    }
  }
  return false;
}
