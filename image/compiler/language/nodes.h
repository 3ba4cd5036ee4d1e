// Constructors of syntax-tree nodes. Each takes the parser first, stamps the
// node with the current file and line, gives expressions their type word and
// reports the language's type errors (which do not stop the parse).
#pragma once

#include <cstdint>

#include "image/compiler/language/parser.h"

gsl_expr_struct *gsl_expr_new(gsl_parser_struct *parser, uint32_t kind);
gsl_expr_struct *gsl_expr_new_float_const(gsl_parser_struct *parser, float value);
gsl_expr_struct *gsl_expr_new_int_const(gsl_parser_struct *parser, int32_t value);
gsl_expr_struct *gsl_expr_new_bool_const(gsl_parser_struct *parser, bool value);
gsl_expr_struct *gsl_expr_new_unary(gsl_parser_struct *parser, uint32_t code, gsl_expr_struct *operand);
gsl_expr_struct *gsl_expr_new_binary(gsl_parser_struct *parser, uint32_t code, gsl_expr_struct *left,
                                     gsl_expr_struct *right);
gsl_expr_struct *gsl_expr_new_ternary(gsl_parser_struct *parser, gsl_expr_struct *cond, gsl_expr_struct *a,
                                      gsl_expr_struct *b);
gsl_expr_struct *gsl_expr_new_identifier(gsl_parser_struct *parser, gsl_decl_struct *decl);
// Structure field or component selection; none when the selection is
// invalid (reported; the parse then fails).
gsl_expr_struct *gsl_expr_new_dot(gsl_parser_struct *parser, gsl_expr_struct *base, const char *name);
gsl_expr_struct *gsl_expr_new_funcall(gsl_parser_struct *parser, gsl_decl_struct *decl, x_list_struct *args);
gsl_expr_struct *gsl_expr_new_constructor(gsl_parser_struct *parser, uint32_t type, x_list_struct *args);
gsl_expr_struct *gsl_expr_new_stmt(gsl_parser_struct *parser, gsl_stmt_struct *stmt);

// True when a node of that depth would nest deeper than the limit: the first
// such node of a text is reported, and the scanner ends the text.
bool gsl_node_too_deep(gsl_parser_struct *parser, const void *node, uint32_t depth);

gsl_stmt_struct *gsl_stmt_new(gsl_parser_struct *parser, uint32_t kind);
gsl_stmt_struct *gsl_stmt_new_null(gsl_parser_struct *parser);
gsl_stmt_struct *gsl_stmt_new_expr(gsl_parser_struct *parser, gsl_expr_struct *expr);
gsl_stmt_struct *gsl_stmt_new_decl(gsl_parser_struct *parser, gsl_decl_struct *decl);
// Appends to a declaration statement; any other statement stays unchanged.
void gsl_stmt_add_decl(gsl_parser_struct *parser, gsl_stmt_struct *stmt, gsl_decl_struct *decl);
gsl_stmt_struct *gsl_stmt_new_list(gsl_parser_struct *parser, x_list_struct *stmts);
gsl_stmt_struct *gsl_stmt_new_continue(gsl_parser_struct *parser);
gsl_stmt_struct *gsl_stmt_new_break(gsl_parser_struct *parser);
// Without a value the statement holds the floating constant 0.0.
gsl_stmt_struct *gsl_stmt_new_return(gsl_parser_struct *parser, gsl_expr_struct *value);
gsl_stmt_struct *gsl_stmt_new_discard(gsl_parser_struct *parser);
gsl_stmt_struct *gsl_stmt_new_if(gsl_parser_struct *parser, gsl_expr_struct *cond, gsl_stmt_struct *then_stmt,
                                 gsl_stmt_struct *else_stmt);
gsl_stmt_struct *gsl_stmt_new_while(gsl_parser_struct *parser, gsl_expr_struct *cond, gsl_stmt_struct *body);
gsl_stmt_struct *gsl_stmt_new_do_while(gsl_parser_struct *parser, gsl_stmt_struct *body, gsl_expr_struct *cond);
gsl_stmt_struct *gsl_stmt_new_for(gsl_parser_struct *parser, gsl_stmt_struct *init, gsl_expr_struct *cond,
                                  gsl_expr_struct *step, gsl_stmt_struct *body);
