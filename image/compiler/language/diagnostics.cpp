// Diagnostics of the kernel-language compiler: warnings, syntax errors,
// errors and internal compiler errors, each preceded by a context line when
// it is the first one reported inside a function.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/compiler/language/parser.h"
#include "image/compiler/language/printer.h"
#include "toolkit/list.h"
#include "platform/libsystem/log.h"
#include "toolkit/stream.h"

namespace {

// Expressions, statements and declarations begin with their place.
static_assert(offsetof(gsl_expr_struct, file) == 0 && offsetof(gsl_expr_struct, line) == sizeof(char *));
static_assert(offsetof(gsl_stmt_struct, file) == 0 && offsetof(gsl_stmt_struct, line) == sizeof(char *));
static_assert(offsetof(gsl_decl_struct, file) == 0 && offsetof(gsl_decl_struct, line) == sizeof(char *));

const char *const kPrefixes[] = {"warning: ", "syntax error: ", "error: ", "internal compiler error: ",
                                 "In function "};

void place_of(const gsl_parser_struct *parser, const void *node, const char **file, int32_t *line) {
  if (node) {
    memcpy(file, node, sizeof *file);
    memcpy(line, static_cast<const char *>(node) + sizeof(char *), sizeof *line);
  } else if (parser->parse_depth > 0) {
    *file = parser->file;
    *line = parser->line;
  } else {
    *file = nullptr;
    *line = 0;
  }
}

void deliver(gsl_parser_struct *parser, const void *node, uint32_t kind, const char *format, va_list args) {
  const char *file;
  int32_t line;
  place_of(parser, node, &file, &line);
  if (parser->handler) {
    parser->handler(parser, parser->handler_info, kind, file, line, format, args);
  } else {
    // One write of the whole line, so that lines of several threads do not
    // mix.
    std::string text;
    char place[64];
    if (file) {
      text = file;
      snprintf(place, sizeof place, ":%d: ", line);
      text += place;
    } else if (line >= 1) {
      snprintf(place, sizeof place, "%d: ", line);
      text = place;
    }
    text += kind < 5 ? kPrefixes[kind] : "";
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
      std::string message(size_t(n) + 1, '\0');
      vsnprintf(message.data(), message.size(), format, args);
      message.resize(size_t(n));
      text += message;
    }
    x_log("%s\n", text.c_str());
  }
  if (kind >= GSL_SYNTAX_ERROR && kind <= GSL_INTERNAL_ERROR) ++parser->errors;
}

void deliver_text(gsl_parser_struct *parser, const void *node, uint32_t kind, const char *format, ...) {
  va_list args;
  va_start(args, format);
  deliver(parser, node, kind, format, args);
  va_end(args);
}

}  // namespace

void gsl_errorv(gsl_parser_struct *parser, const void *node, uint32_t kind, const char *format, va_list args) {
  gsl_decl_struct *function = parser->functions ? static_cast<gsl_decl_struct *>(parser->functions->data) : nullptr;
  if (function != parser->last_context) {
    parser->last_context = function;
    if (function) {
      x_stream stream;
      x_stream_init(&stream);
      gsl_decl_print(parser, function, &stream, 0, false);
      char *text = x_stream_finish(&stream);
      deliver_text(parser, node, GSL_FUNCTION_CONTEXT, "%s", text ? text : "");
      free(text);
    }
  }
  deliver(parser, node, kind, format, args);
}

void _gsl_error(gsl_parser_struct *parser, const void *node, uint32_t kind, const char *format, ...) {
  va_list args;
  va_start(args, format);
  gsl_errorv(parser, node, kind, format, args);
  va_end(args);
}

#define GSL_DIAGNOSTIC(name, kind)                                                   \
  void name(gsl_parser_struct *parser, const void *node, const char *format, ...) { \
    va_list args;                                                                    \
    va_start(args, format);                                                          \
    gsl_errorv(parser, node, kind, format, args);                                    \
    va_end(args);                                                                    \
  }

GSL_DIAGNOSTIC(gsl_warning, GSL_WARNING)
GSL_DIAGNOSTIC(gsl_syntax_error, GSL_SYNTAX_ERROR)
GSL_DIAGNOSTIC(gsl_error, GSL_ERROR)
GSL_DIAGNOSTIC(gsl_internal_error, GSL_INTERNAL_ERROR)
