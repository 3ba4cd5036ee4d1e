// Declarations of the kernel language and their scopes: the parser's scope
// stack over the process-wide built-in scope, entering and looking up names,
// and the rule that picks the function a call means.
#pragma once

#include <cstdint>

#include "image/compiler/language/parser.h"

void gsl_scope_push(gsl_parser_struct *parser);
// Frees the innermost scope's table and lists, not the declarations.
void gsl_scope_pop(gsl_parser_struct *parser);

// Declarations made at the current file and line.
gsl_decl_struct *gsl_decl_new(gsl_parser_struct *parser, uint32_t kind, const char *name, uint32_t type);
gsl_decl_struct *gsl_decl_new_variable(gsl_parser_struct *parser, uint32_t type, const char *name,
                                       gsl_expr_struct *init);
gsl_decl_struct *gsl_decl_new_type(gsl_parser_struct *parser, uint32_t type, const char *name);
gsl_decl_struct *gsl_decl_new_function(gsl_parser_struct *parser, uint32_t type, const char *name,
                                       x_list_struct *params, gsl_stmt_struct *body);
void gsl_decl_set_function_body(gsl_parser_struct *parser, gsl_decl_struct *decl, gsl_stmt_struct *body);
void gsl_decl_set_function_attrs(gsl_parser_struct *parser, gsl_decl_struct *decl, x_list_struct *names);

// Names in scopes are the parser's interned texts (gsl_parser_intern): a
// scope knows a name by that very pointer, as the scanner gives it.
//
// Enters the declaration into the innermost scope, linking functions of the
// same parameter types to the one that holds the body.
void gsl_decl_insert(gsl_parser_struct *parser, gsl_decl_struct *decl);
// The most recent declaration of the name; failing every scope the last
// built-in overload of that name; else none.
gsl_decl_struct *gsl_decl_lookup(gsl_parser_struct *parser, const char *name);
// Every declaration of the name: scopes from the innermost out, each in the
// order of entry, then the built-in overloads in table order. The cells are
// the parser's; the caller may give them back with
// x_list_free_(list, parser->list_pool) or leave them to the parser.
x_list_struct *gsl_decl_lookup_multi(gsl_parser_struct *parser, const char *name);
// The first candidate that accepts the argument expressions, or none.
gsl_decl_struct *gsl_decl_match_function(gsl_parser_struct *parser, x_list_struct *candidates,
                                         x_list_struct *args);

// The built-in overload table (321 records in a fixed order).
extern const gsl_builtin_struct builtins[GSL_BUILTIN_COUNT];
// Name -> the overloads of that name, the last of the table first; made once
// per process on first use and never freed.
x_hash_table_struct *gsl_parser_builtin_scope();
// The built-in overloads of the name, the last of the table first, or none.
x_list_struct *gsl_builtin_overloads(const char *name);
// Number of parameters of a built-in overload (0 to 3).
int gsl_builtin_param_count(const gsl_builtin_struct *record);
