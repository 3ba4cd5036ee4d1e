// Statement nodes and the checks their constructors make.
#include <algorithm>

#include "image/compiler/language/nodes.h"
#include "image/compiler/language/types.h"
#include "toolkit/list.h"

namespace {

// Builds the statement nodes of the syntax tree, checking types and nesting as it goes.
// Constructors with child nodes set their depth to one more than the deepest child, then pass
// through within_limit, which swaps a node that is too deep for a null statement. Depth is
// therefore known as soon as a node exists, and children must be complete before their parent is
// built. An absent child counts as depth 0. The parser's stop_text flag is shared state: once it
// is set, further depth errors stay silent.
uint32_t depth_of(const gsl_expr_struct *e) { return e ? e->depth : 0; }
uint32_t depth_of(const gsl_stmt_struct *s) { return s ? s->depth : 0; }

// The kind is tested before init is read because init shares its storage with a function's params
// and a built-in's record. Declarations other than variables count as 0.
uint32_t decl_depth(const gsl_decl_struct *d) {
  return d && d->kind == GSL_DECL_VARIABLE ? depth_of(d->init) : 0;
}

// As for expressions: a statement that would nest deeper than the limit is
// reported once and replaced by a null statement.
gsl_stmt_struct *within_limit(gsl_parser_struct *parser, gsl_stmt_struct *s) {
  // The replacement has depth 1, so a parent built around it starts counting afresh: a node of
  // depth 1001 is dropped and its parent gets depth 2 instead of 1002.
  return gsl_node_too_deep(parser, s, s->depth) ? gsl_stmt_new_null(parser) : s;
}

// Reads cond->type directly, so cond must not be null. A mismatch is only reported; the caller
// still builds its node.
void check_condition(gsl_parser_struct *parser, const gsl_expr_struct *cond, const char *message) {
  if (!gsl_type_check(parser, cond->type, GSL_TYPE_BOOL)) gsl_error(parser, cond, "%s", message);
}

}  // namespace

bool gsl_node_too_deep(gsl_parser_struct *parser, const void *node, uint32_t depth) {
  if (depth <= GSL_MAX_NESTING) return false;
  // stop_text must be tested before the next line sets it, or the error would never be printed.
  if (!parser->stop_text) gsl_error(parser, node, "%s", "expression or statement nested too deeply");
  parser->stop_text = true;
  return true;
}

// Place and depth are filled in here, but the union is not. gsl_stmt_add_decl reads decls.tail of
// a fresh node, so it relies on the arena memory being zeroed.
gsl_stmt_struct *gsl_stmt_new(gsl_parser_struct *parser, uint32_t kind) {
  auto *s = static_cast<gsl_stmt_struct *>(gsl_parser_alloc(parser, sizeof(gsl_stmt_struct)));
  s->file = parser->file;
  s->line = parser->line;
  s->kind = kind;
  s->depth = 1;
  return s;
}

gsl_stmt_struct *gsl_stmt_new_null(gsl_parser_struct *parser) { return gsl_stmt_new(parser, GSL_STMT_NULL); }

gsl_stmt_struct *gsl_stmt_new_expr(gsl_parser_struct *parser, gsl_expr_struct *expr) {
  gsl_stmt_struct *s = gsl_stmt_new(parser, GSL_STMT_EXPR);
  s->expr = expr;
  s->depth = 1 + depth_of(expr);
  return within_limit(parser, s);
}

gsl_stmt_struct *gsl_stmt_new_decl(gsl_parser_struct *parser, gsl_decl_struct *decl) {
  gsl_stmt_struct *s = gsl_stmt_new(parser, GSL_STMT_DECL);
  gsl_stmt_add_decl(parser, s, decl);
  return s;
}

void gsl_stmt_add_decl(gsl_parser_struct *parser, gsl_stmt_struct *stmt, gsl_decl_struct *decl) {
  if (!stmt || stmt->kind != GSL_STMT_DECL || !decl) return;
  x_list *cell = gsl_parser_list_cell(parser, decl);
  // The tail pointer lets a declaration be appended in source order without walking the list; a
  // null tail means the list is still empty.
  if (stmt->decls.tail) stmt->decls.tail->next = cell;
  else stmt->decls.list = cell;
  stmt->decls.tail = cell;
  // Initialisers are within the limit themselves, so a declaration
  // statement is at most one level above it.
  stmt->depth = std::max(stmt->depth, 1 + decl_depth(decl));
}

// An empty block keeps depth 1; children of depths 3 and 5 give 6.
gsl_stmt_struct *gsl_stmt_new_list(gsl_parser_struct *parser, x_list_struct *stmts) {
  gsl_stmt_struct *s = gsl_stmt_new(parser, GSL_STMT_COMPOUND);
  s->stmts = stmts;
  for (x_list *l = stmts; l; l = l->next)
    s->depth = std::max(s->depth, 1 + depth_of(static_cast<gsl_stmt_struct *>(l->data)));
  return within_limit(parser, s);
}

gsl_stmt_struct *gsl_stmt_new_continue(gsl_parser_struct *parser) { return gsl_stmt_new(parser, GSL_STMT_CONTINUE); }

gsl_stmt_struct *gsl_stmt_new_break(gsl_parser_struct *parser) { return gsl_stmt_new(parser, GSL_STMT_BREAK); }

gsl_stmt_struct *gsl_stmt_new_return(gsl_parser_struct *parser, gsl_expr_struct *value) {
  if (value) {
    if (!gsl_type_check(parser, value->type, parser->return_type))
      gsl_error(parser, nullptr, "%s", "returned value doesn't match function header");
  } else {
    // A bare return gets the constant 0.0, so that expr is never null in a return node. The type
    // check above applies only to a value that was written.
    value = gsl_expr_new_float_const(parser, 0.0f);
  }
  gsl_stmt_struct *s = gsl_stmt_new(parser, GSL_STMT_RETURN);
  s->expr = value;
  s->depth = 1 + depth_of(value);
  return within_limit(parser, s);
}

gsl_stmt_struct *gsl_stmt_new_discard(gsl_parser_struct *parser) { return gsl_stmt_new(parser, GSL_STMT_DISCARD); }

gsl_stmt_struct *gsl_stmt_new_if(gsl_parser_struct *parser, gsl_expr_struct *cond, gsl_stmt_struct *then_stmt,
                                 gsl_stmt_struct *else_stmt) {
  check_condition(parser, cond, "condition expression of `if' should be `bool'");
  gsl_stmt_struct *s = gsl_stmt_new(parser, GSL_STMT_IF);
  s->if_.cond = cond;
  s->if_.then_stmt = then_stmt;
  s->if_.else_stmt = else_stmt;
  // else_stmt may be null. With depths 2 for the condition, 4 for the first branch and no second
  // branch, the node gets 5.
  s->depth = 1 + std::max({depth_of(cond), depth_of(then_stmt), depth_of(else_stmt)});
  return within_limit(parser, s);
}

gsl_stmt_struct *gsl_stmt_new_while(gsl_parser_struct *parser, gsl_expr_struct *cond, gsl_stmt_struct *body) {
  check_condition(parser, cond, "condition expression of `while' should be `bool'");
  gsl_stmt_struct *s = gsl_stmt_new(parser, GSL_STMT_WHILE);
  s->loop.cond = cond;
  s->loop.body = body;
  s->depth = 1 + std::max(depth_of(cond), depth_of(body));
  return within_limit(parser, s);
}

gsl_stmt_struct *gsl_stmt_new_do_while(gsl_parser_struct *parser, gsl_stmt_struct *body, gsl_expr_struct *cond) {
  check_condition(parser, cond, "condition expression of `do while' should be `bool'");
  gsl_stmt_struct *s = gsl_stmt_new(parser, GSL_STMT_DO_WHILE);
  // The fields are the same as for `while'; only the kind tells that the body runs first.
  s->loop.cond = cond;
  s->loop.body = body;
  s->depth = 1 + std::max(depth_of(cond), depth_of(body));
  return within_limit(parser, s);
}

gsl_stmt_struct *gsl_stmt_new_for(gsl_parser_struct *parser, gsl_stmt_struct *init, gsl_expr_struct *cond,
                                  gsl_expr_struct *step, gsl_stmt_struct *body) {
  // A missing condition is accepted.
  if (cond) check_condition(parser, cond, "condition expression of `for' should be `bool'");
  gsl_stmt_struct *s = gsl_stmt_new(parser, GSL_STMT_FOR);
  s->for_.init = init;
  s->for_.cond = cond;
  s->for_.step = step;
  s->for_.body = body;
  // A loop with no init, condition or step takes its depth from the body alone.
  s->depth = 1 + std::max({depth_of(init), depth_of(cond), depth_of(step), depth_of(body)});
  return within_limit(parser, s);
}
