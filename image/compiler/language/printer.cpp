// Printing the syntax tree back as kernel-language text.
#include "image/compiler/language/printer.h"

#include <cmath>

#include "image/compiler/language/types.h"
#include "toolkit/list.h"
#include "toolkit/stream.h"

namespace {

// Operator texts of the binary codes (index prints apart).
const char *const kBinaryTexts[] = {
    " + ",  " - ",  " * ",  " / ",  " % ",  " << ",  " >> ",  " | ",  " & ",  " ^ ",  " || ",
    " && ", " ^^ ", " == ", " != ", " > ",  " >= ",  " < ",   " <= ", "",     ",  ",  " = ",
    " += ", " -= ", " *= ", " /= ", " %= ", " <<= ", " >>= ", " |= ", " &= ", " ^= ",
};

// Commas are written only between arguments, so an empty list leaves nothing between the caller's
// parentheses and one argument gets no comma.
void print_args(gsl_parser_struct *parser, const x_list *args, x_stream *stream, int32_t level) {
  for (const x_list *l = args; l; l = l->next) {
    gsl_expr_print(parser, static_cast<const gsl_expr_struct *>(l->data), stream, level);
    if (l->next) x_stream_printf(stream, ", ");
  }
}

// Each word carries its own trailing space, so the type name can follow directly and an
// unqualified type prints nothing here. The order of the tests fixes the order of the words: a
// type with the const and uniform bits reads "uniform const ".
void print_qualifiers(uint32_t type, x_stream *stream) {
  if (type & GSL_QUAL_KERNEL) x_stream_printf(stream, "kernel ");
  if (type & GSL_QUAL_UNIFORM) x_stream_printf(stream, "uniform ");
  if (type & GSL_QUAL_VARYING) x_stream_printf(stream, "varying ");
  if (type & GSL_QUAL_CONST) x_stream_printf(stream, "const ");
  if (type & GSL_QUAL_ATTRIBUTE) x_stream_printf(stream, "attribute ");
  // The in and out bits together mean one word, so this pair is tested before either bit alone;
  // otherwise such a parameter would read "in out ".
  if ((type & GSL_QUAL_IN) && (type & GSL_QUAL_OUT)) {
    x_stream_printf(stream, "inout ");
  } else {
    if (type & GSL_QUAL_IN) x_stream_printf(stream, "in ");
    if (type & GSL_QUAL_OUT) x_stream_printf(stream, "out ");
  }
}

}  // namespace

// Writes qualifiers, then the type, then the name if one is given. An array calls this again for
// its element type, while a struct or built-in type ends the recursion. decl is the declaration
// being printed and decides whether a struct shows its fields or just its name.
void _gsl_type_print(gsl_parser_struct *parser, uint32_t type, const gsl_decl_struct *decl, const char *name,
                     x_stream_struct *stream, int32_t level) {
  // The type is simplified before anything is read from it, so the qualifier bits, the type record
  // and the index below all belong to the same simplified type.
  type = gsl_type_simplify(parser, type);
  print_qualifiers(type, stream);
  const gsl_type_info_struct *info = gsl_type_info(parser, type);
  if (info && info->kind == GSL_TYPE_ARRAY) {
    // The name goes down with the element type because the size follows the name in this language:
    // four floats named a print as "float a", and then "[4]" is added here.
    _gsl_type_print(parser, info->element, decl, name, stream, level);
    // A negative size marks an array without a stated size and prints as empty brackets; zero
    // still prints as "[0]".
    if (info->size >= 0) x_stream_printf(stream, "[%d]", info->size);
    else x_stream_printf(stream, "[]");
    return;
  }
  if (info && info->kind == GSL_TYPE_STRUCT) {
    // A struct with a declaration is written by name everywhere except at that declaration. The
    // fields are written out when decl is the struct's own declaration, or when the struct has
    // none and so has no name to use.
    if (info->decl && info->decl != decl) {
      x_stream_printf(stream, "%s", info->decl->name ? info->decl->name : "");
    } else {
      x_stream_printf(stream, "struct {\n");
      for (const x_list *l = info->fields; l; l = l->next) {
        x_stream_indent(stream, level + 1);
        // Each field is passed on as its own declaration, so a field whose type is another
        // declared struct prints that struct's name and not its fields.
        gsl_decl_print(parser, static_cast<const gsl_decl_struct *>(l->data), stream, level + 1, true);
        x_stream_printf(stream, ";\n");
      }
      x_stream_indent(stream, level);
      x_stream_printf(stream, "}");
    }
    if (name) x_stream_printf(stream, " %s", name);
    return;
  }
  // A type without a record is named by its index. One that has a record but is neither array nor
  // struct gets the name of the undefined type, since its index is not looked up as a built-in.
  x_stream_printf(stream, "%s", gsl_type_builtin_name(info ? GSL_TYPE_UNDEFINED : gsl_type_index(type)));
  if (name) x_stream_printf(stream, " %s", name);
}

// With no declaration given, a declared struct can never match its own declaration, so it prints
// by name. Constructor expressions rely on this to print as a call on the type's name.
void gsl_type_print(gsl_parser_struct *parser, uint32_t type, const char *name, x_stream_struct *stream,
                    int32_t level) {
  _gsl_type_print(parser, type, nullptr, name, stream, level);
}

// The result tells the caller whether a terminator is due: 0 after a function printed with its
// body and for kinds that print nothing here, 1 otherwise. With full unset, bodies, initializers
// and variable names are left out.
int gsl_decl_print(gsl_parser_struct *parser, const gsl_decl_struct *decl, x_stream_struct *stream, int32_t level,
                   bool full) {
  switch (decl->kind) {
    case GSL_DECL_FUNCTION:
      _gsl_type_print(parser, decl->type, decl, decl->name, stream, level);
      x_stream_printf(stream, " (");
      for (const x_list *l = decl->params; l; l = l->next) {
        // Passing full on decides how parameters look: "f (float x)" with it, "f (float)" without,
        // because a variable then prints its type alone.
        gsl_decl_print(parser, static_cast<const gsl_decl_struct *>(l->data), stream, level, full);
        if (l->next) x_stream_printf(stream, ", ");
      }
      x_stream_printf(stream, ")");
      if (decl->attrs) {
        x_stream_printf(stream, " __attribute__ ((");
        for (const x_list *l = decl->attrs; l; l = l->next)
          x_stream_printf(stream, l->next ? "%s, " : "%s", static_cast<const char *>(l->data));
        x_stream_printf(stream, "))");
      }
      // Only a function that is printed with its body ends in a brace and needs no terminator. A
      // prototype, or a definition printed without full, falls through to return 1.
      if (full && decl->body) {
        x_stream_printf(stream, "\n");
        x_stream_indent(stream, level);
        gsl_stmt_print(parser, decl->body, stream, level);
        x_stream_printf(stream, "\n");
        return 0;
      }
      return 1;
    case GSL_DECL_VARIABLE:
      if (full) {
        _gsl_type_print(parser, decl->type, decl, decl->name, stream, level);
        if (decl->init) {
          x_stream_printf(stream, " = ");
          gsl_expr_print(parser, decl->init, stream, level);
        }
      } else {
        _gsl_type_print(parser, decl->type, decl, nullptr, stream, level);
      }
      return 1;
    case GSL_DECL_TYPE:
      // The declaration is passed along as the one being printed, so a struct type writes its
      // field block here, followed by its name.
      _gsl_type_print(parser, decl->type, decl, decl->name, stream, level);
      return 1;
    default:
      return 0;
  }
}

// The caller has already indented the first line; level is used for the lines that follow it. No
// newline is written after the statement, so the caller adds its own separator.
void gsl_stmt_print(gsl_parser_struct *parser, const gsl_stmt_struct *stmt, x_stream_struct *stream, int32_t level) {
  // An absent statement prints nothing, which lets callers pass optional children without testing
  // them.
  if (!stmt) return;
  switch (stmt->kind) {
    case GSL_STMT_NULL:
      x_stream_printf(stream, ";");
      break;
    case GSL_STMT_EXPR:
      gsl_expr_print(parser, stmt->expr, stream, level);
      x_stream_printf(stream, ";");
      break;
    case GSL_STMT_DECL:
      // One statement can hold several declarations. Each that asks for a terminator gets "; ",
      // the last one included, so two variables give "float a; float b; ".
      for (const x_list *l = stmt->decls.list; l; l = l->next)
        if (gsl_decl_print(parser, static_cast<const gsl_decl_struct *>(l->data), stream, level, true))
          x_stream_printf(stream, "; ");
      break;
    case GSL_STMT_COMPOUND:
      x_stream_printf(stream, "{\n");
      for (const x_list *l = stmt->stmts; l; l = l->next) {
        x_stream_indent(stream, level + 1);
        gsl_stmt_print(parser, static_cast<const gsl_stmt_struct *>(l->data), stream, level + 1);
        x_stream_printf(stream, "\n");
      }
      // The closing brace returns to the statement's own level, while the statements inside stand
      // one level deeper.
      x_stream_indent(stream, level);
      x_stream_printf(stream, "}");
      break;
    case GSL_STMT_CONTINUE:
      x_stream_printf(stream, "continue;");
      break;
    case GSL_STMT_BREAK:
      x_stream_printf(stream, "break;");
      break;
    case GSL_STMT_DISCARD:
      x_stream_printf(stream, "discard;");
      break;
    case GSL_STMT_RETURN:
      if (stmt->expr) {
        x_stream_printf(stream, "return ");
        gsl_expr_print(parser, stmt->expr, stream, level);
        x_stream_printf(stream, ";");
      } else {
        x_stream_printf(stream, "return;");
      }
      break;
    case GSL_STMT_IF:
      x_stream_printf(stream, "if (");
      gsl_expr_print(parser, stmt->if_.cond, stream, level);
      x_stream_printf(stream, ")\n");
      // A branch is indented and printed at level + 1, so a compound branch of an if at level 0
      // has both braces at level 1 and its statements at level 2.
      x_stream_indent(stream, level + 1);
      gsl_stmt_print(parser, stmt->if_.then_stmt, stream, level + 1);
      if (stmt->if_.else_stmt) {
        x_stream_printf(stream, "\n");
        x_stream_indent(stream, level);
        x_stream_printf(stream, "else\n");
        x_stream_indent(stream, level + 1);
        gsl_stmt_print(parser, stmt->if_.else_stmt, stream, level + 1);
      }
      break;
    case GSL_STMT_WHILE:
      x_stream_printf(stream, "while (");
      gsl_expr_print(parser, stmt->loop.cond, stream, level);
      x_stream_printf(stream, ")\n");
      x_stream_indent(stream, level + 1);
      gsl_stmt_print(parser, stmt->loop.body, stream, level + 1);
      break;
    case GSL_STMT_DO_WHILE:
      x_stream_printf(stream, "do\n");
      x_stream_indent(stream, level + 1);
      gsl_stmt_print(parser, stmt->loop.body, stream, level + 1);
      x_stream_printf(stream, "\n");
      x_stream_indent(stream, level);
      x_stream_printf(stream, "while (");
      gsl_expr_print(parser, stmt->loop.cond, stream, level);
      x_stream_printf(stream, ");");
      break;
    case GSL_STMT_FOR:
      x_stream_printf(stream, "for (");
      gsl_stmt_print(parser, stmt->for_.init, stream, level + 1);
      x_stream_printf(stream, "; ");
      gsl_expr_print(parser, stmt->for_.cond, stream, level);
      x_stream_printf(stream, "; ");
      gsl_expr_print(parser, stmt->for_.step, stream, level);
      x_stream_printf(stream, ")\n");
      x_stream_indent(stream, level + 1);
      gsl_stmt_print(parser, stmt->for_.body, stream, level + 1);
      break;
    default:
      break;
  }
}

// Prints operands by recursion in reading order. Grouping is not shown: the tree for (a + b) * c
// comes out as "a + b * c", so the text alone does not tell the tree's shape.
void gsl_expr_print(gsl_parser_struct *parser, const gsl_expr_struct *expr, x_stream_struct *stream, int32_t level) {
  if (!expr) return;
  switch (expr->kind) {
    case GSL_EXPR_FLOAT: {
      double v = expr->fval;
      x_stream_printf(stream, "%g", v);
      // %g drops the point of a whole number, so 2.0 would read as the integer 2; the added point
      // makes it "2.", while 0.5 stays "0.5". The finite test is needed because floor of infinity
      // equals infinity and would get a point too.
      if (std::isfinite(v) && std::floor(v) == v) x_stream_printf(stream, ".");
      break;
    }
    case GSL_EXPR_INT:
      x_stream_printf(stream, "%d", expr->ival);
      break;
    case GSL_EXPR_BOOL:
      x_stream_printf(stream, "%s", expr->bval ? "true" : "false");
      break;
    case GSL_EXPR_IDENT:
      // The declaration itself must be set, as it is read without a test; only its name may be
      // none.
      x_stream_printf(stream, "%s", expr->decl->name ? expr->decl->name : "");
      break;
    case GSL_EXPR_UNARY: {
      // Indexed by the unary code, so the order must follow the code values. The prefix and
      // postfix forms have separate slots with the same text, and the postfix test below decides
      // on which side of the operand it goes.
      static const char *const kOperators[] = {"-", "+", "~", "!", "++", "++", "--", "--"};
      uint32_t code = expr->unary.code;
      const char *op = code < 8 ? kOperators[code] : "";
      bool postfix = code == GSL_UNARY_POST_INC || code == GSL_UNARY_POST_DEC;
      if (!postfix) x_stream_printf(stream, "%s", op);
      gsl_expr_print(parser, expr->unary.operand, stream, level);
      if (postfix) x_stream_printf(stream, "%s", op);
      break;
    }
    case GSL_EXPR_BINARY: {
      uint32_t code = expr->binary.code;
      gsl_expr_print(parser, expr->binary.left, stream, level);
      // Indexing has to enclose its right operand, so it is handled before the table, whose texts
      // can only stand between two operands.
      if (code == GSL_OP_INDEX) {
        x_stream_printf(stream, "[");
        gsl_expr_print(parser, expr->binary.right, stream, level);
        x_stream_printf(stream, "]");
        break;
      }
      // The bound keeps an unknown code from reading past the table; both operands are then
      // printed with nothing between them.
      if (code < sizeof kBinaryTexts / sizeof *kBinaryTexts) x_stream_printf(stream, "%s", kBinaryTexts[code]);
      gsl_expr_print(parser, expr->binary.right, stream, level);
      break;
    }
    case GSL_EXPR_TERNARY:
      gsl_expr_print(parser, expr->ternary.cond, stream, level);
      x_stream_printf(stream, " ? ");
      gsl_expr_print(parser, expr->ternary.a, stream, level);
      x_stream_printf(stream, " : ");
      gsl_expr_print(parser, expr->ternary.b, stream, level);
      break;
    case GSL_EXPR_FIELD:
      gsl_expr_print(parser, expr->field.base, stream, level);
      x_stream_printf(stream, ".%s", expr->field.name);
      break;
    case GSL_EXPR_SWIZZLE:
      gsl_expr_print(parser, expr->swizzle.base, stream, level);
      x_stream_printf(stream, ".");
      // Selectors 0 to 3 pick a letter of "xyzw" and any other value is skipped, so 0, 1, -1, -1
      // prints ".xy".
      for (int8_t s : expr->swizzle.sel)
        if (s >= 0 && s < 4) x_stream_printf(stream, "%c", "xyzw"[s]);
      break;
    case GSL_EXPR_CALL:
      x_stream_printf(stream, "%s (", expr->call.decl->name ? expr->call.decl->name : "");
      print_args(parser, expr->call.args, stream, level);
      x_stream_printf(stream, ")");
      break;
    case GSL_EXPR_CONSTRUCTOR:
      gsl_type_print(parser, expr->type, nullptr, stream, level);
      x_stream_printf(stream, " (");
      print_args(parser, expr->ctor.args, stream, level);
      x_stream_printf(stream, ")");
      break;
    case GSL_EXPR_STMT:
      gsl_stmt_print(parser, expr->stmt, stream, level);
      break;
    default:
      break;
  }
}
