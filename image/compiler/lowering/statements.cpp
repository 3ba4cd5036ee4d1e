// Statement lowering.
#include "image/compiler/lowering/statements.h"

#include "image/compiler/lowering/expressions.h"
#include "toolkit/list.h"

namespace {

// Runs a kernel's control flow during lowering, so that only straight-line work reaches the
// output. gsl_bc_stmt dispatches on the statement kind and recurses through blocks, branches and
// loop bodies, while lower_condition reduces each condition to one of these three outcomes. The
// functions share state through bc: the variable bindings that make conditions fold, the return
// value that silences later statements, and the budget flag that stops loops.
enum condition { FALSE_CONDITION, TRUE_CONDITION, DATA_DEPENDENT };

// Only a single float constant decides a condition, and it is true when positive: 0.5 is true, 0
// and -1 are false. Anything else counts as data-dependent.
condition lower_condition(gsl_bc_struct *bc, gsl_expr_struct *expr) {
  sl_value_struct *v = gsl_bc_expr(bc, expr, 0, nullptr);
  condition c = DATA_DEPENDENT;
  if (sl_value_kind_of(v) == SL_VALUE_FLOAT) c = v->f > 0.0f ? TRUE_CONDITION : FALSE_CONDITION;
  sl_value_unref(v);
  return c;
}

void lower_expr_stmt(gsl_bc_struct *bc, gsl_expr_struct *expr) {
  if (expr) sl_value_unref(gsl_bc_expr(bc, expr, 0, nullptr));
}

void too_many(gsl_bc_struct *bc, gsl_stmt_struct *s) { gsl_error(bc->parser, s, "too many loop iterations"); }

// The condition is lowered afresh on every pass, so it sees the values the body has just bound.
void lower_while(gsl_bc_struct *bc, gsl_stmt_struct *s) {
  for (int count = 0; !bc->over_budget;) {
    condition c = lower_condition(bc, s->loop.cond);
    if (c == DATA_DEPENDENT) {
      gsl_error(bc->parser, s, "data-dependent while statements are unsupported");
      return;
    }
    // With a limit of 256, a condition that turns false after exactly 255 bodies is reported as
    // well; 254 bodies pass silently.
    if (c == FALSE_CONDITION) {
      if (count == GSL_BC_LOOP_LIMIT - 1) too_many(bc, s);
      return;
    }
    gsl_bc_stmt(bc, s->loop.body);
    if (++count == GSL_BC_LOOP_LIMIT) {
      too_many(bc, s);
      return;
    }
  }
}

void lower_do_while(gsl_bc_struct *bc, gsl_stmt_struct *s) {
  for (int count = 0; !bc->over_budget;) {
    gsl_bc_stmt(bc, s->loop.body);
    condition c = lower_condition(bc, s->loop.cond);
    if (c == DATA_DEPENDENT) {
      gsl_error(bc->parser, s, "data dependent do while statements are unsupported");
      return;
    }
    // The limit is tested before the condition's outcome, so a 256th body is an error even if the
    // condition is then false.
    if (++count == GSL_BC_LOOP_LIMIT) {
      too_many(bc, s);
      return;
    }
    if (c == FALSE_CONDITION) return;
  }
}

void lower_for(gsl_bc_struct *bc, gsl_stmt_struct *s) {
  if (s->for_.init) gsl_bc_stmt(bc, s->for_.init);
  for (int count = 0; !bc->over_budget;) {
    // An absent condition counts as true. For i from 0 while i < 3, the condition is lowered four
    // times and the body three.
    if (s->for_.cond) {
      condition c = lower_condition(bc, s->for_.cond);
      if (c == DATA_DEPENDENT) {
        gsl_error(bc->parser, s, "data depdendent for statements are unsupported");
        return;
      }
      if (c == FALSE_CONDITION) {
        if (count == GSL_BC_LOOP_LIMIT - 1) too_many(bc, s);
        return;
      }
    }
    gsl_bc_stmt(bc, s->for_.body);
    lower_expr_stmt(bc, s->for_.step);
    if (++count == GSL_BC_LOOP_LIMIT) {
      too_many(bc, s);
      return;
    }
  }
}

void lower_decls(gsl_bc_struct *bc, gsl_stmt_struct *s) {
  for (x_list_struct *l = s->decls.list; l; l = l->next) {
    auto *d = static_cast<gsl_decl_struct *>(l->data);
    // A function prototype inside a body declares nothing to hold a value.
    if (d->kind == GSL_DECL_FUNCTION || d->kind == GSL_DECL_BUILTIN) continue;
    // The initializer is lowered before the binding is made. Without one, an undefined value is
    // bound so the declaration still has an entry.
    sl_value_struct *v = d->kind == GSL_DECL_VARIABLE && d->init ? gsl_bc_expr(bc, d->init, 0, nullptr)
                                                                 : sl_value_new_undef();
    gsl_bc_bind(bc, d, v);
    sl_value_unref(v);
  }
}

}  // namespace

// Once a return value exists, every later statement is skipped, and the check comes before
// gsl_bc_step so skipped statements never reach it.
void gsl_bc_stmt(gsl_bc_struct *bc, gsl_stmt_struct *s) {
  if (!s || bc->return_value || !gsl_bc_step(bc, s)) return;
  switch (s->kind) {
    case GSL_STMT_NULL: break;
    case GSL_STMT_EXPR: lower_expr_stmt(bc, s->expr); break;
    case GSL_STMT_DECL: lower_decls(bc, s); break;
    case GSL_STMT_COMPOUND:
      for (x_list_struct *l = s->stmts; l; l = l->next) gsl_bc_stmt(bc, static_cast<gsl_stmt_struct *>(l->data));
      break;
    case GSL_STMT_CONTINUE: gsl_error(bc->parser, s, "continue statements are unsupported"); break;
    case GSL_STMT_BREAK: gsl_error(bc->parser, s, "break statements are unsupported"); break;
    case GSL_STMT_DISCARD: gsl_error(bc->parser, s, "discard statements are unsupported"); break;
    case GSL_STMT_RETURN:
      // A bare return stores an undefined value because a non-null return_value is what marks the
      // function as finished.
      bc->return_value = s->expr ? gsl_bc_expr(bc, s->expr, 0, nullptr) : sl_value_new_undef();
      break;
    case GSL_STMT_IF: {
      condition c = lower_condition(bc, s->if_.cond);
      // Neither branch is lowered when the condition is unknown.
      if (c == DATA_DEPENDENT)
        gsl_error(bc->parser, s, "data-dependent if statements are unsupported");
      else if (c == TRUE_CONDITION)
        gsl_bc_stmt(bc, s->if_.then_stmt);
      else if (s->if_.else_stmt)
        gsl_bc_stmt(bc, s->if_.else_stmt);
      break;
    }
    case GSL_STMT_WHILE: lower_while(bc, s); break;
    case GSL_STMT_DO_WHILE: lower_do_while(bc, s); break;
    case GSL_STMT_FOR: lower_for(bc, s); break;
    default: break;
  }
}
