// Printers of types, declarations, statements and expressions of the syntax
// tree as kernel-language text, for people: no parentheses are added and the
// text does not promise to parse back.
#pragma once

#include <cstdint>

#include "image/compiler/language/parser.h"

struct x_stream_struct;

void gsl_type_print(gsl_parser_struct *parser, uint32_t type, const char *name, x_stream_struct *stream,
                    int32_t level);
// The same, knowing which declaration is printed (a struct's fields print
// only at its own declaration).
void _gsl_type_print(gsl_parser_struct *parser, uint32_t type, const gsl_decl_struct *decl, const char *name,
                     x_stream_struct *stream, int32_t level);
// 1 when the caller should follow the declaration with a terminator.
int gsl_decl_print(gsl_parser_struct *parser, const gsl_decl_struct *decl, x_stream_struct *stream, int32_t level,
                   bool full);
void gsl_stmt_print(gsl_parser_struct *parser, const gsl_stmt_struct *stmt, x_stream_struct *stream, int32_t level);
void gsl_expr_print(gsl_parser_struct *parser, const gsl_expr_struct *expr, x_stream_struct *stream, int32_t level);
