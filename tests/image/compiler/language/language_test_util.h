// Helpers shared by the kernel-language front-end tests: a parser that
// collects its diagnostics, look-ups into what it built, and printing.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/compiler/language/nodes.h"
#include "image/compiler/language/parser.h"
#include "image/compiler/language/printer.h"
#include "image/compiler/language/scopes.h"
#include "image/compiler/language/types.h"
#include "toolkit/list.h"
#include "toolkit/stream.h"

// One diagnostic, copied into strings because the argument list it was made from is valid only
// during the handler call. The unformatted format is kept next to the finished text.
struct gsl_message {
  uint32_t kind;
  std::string file;  // empty for none
  int32_t line;
  std::string format;
  std::string text;
};

// Formats in two passes, one to measure and one to write. The first pass uses up its argument
// list, so it runs on a copy. If the length is 0 or negative for a failure, the result is empty.
inline std::string gsl_format(const char *format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? size_t(n) : 0, '\0');
  // The extra byte is for the terminator, which lands on the string's own closing null: a text of
  // 4 characters is written as 5 bytes.
  if (n > 0) vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

// A parser with a collecting handler; reads the texts given.
class gsl_test_parser {
 public:
  gsl_test_parser() : parser(gsl_parser_new()) { gsl_parser_set_error_handler(parser, collect, this); }
  // The delegated constructor installs the handler first, so messages from this very read are
  // collected.
  explicit gsl_test_parser(const std::string &text) : gsl_test_parser() { read(text); }
  ~gsl_test_parser() { gsl_parser_free(parser); }
  // Copying is ruled out because both copies would free the same parser, and the handler would
  // keep pointing to the first object.
  gsl_test_parser(const gsl_test_parser &) = delete;
  gsl_test_parser &operator=(const gsl_test_parser &) = delete;

  void read(const std::string &text) { gsl_parser_read_buffer(parser, text.data(), text.size()); }
  uint32_t errors() { return gsl_parser_errors(parser, false); }

  // The messages of one kind, formatted.
  std::vector<std::string> texts(uint32_t kind) const {
    std::vector<std::string> out;
    for (const gsl_message &m : messages)
      if (m.kind == kind) out.push_back(m.text);
    return out;
  }
  std::vector<std::string> errors_text() const { return texts(GSL_ERROR); }
  // Every message as "kind line: text".
  std::vector<std::string> all() const {
    std::vector<std::string> out;
    for (const gsl_message &m : messages) out.push_back(std::to_string(m.kind) + " " + std::to_string(m.line) + ": " + m.text);
    return out;
  }

  gsl_decl_struct *decl(const char *name) { return gsl_decl_lookup(parser, gsl_parser_intern(parser, name)); }
  // Initialiser of a global variable.
  gsl_expr_struct *init(const char *name) {
    gsl_decl_struct *d = decl(name);
    return d ? d->init : nullptr;
  }
  uint32_t type_of(const char *name) {
    // This is the type of the initialiser, with its qualifier bits, and not the declared type.
    // 0xFFFFFFFF stands for a missing declaration or initialiser.
    gsl_expr_struct *e = init(name);
    return e ? e->type : 0xFFFFFFFFu;
  }
  // The body of a function, as a compound statement's list.
  gsl_stmt_struct *body(const char *name) {
    // A declaration may point on to its definition, so the chain is followed to its end, where the
    // body is.
    gsl_decl_struct *d = decl(name);
    while (d && d->definition) d = d->definition;
    return d ? d->body : nullptr;
  }
  // Statement n of a function body.
  gsl_stmt_struct *stmt(const char *function, int n) {
    gsl_stmt_struct *b = body(function);
    // Null is returned when there is no body to index, so tests assert on the result before they
    // use it.
    if (!b || b->kind != GSL_STMT_COMPOUND) return nullptr;
    return static_cast<gsl_stmt_struct *>(x_list_nth(b->stmts, n));
  }

  gsl_parser_struct *parser;
  std::vector<gsl_message> messages;

 private:
  // Static, so that it can serve as a plain function pointer; the object comes back through info.
  static void collect(gsl_parser_struct *, void *info, uint32_t kind, const char *file, int32_t line,
                      const char *format, va_list args) {
    auto *self = static_cast<gsl_test_parser *>(info);
    // A null file becomes an empty string, as std::string cannot be built from null.
    self->messages.push_back({kind, file ? file : "", line, format, gsl_format(format, args)});
  }
};

inline std::string take_stream(x_stream *stream) {
  // Finishing the stream hands over a heap buffer, which is copied and then freed here. Each print
  // helper must finish its stream exactly once through this function.
  char *text = x_stream_finish(stream);
  std::string out = text ? text : "";
  free(text);
  return out;
}

inline std::string print_decl(gsl_parser_struct *parser, const gsl_decl_struct *decl, bool full, int level = 0) {
  x_stream stream;
  x_stream_init(&stream);
  gsl_decl_print(parser, decl, &stream, level, full);
  return take_stream(&stream);
}

inline std::string print_expr(gsl_parser_struct *parser, const gsl_expr_struct *expr) {
  x_stream stream;
  x_stream_init(&stream);
  gsl_expr_print(parser, expr, &stream, 0);
  return take_stream(&stream);
}

inline std::string print_type(gsl_parser_struct *parser, uint32_t type, const char *name = nullptr) {
  x_stream stream;
  x_stream_init(&stream);
  gsl_type_print(parser, type, name, &stream, 0);
  return take_stream(&stream);
}
