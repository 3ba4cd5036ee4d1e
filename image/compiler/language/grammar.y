/* Grammar of the kernel language: the OpenGL Shading Language 1.10 grammar
   with the qualifiers "kernel" and "__table", the samplers "sampler",
   "sampler2DRect" and "sampler2DRectShadow", an attribute clause after a
   function header, and an ordinary identifier after ".". The tree, the
   declarations and the type checks are made while reducing; there is no
   error recovery: the first failure ends the parse. */

%code requires {
#include <cstdint>

#include "image/compiler/language/parser.h"

struct x_list_struct;

// A list being built, with its last cell.
struct gsl_yy_list {
  x_list_struct *head;
  x_list_struct *tail;
};
// The header of a call: a constructed type, or the declarations of a name.
struct gsl_yy_call {
  uint32_t type;
  const char *name;
  x_list_struct *candidates;
  gsl_yy_list args;
};
struct gsl_yy_function_header {
  uint32_t type;
  const char *name;
  gsl_yy_list params;
};
// A single declaration: its type word (struct-definition mark included) and
// the variable declared, or none.
struct gsl_yy_single {
  uint32_t type;
  gsl_decl_struct *decl;
};
// A declaration list: its type word (mark removed) and statement so far.
struct gsl_yy_decl_list {
  uint32_t type;
  gsl_stmt_struct *stmt;
};
struct gsl_yy_declarator {
  const char *name;
  gsl_expr_struct *size;
};
}

%code provides {
int gsl_yylex(GSL_YYSTYPE *value, gsl_parser_struct *parser);
}

%code {
#include <cstdlib>

#include "image/compiler/language/nodes.h"
#include "image/compiler/language/scanner.h"
#include "image/compiler/language/scopes.h"
#include "image/compiler/language/types.h"
#include "toolkit/list.h"

namespace {

void gsl_yyerror(gsl_parser_struct *parser, const char *message) {
  gsl_syntax_error(parser, nullptr, "%s", message);
}

gsl_yy_list list_of(gsl_parser_struct *parser, void *data) {
  x_list_struct *cell = gsl_parser_list_cell(parser, data);
  return gsl_yy_list{cell, cell};
}

gsl_yy_list list_add(gsl_parser_struct *parser, gsl_yy_list list, void *data) {
  x_list_struct *cell = gsl_parser_list_cell(parser, data);
  if (list.tail) list.tail->next = cell;
  else list.head = cell;
  list.tail = cell;
  return list;
}

// The records that productions pass up are made in the arena and handed on
// by pointer, so that a semantic value is one word and a reduction moves no
// more than that.
template <class T>
T *record(gsl_parser_struct *parser, const T &value) {
  T *r = static_cast<T *>(gsl_parser_alloc(parser, sizeof(T)));
  *r = value;
  return r;
}

// A list being built, as a record: empty, or of one item.
gsl_yy_list *new_build(gsl_parser_struct *parser) { return record(parser, gsl_yy_list{nullptr, nullptr}); }
gsl_yy_list *build_of(gsl_parser_struct *parser, void *data) { return record(parser, list_of(parser, data)); }
// Adds the item to the list in place.
gsl_yy_list *build_add(gsl_parser_struct *parser, gsl_yy_list *list, void *data) {
  *list = list_add(parser, *list, data);
  return list;
}

// A variable of the type, entered into the current scope.
gsl_decl_struct *declare(gsl_parser_struct *parser, uint32_t type, const char *name, gsl_expr_struct *init) {
  gsl_decl_struct *decl = gsl_decl_new_variable(parser, type & ~GSL_STRUCT_DEFINITION, name, init);
  gsl_decl_insert(parser, decl);
  return decl;
}

// The type of an array declaration: the array type whose element word
// carries the declaration's qualifiers.
uint32_t array_of(gsl_parser_struct *parser, uint32_t type, const gsl_expr_struct *size) {
  return gsl_type_intern_array(parser, type & ~GSL_STRUCT_DEFINITION, size);
}

gsl_stmt_struct *decl_stmt(gsl_parser_struct *parser, gsl_decl_struct *decl) {
  return gsl_stmt_new_decl(parser, decl);
}

}  // namespace

#define YYABORT_IF_NULL(p) \
  do {                     \
    if (!(p)) YYABORT;     \
  } while (0)
}

%define api.prefix {gsl_yy}
%define api.pure full
%define api.token.prefix {GSL_TOK_}
%parse-param {gsl_parser_struct *parser}
%lex-param {gsl_parser_struct *parser}
/* The "else" of nested "if" statements attaches to the nearest "if". */
%expect 1

%union {
  int32_t ival;
  float fval;
  uint32_t type;
  uint32_t code;
  const char *name;
  char *text;
  gsl_expr_struct *expr;
  gsl_stmt_struct *stmt;
  gsl_decl_struct *decl;
  x_list_struct *list;
  gsl_yy_list *build;
  gsl_yy_call *call;
  gsl_yy_function_header *header;
  gsl_yy_single *single;
  gsl_yy_decl_list *decls;
  gsl_yy_declarator *declarator;
}

/* Keywords the grammar accepts. */
%token ATTRIBUTE "attribute" CONST "const" UNIFORM "uniform" VARYING "varying"
%token KERNEL "kernel" TABLE "__table" IN "in" OUT "out" INOUT "inout"
%token VOID "void" FLOAT "float" INT "int" BOOL "bool"
%token VEC2 "vec2" VEC3 "vec3" VEC4 "vec4" BVEC2 "bvec2" BVEC3 "bvec3" BVEC4 "bvec4"
%token IVEC2 "ivec2" IVEC3 "ivec3" IVEC4 "ivec4" MAT2 "mat2" MAT3 "mat3" MAT4 "mat4"
%token SAMPLER "sampler" SAMPLER1D "sampler1D" SAMPLER1DSHADOW "sampler1DShadow"
%token SAMPLER2D "sampler2D" SAMPLER2DRECT "sampler2DRect" SAMPLER2DRECTSHADOW "sampler2DRectShadow"
%token SAMPLER2DSHADOW "sampler2DShadow" SAMPLER3D "sampler3D" SAMPLERCUBE "samplerCUBE"
%token STRUCT "struct" BREAK "break" CONTINUE "continue" DO "do" ELSE "else" FOR "for"
%token IF "if" DISCARD "discard" RETURN "return" WHILE "while" ATTRIBUTE_CLAUSE "__attribute__"
/* Kinds the scanner never yields: it gives "true" and "false" as boolean
   constants and "sampler3DRect" as "sampler2DRect". */
%token TRUE "true" FALSE "false" SAMPLER3DRECT "sampler3DRect"

/* Reserved words: no production accepts them. */
%token ASM "asm" CASE "case" CAST "cast" CLASS "class" DEFAULT "default" DOUBLE "double"
%token DVEC2 "dvec2" DVEC3 "dvec3" DVEC4 "dvec4" ENUM "enum" EXTERN "extern" EXTERNAL "external"
%token FIELD "field" FIXED "fixed" FVEC2 "fvec2" FVEC3 "fvec3" FVEC4 "fvec4" GOTO "goto"
%token HALF "half" HVEC2 "hvec2" HVEC3 "hvec3" HVEC4 "hvec4" INLINE "inline" INPUT "input"
%token INTERFACE "interface" LONG "long" NAMESPACE "namespace" NOINLINE "noinline"
%token OUTPUT "output" PACKED "packed" PUBLIC "public" SHORT "short" SIGNED "signed"
%token SIZEOF "sizeof" STATIC "static" SWITCH "switch" TEMPLATE "template" THIS "this"
%token TYPEDEF "typedef" UNION "union" UNSIGNED "unsigned" USING "using" VOLATILE "volatile"

/* Operators and punctuation ("..." is reserved). */
%token PLUS "+" DASH "-" STAR "*" SLASH "/" PERCENT "%" LEFT_OP "<<" RIGHT_OP ">>"
%token LEFT_ANGLE "<" RIGHT_ANGLE ">" LE_OP "<=" GE_OP ">=" EQ_OP "==" NE_OP "!="
%token AMPERSAND "&" CARET "^" VERTICAL_BAR "|" AND_OP "&&" XOR_OP "^^" OR_OP "||"
%token BANG "!" TILDE "~" INC_OP "++" DEC_OP "--" EQUAL "="
%token ADD_ASSIGN "+=" SUB_ASSIGN "-=" MUL_ASSIGN "*=" DIV_ASSIGN "/=" MOD_ASSIGN "%="
%token LEFT_ASSIGN "<<=" RIGHT_ASSIGN ">>=" AND_ASSIGN "&=" XOR_ASSIGN "^=" OR_ASSIGN "|="
%token QUESTION "?" COLON ":" COMMA "," SEMICOLON ";" DOT "." ELLIPSIS "..."
%token LEFT_PAREN "(" RIGHT_PAREN ")" LEFT_BRACKET "[" RIGHT_BRACKET "]"
%token LEFT_BRACE "{" RIGHT_BRACE "}"

%token <name> IDENT
%token <type> TYPENAME
%token <ival> INTCONST BOOLCONST
%token <fval> FLOATCONST
%token <text> STRING

%type <decl> variable_identifier function_prototype function_declarator parameter_declarator
%type <decl> parameter_declaration
%type <expr> primary_expression postfix_expression integer_expression function_call function_call_generic
%type <expr> unary_expression multiplicative_expression additive_expression shift_expression
%type <expr> relational_expression equality_expression and_expression exclusive_or_expression
%type <expr> inclusive_or_expression logical_and_expression logical_xor_expression logical_or_expression
%type <expr> conditional_expression assignment_expression expression constant_expression initializer
%type <expr> condition conditionopt
%type <call> function_call_header_no_parameters function_call_header_with_parameters function_call_header
%type <call> function_identifier
%type <type> constructor_identifier parameter_qualifier parameter_type_specifier fully_specified_type
%type <type> type_qualifier type_specifier struct_specifier
%type <code> unary_operator assignment_operator
%type <header> function_header function_header_with_parameters
%type <build> attribute_list struct_declaration_list struct_declaration struct_declarator_list statement_list
%type <list> attribute_specifier
%type <single> single_declaration
%type <decls> init_declarator_list
%type <declarator> struct_declarator
%type <stmt> declaration external_declaration function_definition declaration_statement statement
%type <stmt> simple_statement compound_statement statement_no_new_scope compound_statement_no_new_scope
%type <stmt> expression_statement selection_statement iteration_statement for_init_statement jump_statement
%type <stmt> selection_rest_statement
%type <stmt> for_rest_statement

%start translation_unit

%%

variable_identifier
  : IDENT {
      $$ = gsl_decl_lookup(parser, $1);
      if (!$$) {
        gsl_error(parser, nullptr, "unknown variable name: %s", $1);
        YYABORT;
      }
    }
  ;

primary_expression
  : variable_identifier { $$ = gsl_expr_new_identifier(parser, $1); }
  | INTCONST { $$ = gsl_expr_new_int_const(parser, $1); }
  | FLOATCONST { $$ = gsl_expr_new_float_const(parser, $1); }
  | BOOLCONST { $$ = gsl_expr_new_bool_const(parser, $1 != 0); }
  | "(" expression ")" { $$ = $2; }
  ;

postfix_expression
  : primary_expression
  | postfix_expression "[" integer_expression "]" { $$ = gsl_expr_new_binary(parser, GSL_OP_INDEX, $1, $3); }
  | function_call
  | postfix_expression "." IDENT {
      $$ = gsl_expr_new_dot(parser, $1, $3);
      YYABORT_IF_NULL($$);
    }
  | postfix_expression "++" { $$ = gsl_expr_new_unary(parser, GSL_UNARY_POST_INC, $1); }
  | postfix_expression "--" { $$ = gsl_expr_new_unary(parser, GSL_UNARY_POST_DEC, $1); }
  ;

integer_expression
  : expression
  ;

function_call
  : function_call_generic
  ;

function_call_generic
  : function_call_header_with_parameters ")" {
      if ($1->type) {
        $$ = gsl_expr_new_constructor(parser, $1->type, $1->args.head);
      } else {
        gsl_decl_struct *callee = gsl_decl_match_function(parser, $1->candidates, $1->args.head);
        x_list_free_($1->candidates, parser->list_pool);
        if (!callee) {
          gsl_error(parser, nullptr, "function parameters don't match function definitions: %s", $1->name);
          YYABORT;
        }
        $$ = gsl_expr_new_funcall(parser, callee, $1->args.head);
      }
    }
  | function_call_header_no_parameters ")" {
      if ($1->type) {
        $$ = gsl_expr_new_constructor(parser, $1->type, nullptr);
      } else {
        gsl_decl_struct *callee = gsl_decl_match_function(parser, $1->candidates, nullptr);
        x_list_free_($1->candidates, parser->list_pool);
        if (!callee) {
          gsl_error(parser, nullptr, "function parameters don't match function definitions: %s", $1->name);
          YYABORT;
        }
        $$ = gsl_expr_new_funcall(parser, callee, nullptr);
      }
    }
  ;

function_call_header_no_parameters
  : function_call_header "void"
  | function_call_header
  ;

function_call_header_with_parameters
  : function_call_header assignment_expression {
      $$ = $1;
      $$->args = list_of(parser, $2);
    }
  | function_call_header_with_parameters "," assignment_expression {
      $$ = $1;
      $$->args = list_add(parser, $1->args, $3);
    }
  ;

function_call_header
  : function_identifier "("
  ;

function_identifier
  : constructor_identifier { $$ = record(parser, gsl_yy_call{$1, nullptr, nullptr, {nullptr, nullptr}}); }
  | IDENT {
      $$ = record(parser, gsl_yy_call{0, $1, gsl_decl_lookup_multi(parser, $1), {nullptr, nullptr}});
      if (!$$->candidates) {
        gsl_error(parser, nullptr, "unknown function: %s", $1);
        YYABORT;
      }
    }
  ;

constructor_identifier
  : "float" { $$ = GSL_TYPE_FLOAT; }
  | "int" { $$ = GSL_TYPE_INT; }
  | "bool" { $$ = GSL_TYPE_BOOL; }
  | "vec2" { $$ = GSL_TYPE_VEC2; }
  | "vec3" { $$ = GSL_TYPE_VEC3; }
  | "vec4" { $$ = GSL_TYPE_VEC4; }
  | "bvec2" { $$ = GSL_TYPE_BVEC2; }
  | "bvec3" { $$ = GSL_TYPE_BVEC3; }
  | "bvec4" { $$ = GSL_TYPE_BVEC4; }
  | "ivec2" { $$ = GSL_TYPE_IVEC2; }
  | "ivec3" { $$ = GSL_TYPE_IVEC3; }
  | "ivec4" { $$ = GSL_TYPE_IVEC4; }
  | "mat2" { $$ = GSL_TYPE_MAT2; }
  | "mat3" { $$ = GSL_TYPE_MAT3; }
  | "mat4" { $$ = GSL_TYPE_MAT4; }
  | TYPENAME
  ;

unary_expression
  : postfix_expression
  | "++" unary_expression { $$ = gsl_expr_new_unary(parser, GSL_UNARY_PRE_INC, $2); }
  | "--" unary_expression { $$ = gsl_expr_new_unary(parser, GSL_UNARY_PRE_DEC, $2); }
  | unary_operator unary_expression { $$ = gsl_expr_new_unary(parser, $1, $2); }
  ;

unary_operator
  : "+" { $$ = GSL_UNARY_PLUS; }
  | "-" { $$ = GSL_UNARY_NEGATE; }
  | "!" { $$ = GSL_UNARY_NOT; }
  | "~" { $$ = GSL_UNARY_COMPLEMENT; }
  ;

multiplicative_expression
  : unary_expression
  | multiplicative_expression "*" unary_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_MUL, $1, $3); }
  | multiplicative_expression "/" unary_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_DIV, $1, $3); }
  | multiplicative_expression "%" unary_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_MOD, $1, $3); }
  ;

additive_expression
  : multiplicative_expression
  | additive_expression "+" multiplicative_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_ADD, $1, $3); }
  | additive_expression "-" multiplicative_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_SUB, $1, $3); }
  ;

shift_expression
  : additive_expression
  | shift_expression "<<" additive_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_SHL, $1, $3); }
  | shift_expression ">>" additive_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_SHR, $1, $3); }
  ;

relational_expression
  : shift_expression
  | relational_expression "<" shift_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_LT, $1, $3); }
  | relational_expression ">" shift_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_GT, $1, $3); }
  | relational_expression "<=" shift_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_LE, $1, $3); }
  | relational_expression ">=" shift_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_GE, $1, $3); }
  ;

equality_expression
  : relational_expression
  | equality_expression "==" relational_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_EQ, $1, $3); }
  | equality_expression "!=" relational_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_NE, $1, $3); }
  ;

and_expression
  : equality_expression
  | and_expression "&" equality_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_BIT_AND, $1, $3); }
  ;

exclusive_or_expression
  : and_expression
  | exclusive_or_expression "^" and_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_BIT_XOR, $1, $3); }
  ;

inclusive_or_expression
  : exclusive_or_expression
  | inclusive_or_expression "|" exclusive_or_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_BIT_OR, $1, $3); }
  ;

logical_and_expression
  : inclusive_or_expression
  | logical_and_expression "&&" inclusive_or_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_AND, $1, $3); }
  ;

logical_xor_expression
  : logical_and_expression
  | logical_xor_expression "^^" logical_and_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_XOR, $1, $3); }
  ;

logical_or_expression
  : logical_xor_expression
  | logical_or_expression "||" logical_xor_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_OR, $1, $3); }
  ;

conditional_expression
  : logical_or_expression
  | logical_or_expression "?" expression ":" assignment_expression {
      $$ = gsl_expr_new_ternary(parser, $1, $3, $5);
    }
  ;

assignment_expression
  : conditional_expression
  | unary_expression assignment_operator assignment_expression { $$ = gsl_expr_new_binary(parser, $2, $1, $3); }
  ;

assignment_operator
  : "=" { $$ = GSL_OP_ASSIGN; }
  | "*=" { $$ = GSL_OP_MUL_ASSIGN; }
  | "/=" { $$ = GSL_OP_DIV_ASSIGN; }
  | "%=" { $$ = GSL_OP_MOD_ASSIGN; }
  | "+=" { $$ = GSL_OP_ADD_ASSIGN; }
  | "-=" { $$ = GSL_OP_SUB_ASSIGN; }
  | "<<=" { $$ = GSL_OP_SHL_ASSIGN; }
  | ">>=" { $$ = GSL_OP_SHR_ASSIGN; }
  | "&=" { $$ = GSL_OP_BIT_AND_ASSIGN; }
  | "^=" { $$ = GSL_OP_BIT_XOR_ASSIGN; }
  | "|=" { $$ = GSL_OP_BIT_OR_ASSIGN; }
  ;

expression
  : assignment_expression
  | expression "," assignment_expression { $$ = gsl_expr_new_binary(parser, GSL_OP_SEQUENCE, $1, $3); }
  ;

constant_expression
  : conditional_expression
  ;

declaration
  : function_prototype ";" {
      gsl_scope_pop(parser);
      gsl_decl_insert(parser, $1);
      $$ = decl_stmt(parser, $1);
    }
  | init_declarator_list ";" { $$ = $1->stmt; }
  ;

function_prototype
  : function_declarator ")"
  | function_declarator ")" attribute_specifier {
      gsl_decl_set_function_attrs(parser, $1, $3);
      $$ = $1;
    }
  ;

attribute_specifier
  : "__attribute__" "(" "(" attribute_list ")" ")" { $$ = $4->head; }
  ;

attribute_list
  : IDENT { $$ = build_of(parser, const_cast<char *>($1)); }
  | attribute_list "," IDENT { $$ = build_add(parser, $1, const_cast<char *>($3)); }
  ;

function_declarator
  : function_header {
      $$ = gsl_decl_new_function(parser, $1->type, $1->name, nullptr, nullptr);
      if ($$->type & GSL_QUAL_KERNEL) parser->kernels = x_list_prepend_(parser->kernels, $$, parser->list_pool);
    }
  | function_header_with_parameters {
      $$ = gsl_decl_new_function(parser, $1->type, $1->name, $1->params.head, nullptr);
      // The parameters of a kernel function are the same for every pixel of
      // one use of the kernel.
      if ($$->type & GSL_QUAL_KERNEL) {
        for (x_list_struct *l = $$->params; l; l = l->next)
          static_cast<gsl_decl_struct *>(l->data)->type |= GSL_QUAL_UNIFORM;
        parser->kernels = x_list_prepend_(parser->kernels, $$, parser->list_pool);
      }
    }
  ;

function_header_with_parameters
  : function_header parameter_declaration {
      $$ = $1;
      $$->params = list_of(parser, $2);
    }
  | function_header_with_parameters "," parameter_declaration {
      $$ = $1;
      $$->params = list_add(parser, $1->params, $3);
    }
  ;

function_header
  : fully_specified_type IDENT "(" {
      gsl_scope_push(parser);
      $$ = record(parser, gsl_yy_function_header{$1 & ~GSL_STRUCT_DEFINITION, $2, {nullptr, nullptr}});
    }
  ;

parameter_declarator
  : type_specifier IDENT { $$ = declare(parser, $1, $2, nullptr); }
  | type_specifier IDENT "[" constant_expression "]" { $$ = declare(parser, array_of(parser, $1, $4), $2, nullptr); }
  ;

parameter_declaration
  : type_qualifier parameter_qualifier parameter_declarator {
      $$ = declare(parser, $1 | $2 | $3->type, $3->name, nullptr);
    }
  | parameter_qualifier parameter_declarator { $$ = declare(parser, $1 | $2->type, $2->name, nullptr); }
  | type_qualifier parameter_qualifier parameter_type_specifier {
      $$ = gsl_decl_new_variable(parser, $1 | $2 | $3, nullptr, nullptr);
    }
  | parameter_qualifier parameter_type_specifier { $$ = gsl_decl_new_variable(parser, $1 | $2, nullptr, nullptr); }
  ;

parameter_qualifier
  : %empty { $$ = GSL_QUAL_IN; }
  | "in" { $$ = GSL_QUAL_IN; }
  | "out" { $$ = GSL_QUAL_OUT; }
  | "inout" { $$ = GSL_QUAL_IN | GSL_QUAL_OUT; }
  ;

parameter_type_specifier
  : type_specifier { $$ = $1 & ~GSL_STRUCT_DEFINITION; }
  | type_specifier "[" constant_expression "]" { $$ = array_of(parser, $1, $3); }
  ;

init_declarator_list
  : single_declaration {
      uint32_t type = $1->type & ~GSL_STRUCT_DEFINITION;
      gsl_stmt_struct *stmt = $1->decl ? decl_stmt(parser, $1->decl) : nullptr;
      if ($1->type & GSL_STRUCT_DEFINITION) {
        // None when the type table could not grow.
        if (gsl_decl_struct *struct_decl = gsl_type_decl(parser, type)) {
          if (stmt) gsl_stmt_add_decl(parser, stmt, struct_decl);
          else stmt = decl_stmt(parser, struct_decl);
        }
      }
      $$ = record(parser, gsl_yy_decl_list{type, stmt ? stmt : gsl_stmt_new_null(parser)});
    }
  | init_declarator_list "," IDENT {
      $$ = $1;
      gsl_stmt_add_decl(parser, $$->stmt, declare(parser, $1->type, $3, nullptr));
    }
  | init_declarator_list "," IDENT "[" "]" {
      $$ = $1;
      gsl_stmt_add_decl(parser, $$->stmt, declare(parser, array_of(parser, $1->type, nullptr), $3, nullptr));
    }
  | init_declarator_list "," IDENT "[" constant_expression "]" {
      $$ = $1;
      gsl_stmt_add_decl(parser, $$->stmt, declare(parser, array_of(parser, $1->type, $5), $3, nullptr));
    }
  | init_declarator_list "," IDENT "=" initializer {
      $$ = $1;
      gsl_stmt_add_decl(parser, $$->stmt, declare(parser, $1->type, $3, $5));
    }
  ;

single_declaration
  : fully_specified_type { $$ = record(parser, gsl_yy_single{$1, nullptr}); }
  | fully_specified_type IDENT { $$ = record(parser, gsl_yy_single{$1, declare(parser, $1, $2, nullptr)}); }
  | fully_specified_type IDENT "[" "]" {
      $$ = record(parser, gsl_yy_single{$1, declare(parser, array_of(parser, $1, nullptr), $2, nullptr)});
    }
  | fully_specified_type IDENT "[" constant_expression "]" {
      $$ = record(parser, gsl_yy_single{$1, declare(parser, array_of(parser, $1, $4), $2, nullptr)});
    }
  | fully_specified_type IDENT "=" initializer { $$ = record(parser, gsl_yy_single{$1, declare(parser, $1, $2, $4)}); }
  ;

fully_specified_type
  : type_specifier
  | type_qualifier type_specifier { $$ = $1 | $2; }
  ;

type_qualifier
  : "const" { $$ = GSL_QUAL_CONST; }
  | "attribute" { $$ = GSL_QUAL_ATTRIBUTE; }
  | "varying" { $$ = GSL_QUAL_VARYING; }
  | "uniform" { $$ = GSL_QUAL_UNIFORM; }
  | "kernel" { $$ = GSL_QUAL_KERNEL; }
  | "__table" { $$ = GSL_QUAL_TABLE; }
  ;

type_specifier
  : "void" { $$ = GSL_TYPE_VOID; }
  | "float" { $$ = GSL_TYPE_FLOAT; }
  | "int" { $$ = GSL_TYPE_INT; }
  | "bool" { $$ = GSL_TYPE_BOOL; }
  | "vec2" { $$ = GSL_TYPE_VEC2; }
  | "vec3" { $$ = GSL_TYPE_VEC3; }
  | "vec4" { $$ = GSL_TYPE_VEC4; }
  | "bvec2" { $$ = GSL_TYPE_BVEC2; }
  | "bvec3" { $$ = GSL_TYPE_BVEC3; }
  | "bvec4" { $$ = GSL_TYPE_BVEC4; }
  | "ivec2" { $$ = GSL_TYPE_IVEC2; }
  | "ivec3" { $$ = GSL_TYPE_IVEC3; }
  | "ivec4" { $$ = GSL_TYPE_IVEC4; }
  | "mat2" { $$ = GSL_TYPE_MAT2; }
  | "mat3" { $$ = GSL_TYPE_MAT3; }
  | "mat4" { $$ = GSL_TYPE_MAT4; }
  | "sampler" { $$ = GSL_TYPE_SAMPLER; }
  | "sampler1D" { $$ = GSL_TYPE_SAMPLER1D; }
  | "sampler2D" { $$ = GSL_TYPE_SAMPLER2D; }
  | "sampler2DRect" { $$ = GSL_TYPE_SAMPLER2DRECT; }
  | "sampler2DRectShadow" { $$ = GSL_TYPE_SAMPLER2DRECTSHADOW; }
  | "sampler3D" { $$ = GSL_TYPE_SAMPLER3D; }
  | "sampler3DRect" { $$ = GSL_TYPE_SAMPLER3DRECT; }
  | "samplerCUBE" { $$ = GSL_TYPE_SAMPLERCUBE; }
  | "sampler1DShadow" { $$ = GSL_TYPE_SAMPLER1DSHADOW; }
  | "sampler2DShadow" { $$ = GSL_TYPE_SAMPLER2DSHADOW; }
  | struct_specifier
  | TYPENAME
  ;

struct_specifier
  : "struct" IDENT "{" struct_declaration_list "}" {
      uint32_t type = gsl_type_new_struct(parser, $4->head);
      gsl_decl_struct *decl = gsl_decl_new_type(parser, type, $2);
      gsl_decl_insert(parser, decl);
      gsl_type_set_decl(parser, type, decl);
      $$ = type | GSL_STRUCT_DEFINITION;
    }
  | "struct" "{" struct_declaration_list "}" { $$ = gsl_type_new_struct(parser, $3->head); }
  ;

struct_declaration_list
  : struct_declaration
  | struct_declaration_list struct_declaration {
      $$ = $1;
      if ($2->head) {
        if ($$->tail) $$->tail->next = $2->head;
        else $$->head = $2->head;
        $$->tail = $2->tail;
      }
    }
  ;

struct_declaration
  : type_specifier struct_declarator_list ";" {
      $$ = new_build(parser);
      for (x_list_struct *l = $2->head; l; l = l->next) {
        auto *d = static_cast<gsl_yy_declarator *>(l->data);
        uint32_t type = d->size ? array_of(parser, $1, d->size) : $1 & ~GSL_STRUCT_DEFINITION;
        build_add(parser, $$, gsl_decl_new_variable(parser, type, d->name, nullptr));
      }
    }
  ;

struct_declarator_list
  : struct_declarator { $$ = build_of(parser, $1); }
  | struct_declarator_list "," struct_declarator { $$ = build_add(parser, $1, $3); }
  ;

struct_declarator
  : IDENT { $$ = record(parser, gsl_yy_declarator{$1, nullptr}); }
  | IDENT "[" constant_expression "]" { $$ = record(parser, gsl_yy_declarator{$1, $3}); }
  ;

initializer
  : assignment_expression
  ;

declaration_statement
  : declaration
  ;

statement
  : compound_statement
  | simple_statement
  ;

simple_statement
  : declaration_statement
  | expression_statement
  | selection_statement
  | iteration_statement
  | jump_statement
  ;

compound_statement
  : "{" "}" { $$ = gsl_stmt_new_null(parser); }
  | "{" { gsl_scope_push(parser); } statement_list "}" {
      gsl_scope_pop(parser);
      $$ = gsl_stmt_new_list(parser, $3->head);
    }
  ;

statement_no_new_scope
  : compound_statement_no_new_scope
  | simple_statement
  ;

compound_statement_no_new_scope
  : "{" "}" { $$ = gsl_stmt_new_null(parser); }
  | "{" statement_list "}" { $$ = gsl_stmt_new_list(parser, $2->head); }
  ;

statement_list
  : statement { $$ = build_of(parser, $1); }
  | statement_list statement { $$ = build_add(parser, $1, $2); }
  ;

expression_statement
  : ";" { $$ = gsl_stmt_new_null(parser); }
  | expression ";" { $$ = gsl_stmt_new_expr(parser, $1); }
  ;

selection_statement
  : "if" "(" expression ")" selection_rest_statement {
      $$ = gsl_stmt_new_if(parser, $3, $5->if_.then_stmt, $5->if_.else_stmt);
    }
  ;

/* Carries the two branches in an if statement of its own, taken apart by
   selection_statement. */
selection_rest_statement
  : statement "else" statement {
      $$ = gsl_stmt_new(parser, GSL_STMT_IF);
      $$->if_.then_stmt = $1;
      $$->if_.else_stmt = $3;
    }
  | statement {
      $$ = gsl_stmt_new(parser, GSL_STMT_IF);
      $$->if_.then_stmt = $1;
    }
  ;

condition
  : expression
  | fully_specified_type IDENT "=" initializer {
      $$ = gsl_expr_new_stmt(parser, decl_stmt(parser, declare(parser, $1, $2, $4)));
    }
  ;

iteration_statement
  : "while" "(" { gsl_scope_push(parser); } condition ")" statement_no_new_scope {
      gsl_scope_pop(parser);
      $$ = gsl_stmt_new_while(parser, $4, $6);
    }
  | "do" statement "while" "(" expression ")" ";" { $$ = gsl_stmt_new_do_while(parser, $2, $5); }
  | "for" "(" { gsl_scope_push(parser); } for_init_statement for_rest_statement ")" statement_no_new_scope {
      gsl_scope_pop(parser);
      $$ = gsl_stmt_new_for(parser, $4, $5->for_.cond, $5->for_.step, $7);
    }
  ;

for_init_statement
  : expression_statement
  | declaration_statement
  ;

conditionopt
  : condition
  | %empty { $$ = nullptr; }
  ;

/* Carries condition and step in a for statement of its own. */
for_rest_statement
  : conditionopt ";" {
      $$ = gsl_stmt_new(parser, GSL_STMT_FOR);
      $$->for_.cond = $1;
    }
  | conditionopt ";" expression {
      $$ = gsl_stmt_new(parser, GSL_STMT_FOR);
      $$->for_.cond = $1;
      $$->for_.step = $3;
    }
  ;

jump_statement
  : "continue" ";" { $$ = gsl_stmt_new_continue(parser); }
  | "break" ";" { $$ = gsl_stmt_new_break(parser); }
  | "return" ";" { $$ = gsl_stmt_new_return(parser, nullptr); }
  | "return" expression ";" { $$ = gsl_stmt_new_return(parser, $2); }
  | "discard" ";" { $$ = gsl_stmt_new_discard(parser); }
  ;

translation_unit
  : external_declaration { gsl_parser_append_stmt(parser, $1); }
  | translation_unit external_declaration { gsl_parser_append_stmt(parser, $2); }
  ;

external_declaration
  : function_definition
  | declaration
  ;

function_definition
  : function_prototype {
      gsl_parser_push_function(parser, $1);
      gsl_parser_push_return_type(parser, $1->type);
    } compound_statement_no_new_scope {
      gsl_parser_pop_function(parser);
      gsl_parser_pop_return_type(parser);
      gsl_scope_pop(parser);
      gsl_decl_set_function_body(parser, $1, $3);
      gsl_decl_insert(parser, $1);
      $$ = decl_stmt(parser, $1);
    }
  ;

%%

// The grammar's size: its productions (with the start rule), terminal
// symbols (with end of input, error and undefined) and nonterminals (with the
// start symbol and the four mid-rule actions).
static_assert(YYNRULES == 222, "222 productions");
static_assert(YYNTOKENS == 146, "146 terminal symbols");
static_assert(YYNNTS == 75, "75 nonterminals");
