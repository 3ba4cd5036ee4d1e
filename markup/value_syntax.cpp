// Numbers with units, lengths, points, sizes, rectangles and transform
// lists of the markup (path texts are in path_syntax.cpp).
#include <cmath>
#include <cstring>
#include <limits>

#include "helvin/LVTransform3DFunctions.h"
#include "markup/reader_context.h"
#include "markup/value_syntax.h"
#include "toolkit/number_text.h"

namespace LVML {

namespace {

struct Unit {
  const char* name;
  double factor;
  bool length;
};

// Every unit a real may carry; lengths take only those marked.
const Unit kUnits[] = {
    {"cm", 28.346456, true},
    {"mm", 2.8346456, true},
    {"in", 72, true},
    {"pt", 1, true},
    {"px", 1, true},
    {"pc", 12, true},
    {"deg", 0.017453292519943295, false},
    {"grad", 0.015707963267948967, false},
    {"rad", 1, false},
    {"h", 3600, false},
    {"min", 60, false},
    {"s", 1, false},
    {"ms", 0.001, false},
};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Applies the unit that follows the number at *p (moving past it), when
// the run of letters there names one.
double apply_unit(double value, const char** p, bool lengths_only) {
  const char* s = *p;
  if (!lengths_only && *s == '%') {
    *p = s + 1;
    return value * 0.01;
  }
  const char* e = s;
  while (is_letter(*e)) ++e;
  const size_t n = size_t(e - s);
  if (n == 0) return value;
  for (const Unit& u : kUnits) {
    if ((lengths_only && !u.length) || std::strlen(u.name) != n || std::strncmp(u.name, s, n) != 0) continue;
    *p = e;
    return value * u.factor;
  }
  return value;
}

// A number at the start of the text: what x_strtod reads, and also the
// words the writer writes for infinities and NaN ("Inf", "-Inf", "NaN"),
// so that such values read back as themselves instead of as 0.
double read_number(const char* text, const char** end) {
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // Most numbers start with a digit: the words are compared only when the
  // first letter fits.
  if (*p == 'I' && std::strncmp(p, "Inf", 3) == 0) {
    *end = p + 3;
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (*p == 'N' && std::strncmp(p, "NaN", 3) == 0) {
    *end = p + 3;
    return std::numeric_limits<double>::quiet_NaN();
  }
  return x_strtod(text, end);
}

}  // namespace

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char* skip_whitespace(const char* text) {
  while (is_space(*text)) ++text;
  return text;
}

void trim_whitespace(char** text, size_t* length) {
  char* s = *text;
  size_t n = *length;
  while (n > 0 && is_space(*s)) {
    ++s;
    --n;
  }
  while (n > 0 && is_space(s[n - 1])) s[--n] = 0;
  *text = s;
  *length = n;
}

void check_trailer(Context* context, const char* text) {
  text = skip_whitespace(text);
  if (*text) context->warning("Ignoring trailing characters: %s", text);
}

double parse_float(const char* text, const char** end, bool skip) {
  const char* p = nullptr;
  const double value = read_number(skip_whitespace(text), &p);
  if (skip) p = skip_whitespace(p);
  if (end) *end = p;
  return value;
}

double parse_real(const char* text, const char** end) {
  const char* p = nullptr;
  const char* start = skip_whitespace(text);
  double value = read_number(start, &p);
  if (p != start && *p == ':') {
    // A clock value: minutes:seconds or hours:minutes:seconds.
    for (int part = 0; part < 2 && *p == ':'; ++part) value = value * 60 + x_strtod(p + 1, &p);
  } else {
    value = apply_unit(value, &p, false);
  }
  p = skip_whitespace(p);
  if (end) *end = p;
  return value;
}

double parse_length(const char* text, const char** end) {
  const char* p = nullptr;
  double value = read_number(skip_whitespace(text), &p);
  value = apply_unit(value, &p, true);
  p = skip_whitespace(p);
  if (end) *end = p;
  return value;
}

const char* parse_point(DXPoint* out, const char* text) {
  const char* p = text;
  out->x = parse_length(p, &p);
  out->y = parse_length(p, &p);
  return p;
}

const char* parse_size(DXSize* out, const char* text) {
  const char* p = text;
  out->width = parse_length(p, &p);
  out->height = parse_length(p, &p);
  return p;
}

const char* parse_rect(DXRect* out, const char* text) {
  const char* p = text;
  out->origin.x = parse_length(p, &p);
  out->origin.y = parse_length(p, &p);
  out->size.width = parse_length(p, &p);
  out->size.height = parse_length(p, &p);
  return p;
}

// ---- Transforms ----------------------------------------------------------------

namespace {

const char* skip_separator(const char* p) {
  if (*p == ',' || *p == ';') p = skip_whitespace(p + 1);
  return p;
}

// The matrix of one function in front of m (m becomes F × m); false for a
// name or argument count that is no function.
bool apply_function(const char* name, const double* v, int n, LVTransform3D* m) {
  auto is = [name](const char* s) { return std::strcmp(name, s) == 0; };
  auto in_front = [m](const LVTransform3D& f) { LVTransform3DConcat_(m, &f, m); };
  LVTransform3D f = LVTransform3DIdentity;
  if (is("matrix") && n == 6) {
    const DXAffineTransform a = {v[0], v[1], v[2], v[3], v[4], v[5]};
    LVTransform3DConcatAffineTransform_(m, &a, m);
  } else if (is("matrix") && n == 16) {
    *m = {v[0], v[1], v[2],  v[3],  v[4],  v[5],  v[6],  v[7],
          v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15]};
  } else if (is("translate") && n >= 1 && n <= 3) {
    LVTransform3DTranslate_(m, v[0], n > 1 ? v[1] : 0, n > 2 ? v[2] : 0);
  } else if (is("scale") && n == 1) {
    LVTransform3DScale_(m, v[0], v[0], v[0]);
  } else if (is("scale") && n == 3) {
    LVTransform3DScale_(m, v[0], v[1], v[2]);
  } else if (is("rotate") && n == 1) {
    LVTransform3DRotate_(m, v[0], 0, 0, 1);
  } else if (is("rotate") && n == 4) {
    LVTransform3DRotate_(m, v[0], v[1], v[2], v[3]);
  } else if ((is("skewX") || is("skewY")) && n == 1) {
    DXAffineTransform a = {1, 0, 0, 1, 0, 0};
    (is("skewX") ? a.c : a.b) = std::tan(v[0]);
    LVTransform3DConcatAffineTransform_(m, &a, m);
  } else if (is("shearXY") && n == 1) {
    f.m21 = v[0];
    in_front(f);
  } else if (is("shearXZ") && n == 1) {
    f.m31 = v[0];
    in_front(f);
  } else if (is("shearYZ") && n == 1) {
    f.m32 = v[0];
    in_front(f);
  } else if (is("perspective") && n == 1) {
    f.m34 = -1 / v[0];
    in_front(f);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void parse_transform(Context* context, const char* text, LVTransform3D* out) {
  LVTransform3D m = LVTransform3DIdentity;
  const char* p = text;
  while (*p) {
    p = skip_whitespace(p);
    if (!*p) break;
    char name[32];
    size_t n = 0;
    while (n < sizeof name - 1 && is_letter(*p)) name[n++] = *p++;
    name[n] = 0;
    p = skip_whitespace(p);
    if (*p == '(') p = skip_whitespace(p + 1);
    double values[16];
    int count = 0;
    bool closed = false;
    while (*p && count < 16) {
      if (*p == ')') {
        p = skip_whitespace(p + 1);
        closed = true;
        break;
      }
      const char* after = nullptr;
      const double v = parse_real(p, &after);
      // Text that is no number ends the arguments (it reports below).
      if (after == p) break;
      values[count++] = v;
      p = skip_separator(after);
    }
    if (!closed && count == 16 && *p == ')') p = skip_whitespace(p + 1);
    p = skip_separator(p);
    if (!apply_function(name, values, count, &m)) {
      context->error("Invalid transform: %s (position %d)", text, int(p - text));
      break;
    }
  }
  *out = m;
}

}  // namespace LVML
