// The syntax tree of a kernel-language source: expression and statement
// nodes, declarations, built-in overload records and type-table entries.
//
// Nodes and declarations live in their parser's arena and die with it; the
// lists they hold are made of the parser's list cells (also in the arena).
// Expressions, statements and declarations all begin with the file and the
// line of their place, which the diagnostics read.
#pragma once

#include <cstdint>

struct x_list_struct;
struct gsl_expr_struct;
struct gsl_stmt_struct;
struct gsl_decl_struct;

// Deepest tree the parser builds: an expression or statement that would
// nest deeper is reported and replaced, so that every walk of a tree
// recurses at most this many levels.
constexpr uint32_t GSL_MAX_NESTING = 1000;

enum gsl_expr_kind : uint32_t {
  GSL_EXPR_FLOAT = 0,
  GSL_EXPR_INT = 1,
  GSL_EXPR_BOOL = 2,
  GSL_EXPR_UNARY = 3,
  GSL_EXPR_BINARY = 4,
  GSL_EXPR_TERNARY = 5,
  GSL_EXPR_IDENT = 6,
  GSL_EXPR_FIELD = 7,
  GSL_EXPR_SWIZZLE = 8,
  GSL_EXPR_CALL = 9,
  GSL_EXPR_CONSTRUCTOR = 10,
  GSL_EXPR_STMT = 11,
};

enum gsl_unary_code : uint32_t {
  GSL_UNARY_NEGATE = 0,
  GSL_UNARY_PLUS = 1,
  GSL_UNARY_COMPLEMENT = 2,
  GSL_UNARY_NOT = 3,
  GSL_UNARY_POST_INC = 4,
  GSL_UNARY_PRE_INC = 5,
  GSL_UNARY_POST_DEC = 6,
  GSL_UNARY_PRE_DEC = 7,
};

// Binary operator codes; 22 + c is the compound assignment of operation c
// (c from 0 to 9), which never reaches the tree: a op= b is stored as the
// assignment of a to the node (c, a, b), both sharing the node a.
enum gsl_binary_code : uint32_t {
  GSL_OP_ADD = 0,
  GSL_OP_SUB = 1,
  GSL_OP_MUL = 2,
  GSL_OP_DIV = 3,
  GSL_OP_MOD = 4,
  GSL_OP_SHL = 5,
  GSL_OP_SHR = 6,
  GSL_OP_BIT_OR = 7,
  GSL_OP_BIT_AND = 8,
  GSL_OP_BIT_XOR = 9,
  GSL_OP_OR = 10,
  GSL_OP_AND = 11,
  GSL_OP_XOR = 12,
  GSL_OP_EQ = 13,
  GSL_OP_NE = 14,
  GSL_OP_GT = 15,
  GSL_OP_GE = 16,
  GSL_OP_LT = 17,
  GSL_OP_LE = 18,
  GSL_OP_INDEX = 19,
  GSL_OP_SEQUENCE = 20,
  GSL_OP_ASSIGN = 21,
  GSL_OP_ADD_ASSIGN = 22,
  GSL_OP_SUB_ASSIGN = 23,
  GSL_OP_MUL_ASSIGN = 24,
  GSL_OP_DIV_ASSIGN = 25,
  GSL_OP_MOD_ASSIGN = 26,
  GSL_OP_SHL_ASSIGN = 27,
  GSL_OP_SHR_ASSIGN = 28,
  GSL_OP_BIT_OR_ASSIGN = 29,
  GSL_OP_BIT_AND_ASSIGN = 30,
  GSL_OP_BIT_XOR_ASSIGN = 31,
};

struct gsl_expr_struct {
  const char *file;  // interned, or none
  int32_t line;
  uint32_t type;     // type word
  uint32_t kind;     // gsl_expr_kind
  union {
    float fval;                 // floating-point constant
    int32_t ival;               // integer constant
    uint8_t bval;               // boolean constant, 0 or 1
    struct {
      uint32_t code;
      gsl_expr_struct *operand;
    } unary;
    struct {
      uint32_t code;
      gsl_expr_struct *left;
      gsl_expr_struct *right;
    } binary;
    struct {
      gsl_expr_struct *cond;
      gsl_expr_struct *a;       // value if true
      gsl_expr_struct *b;       // value if false
    } ternary;
    gsl_decl_struct *decl;      // identifier
    struct {
      gsl_expr_struct *base;
      const char *name;         // interned
    } field;
    struct {
      gsl_expr_struct *base;
      const char *text;         // the selection as written
      int8_t sel[4];            // 0 to 3 for x, y, z, w; -1 unused
    } swizzle;
    struct {
      gsl_decl_struct *decl;    // the matched function or overload
      x_list_struct *args;      // gsl_expr_struct *, in order
    } call;
    struct {
      x_list_struct *args;      // the constructed type is the node's type
    } ctor;
    gsl_stmt_struct *stmt;      // a declaration used as a condition
  };
  uint32_t depth;  // levels of the tree below and including this node
};

enum gsl_stmt_kind : uint32_t {
  GSL_STMT_NULL = 0,
  GSL_STMT_EXPR = 1,
  GSL_STMT_DECL = 2,
  GSL_STMT_COMPOUND = 3,
  GSL_STMT_CONTINUE = 4,
  GSL_STMT_BREAK = 5,
  GSL_STMT_RETURN = 6,
  GSL_STMT_DISCARD = 7,
  GSL_STMT_IF = 8,
  GSL_STMT_WHILE = 9,
  GSL_STMT_DO_WHILE = 10,
  GSL_STMT_FOR = 11,
};

struct gsl_stmt_struct {
  const char *file;
  int32_t line;
  uint32_t kind;  // gsl_stmt_kind
  union {
    gsl_expr_struct *expr;       // expression; return (never none)
    struct {
      x_list_struct *list;       // gsl_decl_struct *, in order
      x_list_struct *tail;       // last cell of list
    } decls;
    x_list_struct *stmts;        // compound: gsl_stmt_struct *, in order
    struct {
      gsl_expr_struct *cond;
      gsl_stmt_struct *then_stmt;
      gsl_stmt_struct *else_stmt;  // or none
    } if_;
    struct {
      gsl_expr_struct *cond;
      gsl_stmt_struct *body;
    } loop;                      // while and do-while
    struct {
      gsl_stmt_struct *init;     // or none
      gsl_expr_struct *cond;     // or none
      gsl_expr_struct *step;     // or none
      gsl_stmt_struct *body;
    } for_;
  };
  uint32_t depth;
};

enum gsl_decl_kind : uint32_t {
  GSL_DECL_VARIABLE = 0,
  GSL_DECL_FUNCTION = 1,
  GSL_DECL_BUILTIN = 2,
  GSL_DECL_TYPE = 4,
};

struct gsl_builtin_struct;

struct gsl_decl_struct {
  const char *file;  // "<internal>" for built-in overloads
  int32_t line;      // 0 for built-in overloads
  uint32_t type;     // a function's return type with its qualifiers
  uint32_t kind;     // gsl_decl_kind
  const char *name;  // interned, or none (an unnamed parameter)
  union {
    gsl_expr_struct *init;              // variable: initialiser or none
    x_list_struct *params;              // function: parameter declarations
    const gsl_builtin_struct *builtin;  // built-in overload: its record
  };
  union {
    x_list_struct *attrs;  // function: attribute names (interned)
    uintptr_t function;    // built-in overload: function number
  };
  gsl_stmt_struct *body;          // function body, or none (a prototype)
  gsl_decl_struct *definition;    // the declaration holding the body, or none
};

// A record of the built-in overload table.
struct gsl_builtin_struct {
  char name[20];         // zero-padded; a 20-character name has no zero
  uint32_t number_kind;  // function number (low 24 bits), kind 2 (high 8)
  uint32_t ret;          // return type word
  uint32_t params[3];    // parameter type words; 0 ends the parameters
};

constexpr uint32_t GSL_BUILTIN_COUNT = 321;
constexpr uint32_t GSL_BUILTIN_NAME_COUNT = 95;

// An entry of a parser's type table (entries 0 to 30 stand for the built-in
// types; their kind is their own index).
struct gsl_type_info_struct {
  uint32_t kind;            // 29 array, 30 struct, else the aliased index
  uint32_t element;         // array: element type word
  int32_t size;             // array: size, -1 when unsized
  gsl_decl_struct *decl;    // struct or named type: its type declaration
  x_list_struct *fields;    // struct: field declarations in order
};
