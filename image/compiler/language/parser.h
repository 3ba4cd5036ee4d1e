// The parser object of the kernel language: everything one source produces
// and needs (arena, interned names, scopes, type table, statements, kernel
// functions, notice text, current place, diagnostics), and the diagnostics
// that every stage of the compiler reports through it.
//
// One text at a time is scanned and parsed in the whole process: reading
// holds the grammar lock. Everything else belongs to one parser and is used
// by one thread at a time.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "image/compiler/language/syntax_tree.h"

struct x_heap_struct;
struct x_hash_table_struct;
struct x_list_struct;
struct x_pool_struct;
struct gsl_parser_struct;

enum gsl_diagnostic_kind : uint32_t {
  GSL_WARNING = 0,
  GSL_SYNTAX_ERROR = 1,
  GSL_ERROR = 2,
  GSL_INTERNAL_ERROR = 3,
  GSL_FUNCTION_CONTEXT = 4,
};

// Receives every diagnostic while installed (then nothing is printed); it
// formats the message itself. file is none and line 0 when there is no place.
// It runs under the grammar lock while a text is read, so it reads no text.
typedef void (*gsl_error_handler_fn)(gsl_parser_struct *parser, void *info, uint32_t kind, const char *file,
                                     int32_t line, const char *format, va_list args);

typedef void (*gsl_kernel_fn)(gsl_parser_struct *parser, gsl_decl_struct *kernel, void *info);

struct gsl_parser_struct {
  const char *file;                 // interned, or none (set by line markers)
  int32_t line;                     // 1 when the parser is made
  x_list_struct *functions;         // function stack, the current one first
  uint32_t errors;
  uint32_t parse_depth;             // above 0 while a text is parsed
  char *notice;                     // owned (malloc) or none
  x_heap_struct *arena;             // all nodes, declarations and names
  x_hash_table_struct *strings;     // text -> the parser's unique copy
  x_list_struct *scopes;            // scope tables, the innermost first
  struct {
    int32_t count;
    uint32_t room;
    gsl_type_info_struct *entries;
  } types;
  x_list_struct *stmts;             // top-level statements, most recent first
  x_list_struct *kernels;           // kernel functions, most recent first
  x_list_struct *lists;             // registered lists, freed with the parser
  gsl_error_handler_fn handler;
  void *handler_info;
  gsl_decl_struct *last_context;    // function of the last context line
  uint32_t return_type;             // 0 outside a function body
  // Beyond the record above:
  x_pool_struct *list_pool;         // list cells of the tree, in the arena
  x_hash_table_struct *array_types; // (element, size) -> array type index
  void *scanner;                    // the scanner of the text being read
  bool stop_text;                   // a nesting limit was hit: end the text
  // The last name looked up and the declaration found (the scanner asks
  // for a name's meaning and the grammar asks again at once); cleared by
  // every change to the scopes.
  const char *last_lookup_name;
  gsl_decl_struct *last_lookup_decl;
  // The thread's kept block that the arena starts in (given back when the
  // parser is freed), or none.
  void *arena_block;
  size_t arena_block_size;
};

gsl_parser_struct *gsl_parser_new();
void gsl_parser_free(gsl_parser_struct *parser);
void gsl_parser_set_error_handler(gsl_parser_struct *parser, gsl_error_handler_fn handler, void *info);

// Scans and parses one source text under the grammar lock. Several texts may
// be read into one parser; they share its declarations. A failed parse adds
// one error of its own to those it reported.
void gsl_parser_read_buffer(gsl_parser_struct *parser, const char *bytes, size_t length);

// The error count; with reset the count becomes 0.
uint32_t gsl_parser_errors(gsl_parser_struct *parser, bool reset);

// Calls back for every kernel function. In source order: the kernel list is
// put in the order of the text first and emptied afterwards. Otherwise from
// the most recent, and the list stays.
void gsl_parser_foreach_kernel(gsl_parser_struct *parser, gsl_kernel_fn callback, void *info, bool in_source_order);

// The parser's unique copy of the text, made in the arena on first request.
const char *gsl_parser_intern(gsl_parser_struct *parser, const char *text);
// Zero-filled arena memory; running out of memory is fatal.
void *gsl_parser_alloc(gsl_parser_struct *parser, size_t size);

void gsl_parser_push_function(gsl_parser_struct *parser, gsl_decl_struct *function);
void gsl_parser_pop_function(gsl_parser_struct *parser);
// Becomes the current return type only when none is set.
void gsl_parser_push_return_type(gsl_parser_struct *parser, uint32_t type);
void gsl_parser_pop_return_type(gsl_parser_struct *parser);
void gsl_parser_append_stmt(gsl_parser_struct *parser, gsl_stmt_struct *stmt);
// Registers a list of the small-object allocator to be freed with the parser.
void gsl_parser_record_list(gsl_parser_struct *parser, x_list_struct *list);

// Place and notice, maintained by the scanner.
void gsl_parser_next_line(gsl_parser_struct *parser);
// With a file name the current file becomes its interned copy; a line above
// 0 becomes the current line.
void gsl_parser_set_line(gsl_parser_struct *parser, const char *file, int32_t line);
// Reads a line marker (the matched text without its newline).
void parse_lineno(gsl_parser_struct *parser, const char *text);
// The pragma handler, given the text after "pragma" and its blanks.
void gsl_parser_pragma(gsl_parser_struct *parser, const char *text);

// Diagnostics. node is an expression, a statement or a declaration (each
// begins with its file and line), or none. Kinds 1 to 3 count as errors.
void gsl_errorv(gsl_parser_struct *parser, const void *node, uint32_t kind, const char *format, va_list args);
void _gsl_error(gsl_parser_struct *parser, const void *node, uint32_t kind, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void gsl_warning(gsl_parser_struct *parser, const void *node, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void gsl_syntax_error(gsl_parser_struct *parser, const void *node, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void gsl_error(gsl_parser_struct *parser, const void *node, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void gsl_internal_error(gsl_parser_struct *parser, const void *node, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// A list cell of the tree's lists (from the parser's pool).
x_list_struct *gsl_parser_list_cell(gsl_parser_struct *parser, void *data);
