// The scanner and the grammar as the parser object drives them.
#pragma once

#include <cstddef>

struct gsl_parser_struct;

// Makes the parser's scanner over buffer, whose last two of size bytes are
// zero; false when memory is short.
bool gsl_scanner_open(gsl_parser_struct *parser, char *buffer, size_t size);
void gsl_scanner_close(gsl_parser_struct *parser);

// 0 when the text was accepted, 1 when the parse failed, 2 when the parser
// stack overflowed.
int gsl_yyparse(gsl_parser_struct *parser);
