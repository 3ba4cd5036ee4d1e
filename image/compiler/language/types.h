// Type operations of the kernel language on a parser's type table: named,
// array and struct types, simplification, the fit and union rules shared by
// the parser and the code generator, and the arithmetic operator rule.
#pragma once

#include <cstdint>

#include "image/compiler/language/parser.h"
#include "image/compiler/language/type_word.h"

// Index of a new zero-filled entry of that kind, 0 when the table cannot grow.
uint32_t gsl_parser_new_type(gsl_parser_struct *parser, uint32_t kind);
// A new struct type (never shared) with the field declarations.
uint32_t gsl_type_new_struct(gsl_parser_struct *parser, x_list_struct *fields);
// The array type of the element word and size (none for unsized); the same
// element and size always give the same index. A size that is not an integer
// constant is reported and gives 0.
uint32_t gsl_type_intern_array(gsl_parser_struct *parser, uint32_t element, const gsl_expr_struct *size);

// The table entry of a user type (index 31 or above), or none.
gsl_type_info_struct *gsl_type_info(gsl_parser_struct *parser, uint32_t type);
bool gsl_type_is_array(gsl_parser_struct *parser, uint32_t type);
bool gsl_type_is_struct(gsl_parser_struct *parser, uint32_t type);

void gsl_type_set_decl(gsl_parser_struct *parser, uint32_t type, gsl_decl_struct *decl);
gsl_decl_struct *gsl_type_decl(gsl_parser_struct *parser, uint32_t type);
// The type word of the name when its most recent declaration is a type, else 0.
uint32_t gsl_type_lookup(gsl_parser_struct *parser, const char *name);

// Resolves named types; bits 20 to 31 stay.
uint32_t gsl_type_simplify(gsl_parser_struct *parser, uint32_t type);
// The same, stopping when the index equals stop.
uint32_t gsl_type_simplify_until(gsl_parser_struct *parser, uint32_t type, uint32_t stop);

// True when a value of the first type fits the wanted type.
bool gsl_type_check(gsl_parser_struct *parser, uint32_t value, uint32_t wanted);
// a's index; attribute, varying, uniform when both carry them; const when
// either does.
uint32_t gsl_type_union(gsl_parser_struct *parser, uint32_t a, uint32_t b);
// Result type of an arithmetic or equality operator, reporting at node.
uint32_t gsl_type_check_op(gsl_parser_struct *parser, const void *node, uint32_t a, uint32_t b);

// The printed name of a built-in type index ("<undefined>" beyond them).
const char *gsl_type_builtin_name(uint32_t index);
