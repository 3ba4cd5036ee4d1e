// What the scanner hands the parser from directive lines: the current place
// (line markers) and the notice text (the notice pragma).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "image/compiler/language/parser.h"

namespace {

// The notice of "#pragma copyright duzide": the year, taken once per process
// from the local time, and the maker's name.
const char *default_notice() {
  static char text[32];
  static std::once_flag once;
  std::call_once(once, [] {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    snprintf(text, sizeof text, "%04d Duzide", local.tm_year + 1900);
  });
  return text;
}

void set_notice(gsl_parser_struct *parser, const char *text, size_t length) {
  char *copy = static_cast<char *>(malloc(length + 1));
  if (!copy) abort();
  memcpy(copy, text, length);
  copy[length] = 0;
  free(parser->notice);
  parser->notice = copy;
}

}  // namespace

void gsl_parser_next_line(gsl_parser_struct *parser) { ++parser->line; }

void gsl_parser_set_line(gsl_parser_struct *parser, const char *file, int32_t line) {
  if (file) parser->file = gsl_parser_intern(parser, file);
  if (line > 0) parser->line = line;
}

void parse_lineno(gsl_parser_struct *parser, const char *text) {
  const char *s = text;
  while (*s && !isdigit(static_cast<unsigned char>(*s))) ++s;
  char *end = nullptr;
  // Automatic base: a leading 0 means octal.
  auto line = int32_t(uint32_t(strtol(s, &end, 0)));
  if (!end) end = const_cast<char *>(s);
  const char *open = strchr(end, '"');
  const char *close = open ? strchr(open + 1, '"') : nullptr;
  if (close) {
    size_t n = size_t(close - open - 1);
    char *name = static_cast<char *>(malloc(n + 1));
    if (!name) abort();
    memcpy(name, open + 1, n);
    name[n] = 0;
    gsl_parser_set_line(parser, name, line);
    free(name);
  } else {
    gsl_parser_set_line(parser, nullptr, line);
  }
}

void gsl_parser_pragma(gsl_parser_struct *parser, const char *text) {
  if (strncmp(text, "copyright", 9) != 0) return;
  const char *rest = text + 9;
  while (*rest == ' ' || *rest == '\t') ++rest;
  if (strcmp(rest, "duzide") == 0) {
    const char *notice = default_notice();
    set_notice(parser, notice, strlen(notice));
  } else if (*rest == '"') {
    const char *close = strchr(rest + 1, '"');
    if (!close) {
      gsl_warning(parser, nullptr, "%s", "unterminated `#pragma copyright'");
      return;
    }
    if (close[-1] == '\\') gsl_warning(parser, nullptr, "%s", "escaped \" character in #pragma copyright");
    set_notice(parser, rest + 1, size_t(close - rest - 1));
  } else {
    gsl_warning(parser, nullptr, "%s", "malformed `#pragma copyright'");
  }
}
