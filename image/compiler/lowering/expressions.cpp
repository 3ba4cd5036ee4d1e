// Expression lowering.
#include "image/compiler/lowering/expressions.h"

#include <cstdlib>
#include <vector>

#include "image/compiler/lowering/builtin_calls.h"
#include "image/compiler/lowering/emit.h"
#include "image/compiler/lowering/operators.h"
#include "image/compiler/lowering/statements.h"
#include "toolkit/hash_table.h"
#include "toolkit/list.h"

// Lowers expression trees to instructions and values, expanding function calls in place and
// tracking what each variable holds. gsl_bc_expr dispatches on the node kind and returns a new
// reference; given a target, it finds the binding to write, and gsl_bc_lvalue_set then stores into
// it. Bindings form a stack, newest first, with a hash index to the newest one of each
// declaration. A call runs on its own empty stack. gsl_bc_report_undefined_calls has to run before
// lowering, because expansion skips a callee without a body silently.
void gsl_bc_bind(gsl_bc_struct *bc, gsl_decl_struct *decl, sl_value_struct *value) {
  gsl_bc_binding_struct *b = bc->free_bindings;
  if (b)
    bc->free_bindings = b->next;
  else if (!(b = static_cast<gsl_bc_binding_struct *>(malloc(sizeof *b))))
    abort();
  b->next = bc->bindings;
  b->decl = decl;
  b->value = sl_value_ref(value);
  b->word = 0;
  b->seq = ++bc->binding_seq;
  b->older_same = nullptr;
  bc->bindings = b;
  // Created for the very first binding only. After the index has been dropped for lack of memory
  // it must not come back, since a new one would miss the bindings already on the stack.
  if (bc->binding_seq == 1 && !bc->binding_index)
    bc->binding_index = x_hash_table_new_(x_pointer_hash, x_pointer_compare, nullptr, nullptr, nullptr, nullptr);
  if (x_hash_table_struct *index = bc->binding_index) {
    // Looked up before the insert replaces it, so that unbinding can bring the shadowed binding
    // back.
    b->older_same = static_cast<gsl_bc_binding_struct *>(x_hash_table_lookup(index, decl, nullptr));
    x_hash_table_insert(index, decl, b);
    if (x_hash_table_lookup(index, decl, nullptr) != b) {  // no memory: walk from now on
      x_hash_table_free(index);
      bc->binding_index = nullptr;
    }
  }
}

// Pops bindings until stop is on top; null empties the stack. Popped nodes are reused by later
// binds, so no pointer to one, such as a conditional mark, may be kept past this.
void gsl_bc_unbind(gsl_bc_struct *bc, gsl_bc_binding_struct *stop) {
  while (bc->bindings && bc->bindings != stop) {
    gsl_bc_binding_struct *b = bc->bindings;
    bc->bindings = b->next;
    if (x_hash_table_struct *index = bc->binding_index) {
      // Popping in stack order means that the index entry for this declaration is the node being
      // removed, so it is replaced by the next older one or deleted.
      if (b->older_same)
        x_hash_table_insert(index, b->decl, b->older_same);
      else
        x_hash_table_remove(index, b->decl);
    }
    // The lowest bit of the word is the shared mark and is shifted out, leaving the use count.
    // Assignments count as uses as well, and parameters are exempt.
    if ((b->word >> 1) == 0 && !(b->decl->type & (GSL_QUAL_IN | GSL_QUAL_OUT)))
      gsl_warning(bc->parser, b->decl, "unused variable: %s", b->decl->name ? b->decl->name : "");
    sl_value_unref(b->value);
    b->next = bc->free_bindings;
    bc->free_bindings = b;
  }
}

// Reads a variable, or with a target looks up the binding to be written. Returns null for a
// declaration that has neither a binding nor an initializer, which gsl_bc_expr turns into 0.0.
sl_value_struct *gsl_bc_expr_ident(gsl_bc_struct *bc, gsl_expr_struct *expr, gsl_decl_struct *decl,
                                   uint32_t flags, gsl_bc_lvalue_struct *target) {
  bool outside = false;
  gsl_bc_binding_struct *found = nullptr;
  if (bc->binding_index) {
    // The newest binding of the declaration, when the current call made it;
    // it lies beyond the conditional mark when it is not newer.
    auto *b = static_cast<gsl_bc_binding_struct *>(x_hash_table_lookup(bc->binding_index, decl, nullptr));
    // The index still holds the callers' bindings, so anything numbered at or below the frame
    // start is hidden: with a frame start of 7, binding 8 is visible and 7 is not. The list walk
    // needs no such test because a call starts with an empty list.
    if (b && b->seq > bc->frame_seq) {
      found = b;
      outside = bc->conditional_mark && b->seq <= bc->conditional_mark->seq;
    }
  } else {
    for (gsl_bc_binding_struct *b = bc->bindings; b; b = b->next) {
      // Tested before the declaration is compared, so the marked binding itself counts as outside,
      // just as the <= does in the index path.
      if (b == bc->conditional_mark) outside = true;
      if (b->decl == decl) {
        found = b;
        break;
      }
    }
  }
  if (gsl_bc_binding_struct *b = found) {
    b->word += GSL_BC_USE;
    if (target) {
      // Both arms of a ternary are emitted whatever the condition, so a write in one of them to an
      // outer variable would always take effect. The binding is still filled in, so that lowering
      // can go on after the error.
      if (outside)
        gsl_error(bc->parser, expr, "assigning to variables defined outside conditionals is unsupported: %s",
                  decl->name ? decl->name : "");
      target->binding = b;
      return sl_value_new_undef();
    }
    // A read takes a copy, because assignments write the variable's register in place. Without it,
    // a value read earlier in the expression, or passed as an argument, would change with the
    // variable.
    if (gsl_bc_reg_like_p(b->value)) {
      sl_value_struct *r = gsl_bc_new_reg(bc);
      gsl_bc_emit_mov(bc, r, b->value);
      return r;
    }
    if (sl_value_kind_of(b->value) == SL_VALUE_UNDEF) {
      gsl_warning(bc->parser, expr, "referencing uninitialized variable: %s", decl->name ? decl->name : "");
      return sl_value_new_float(0.0f);
    }
    b->word |= GSL_BC_SHARED;
    return sl_value_ref(b->value);
  }
  // A variable that was never bound is lowered from its initializer again at each use.
  if (decl->kind == GSL_DECL_VARIABLE && decl->init) return gsl_bc_expr(bc, decl->init, flags, target);
  return nullptr;
}

// Stores value into the components selected by the target. It takes its own reference where it
// keeps the value, and does nothing when no binding was found.
void gsl_bc_lvalue_set(gsl_bc_struct *bc, gsl_bc_lvalue_struct *target, sl_value_struct *value) {
  gsl_bc_binding_struct *b = target->binding;
  if (!b) return;
  const int8_t *s = target->sel;
  bool whole = s[0] == 0 && s[1] == 1 && s[2] == 2 && s[3] == 3;
  // A constant assigned to the whole variable just replaces the bound value, with no instruction,
  // so later reads see the constant itself.
  if (whole && gsl_bc_const_p(value)) {
    sl_value_unref(b->value);
    b->value = sl_value_ref(value);
    b->word |= GSL_BC_SHARED;
    return;
  }
  // Before a write the variable needs a plain register of its own. The old contents are copied in
  // first so that components outside the selection survive; an undefined value has none to copy.
  if ((b->word & GSL_BC_SHARED) || sl_value_kind_of(b->value) != SL_VALUE_REG) {
    sl_value_struct *r = gsl_bc_new_reg(bc);
    if (sl_value_kind_of(b->value) != SL_VALUE_UNDEF) gsl_bc_emit_mov(bc, r, b->value);
    sl_value_unref(b->value);
    b->value = r;
    b->word &= ~GSL_BC_SHARED;
  }
  // Turns the selection into a write mask and the inverse swizzle. For .zx the selection is 2, 0,
  // which gives mask 5 and swizzle (1,0,0,0): z receives the first source component and x the
  // second.
  uint32_t mask = 0, sw[4] = {0, 0, 0, 0};
  bool identity = true;
  for (int i = 0; i < 4 && s[i] != -1; i++) {
    if (s[i] < 0 || s[i] > 3) break;
    mask |= 1u << s[i];
    sw[s[i]] = static_cast<uint32_t>(i);
    if (s[i] != i) identity = false;
  }
  if (!mask) return;
  sl_value_struct *source = identity ? sl_value_ref(value) : sl_value_new_swizzle(value, sw[0], sw[1], sw[2], sw[3]);
  sl_value_struct *dest = sl_value_new_mask(b->value, mask);
  gsl_bc_emit_mov(bc, dest, source);
  sl_value_unref(dest);
  sl_value_unref(source);
}

namespace {

sl_value_struct *lower_ternary(gsl_bc_struct *bc, gsl_expr_struct *expr) {
  sl_value_struct *c0 = gsl_bc_expr(bc, expr->ternary.cond, 0, nullptr);
  sl_value_struct *cond = gsl_bc_splat(bc, c0, 0);
  sl_value_unref(c0);
  // With a constant condition only the chosen arm is lowered, and without a conditional mark, so
  // assignments to outer variables are allowed in it.
  if (sl_value_kind_of(cond) == SL_VALUE_FLOAT) {
    gsl_expr_struct *arm = cond->f > 0.0f ? expr->ternary.a : expr->ternary.b;
    sl_value_unref(cond);
    return gsl_bc_expr(bc, arm, 0, nullptr);
  }
  gsl_bc_binding_struct *saved = bc->conditional_mark;
  // Whatever is bound at this point counts as outside both arms. The previous mark is put back
  // afterwards so that ternaries can nest.
  bc->conditional_mark = bc->bindings;
  sl_value_struct *a = gsl_bc_expr(bc, expr->ternary.a, 0, nullptr);
  sl_value_struct *b = gsl_bc_expr(bc, expr->ternary.b, 0, nullptr);
  bc->conditional_mark = saved;
  sl_value_struct *r = gsl_bc_new_reg(bc);
  // CMP takes its second source where the first is below zero, so the condition is negated: 1
  // becomes -1 and picks a, while 0 picks b.
  sl_value_struct *neg = sl_value_new_negate(cond);
  gsl_bc_emit3(bc, SL_OP_CMP, r, neg, a, b);
  uint16_t bits = 0;
  // A fact holds for the result only if both arms have it, since either may be chosen at run time.
  // The condition was splatted, so the components all choose the same arm.
  if (gsl_bc_value_is_integer(bc, a) && gsl_bc_value_is_integer(bc, b)) bits |= GSL_BC_FACT_INTEGER;
  if (gsl_bc_value_is_bool(bc, a) && gsl_bc_value_is_bool(bc, b)) bits |= GSL_BC_FACT_BOOL;
  if (gsl_bc_value_is_scalar(bc, a) && gsl_bc_value_is_scalar(bc, b)) bits |= GSL_BC_FACT_SCALAR;
  if (bits) gsl_bc_set_value_flag(bc, r, bits, true);
  sl_value_unref(neg);
  sl_value_unref(cond);
  sl_value_unref(a);
  sl_value_unref(b);
  return r;
}

sl_value_struct *lower_swizzle(gsl_bc_struct *bc, gsl_expr_struct *expr, uint32_t flags,
                               gsl_bc_lvalue_struct *target) {
  const int8_t *sel = expr->swizzle.sel;
  // Lowering the base serves only to fill in the binding, so its value is dropped and the
  // selection is recorded for gsl_bc_lvalue_set.
  if (target) {
    sl_value_struct *v = gsl_bc_expr(bc, expr->swizzle.base, flags, target);
    sl_value_unref(v);
    for (int i = 0; i < 4; i++) target->sel[i] = sel[i];
    return nullptr;
  }
  sl_value_struct *base = gsl_bc_expr(bc, expr->swizzle.base, flags, nullptr);
  sl_value_struct *v;
  // A single component is spread over the whole value, so scalar code can read it from any
  // position.
  if (sel[1] == -1) {
    v = gsl_bc_splat(bc, base, static_cast<uint32_t>(sel[0] < 0 ? 0 : sel[0]));
  } else {
    // Positions past the end of the selection keep their own component, so .yx becomes (1,0,2,3).
    uint32_t c = sel[2] == -1 ? 2u : static_cast<uint32_t>(sel[2]);
    uint32_t d = sel[3] == -1 ? 3u : static_cast<uint32_t>(sel[3]);
    v = gsl_bc_swizzle(bc, base, static_cast<uint32_t>(sel[0]), static_cast<uint32_t>(sel[1]), c, d);
  }
  sl_value_unref(base);
  return v;
}

sl_value_struct *expand_call(gsl_bc_struct *bc, gsl_expr_struct *expr, gsl_decl_struct *callee) {
  gsl_decl_struct *def = gsl_bc_definition(callee);
  // A function without a body was reported before lowering began.
  if (!def->body) return nullptr;
  // Calls are expanded in place, so recursion would never end without this limit. Raising
  // over_budget also makes gsl_bc_emit hand out its scratch instruction without a second message.
  if (bc->call_depth >= GSL_BC_MAX_CALL_DEPTH) {
    gsl_error(bc->parser, expr, "calls of `%s' nest more than %u deep", callee->name ? callee->name : "",
              GSL_BC_MAX_CALL_DEPTH);
    bc->over_budget = true;  // the same expansion would fail again at every use
    return nullptr;
  }
  std::vector<sl_value_struct *> in_values;
  x_list_struct *a = expr->call.args;
  for (x_list_struct *p = def->params; p && a; p = p->next, a = a->next) {
    auto *param = static_cast<gsl_decl_struct *>(p->data);
    // Arguments are lowered while the caller's bindings are still in place. A parameter that is
    // only an output starts undefined, so reading it before it is assigned draws the uninitialized
    // warning.
    if (param->type & GSL_QUAL_IN)
      in_values.push_back(gsl_bc_expr(bc, static_cast<gsl_expr_struct *>(a->data), 0, nullptr));
    else
      in_values.push_back(sl_value_new_undef());
  }
  gsl_bc_binding_struct *saved_bindings = bc->bindings, *saved_mark = bc->conditional_mark;
  sl_value_struct *saved_return = bc->return_value;
  const uint32_t saved_frame = bc->frame_seq;
  // The callee sees none of the caller's variables: the list starts empty for the walk, and the
  // new frame start hides older entries from the index.
  bc->bindings = nullptr;
  bc->conditional_mark = nullptr;
  bc->frame_seq = bc->binding_seq;
  bc->return_value = nullptr;
  bc->call_depth++;
  size_t i = 0;
  for (x_list_struct *p = def->params; p && i < in_values.size(); p = p->next, i++)
    gsl_bc_bind(bc, static_cast<gsl_decl_struct *>(p->data), in_values[i]);
  for (sl_value_struct *v : in_values) sl_value_unref(v);
  gsl_parser_push_function(bc->parser, def);
  gsl_bc_stmt(bc, def->body);
  std::vector<sl_value_struct *> out_values;
  i = 0;
  for (x_list_struct *p = def->params; p && i < in_values.size(); p = p->next, i++) {
    auto *param = static_cast<gsl_decl_struct *>(p->data);
    // Outputs have to be read before the unbinding below removes the parameters. Register contents
    // are copied into new registers by the read.
    out_values.push_back((param->type & GSL_QUAL_OUT) ? gsl_bc_expr_ident(bc, expr, param, 0, nullptr) : nullptr);
  }
  if (!bc->return_value && def->type != GSL_TYPE_VOID)
    gsl_warning(bc->parser, def, "control reaches end of non-void function");
  // Empties the callee's list alone, because the caller's bindings are not put back until after
  // this.
  gsl_bc_unbind(bc, nullptr);
  gsl_parser_pop_function(bc->parser);
  bc->call_depth--;
  // Takes over the reference held by the context before the caller's own return value is restored.
  sl_value_struct *result = bc->return_value;
  bc->bindings = saved_bindings;
  bc->conditional_mark = saved_mark;
  bc->frame_seq = saved_frame;
  bc->return_value = saved_return;
  i = 0;
  a = expr->call.args;
  // Copying out waits until the caller's frame is back, since the arguments name its variables.
  // Each output argument is lowered again, this time as a target, and the parameter's final value
  // is stored through it.
  for (x_list_struct *p = def->params; p && a && i < out_values.size(); p = p->next, a = a->next, i++) {
    if (!out_values[i]) continue;
    gsl_bc_lvalue_struct target = gsl_bc_lvalue_fresh();
    sl_value_struct *v = gsl_bc_expr(bc, static_cast<gsl_expr_struct *>(a->data), 0, &target);
    sl_value_unref(v);
    gsl_bc_lvalue_set(bc, &target, out_values[i]);
    sl_value_unref(out_values[i]);
  }
  // An undefined result is treated like no result at all, and gsl_bc_expr then supplies 0.0.
  if (result && sl_value_kind_of(result) == SL_VALUE_UNDEF) {
    sl_value_unref(result);
    result = nullptr;
  }
  return result;
}

sl_value_struct *lower_call(gsl_bc_struct *bc, gsl_expr_struct *expr, uint32_t flags) {
  gsl_decl_struct *callee = expr->call.decl;
  if (!callee) return nullptr;
  if (callee->kind == GSL_DECL_BUILTIN) return gsl_bc_builtin_call(bc, expr, flags);
  if (callee->kind == GSL_DECL_FUNCTION) return expand_call(bc, expr, callee);
  return nullptr;
}

// Returning null lets lowering continue with 0.0 after the error.
sl_value_struct *not_lvalue(gsl_bc_struct *bc, gsl_expr_struct *expr, const char *message) {
  gsl_error(bc->parser, expr, "%s", message);
  return nullptr;
}

}  // namespace

// Never returns null, so callers can use and release the result without a check. With a target,
// the outcome is the binding left in the target and the returned value is a placeholder to
// release.
sl_value_struct *gsl_bc_expr(gsl_bc_struct *bc, gsl_expr_struct *expr, uint32_t flags,
                             gsl_bc_lvalue_struct *target) {
  sl_value_struct *v = nullptr;
  if (expr && gsl_bc_step(bc, expr)) {
    switch (expr->kind) {
      case GSL_EXPR_FLOAT:
        v = target ? not_lvalue(bc, expr, "floating-point constants are not lvalues") : sl_value_new_float(expr->fval);
        break;
      case GSL_EXPR_INT:
        v = target ? not_lvalue(bc, expr, "integer constants are not lvalues")
                   : sl_value_new_float(static_cast<float>(expr->ival));
        break;
      case GSL_EXPR_BOOL:
        v = target ? not_lvalue(bc, expr, "boolean constants are not lvalues")
                   : sl_value_new_float(expr->bval ? 1.0f : 0.0f);
        break;
      case GSL_EXPR_UNARY: v = gsl_bc_unary(bc, expr, flags, target); break;
      case GSL_EXPR_BINARY: v = gsl_bc_binary(bc, expr, flags, target); break;
      case GSL_EXPR_TERNARY:
        v = target ? not_lvalue(bc, expr, "ternary expressions are not lvalues") : lower_ternary(bc, expr);
        break;
      case GSL_EXPR_IDENT:
        if (expr->decl) v = gsl_bc_expr_ident(bc, expr, expr->decl, flags, target);
        break;
      case GSL_EXPR_FIELD: v = not_lvalue(bc, expr, "struct references are unimplemented"); break;
      case GSL_EXPR_SWIZZLE: v = lower_swizzle(bc, expr, flags, target); break;
      case GSL_EXPR_CALL:
        v = target ? not_lvalue(bc, expr, "function calls are not lvalues") : lower_call(bc, expr, flags);
        break;
      case GSL_EXPR_CONSTRUCTOR:
        v = target ? not_lvalue(bc, expr, "constructors are not lvalues") : gsl_bc_constructor(bc, expr);
        break;
      // A statement used as an expression is lowered for its effects and leaves v null, so its
      // value is 0.0.
      case GSL_EXPR_STMT:
        if (target)
          v = not_lvalue(bc, expr, "statements are not lvalues");
        else
          gsl_bc_stmt(bc, expr->stmt);
        break;
      default: break;
    }
  }
  if (!v) v = sl_value_new_float(0.0f);
  // Integers are held as floats, so an int expression that came out as 3.5 is floored to 3 here.
  // Values already known to be whole cost no instruction, and with a target there is nothing to
  // convert.
  if (!target && expr && gsl_type_base_type(bc->parser, expr->type) == GSL_BC_BASE_INT) {
    sl_value_struct *c = gsl_bc_coerce_value(bc, v, GSL_BC_BASE_FLOAT, GSL_BC_BASE_INT);
    sl_value_unref(v);
    v = c;
  }
  return v;
}

namespace {

// Walks function bodies looking for calls. Callees are queued instead of being entered on the
// spot, so long call chains do not deepen the recursion.
struct call_walk {
  std::vector<gsl_decl_struct *> seen;  // functions walked or reported
  std::vector<gsl_decl_struct *> work;  // definitions still to walk
  gsl_bc_struct *bc;

  // True only the first time a function is met. This ends the walk for recursive functions and
  // limits the undefined error to one per function.
  bool mark(gsl_decl_struct *d) {
    for (gsl_decl_struct *s : seen)
      if (s == d) return false;
    seen.push_back(d);
    return true;
  }
  void expr(gsl_expr_struct *e) {
    // Optional parts, such as a missing loop condition or initializer, arrive as null and are
    // skipped.
    if (!e) return;
    switch (e->kind) {
      case GSL_EXPR_UNARY: expr(e->unary.operand); break;
      case GSL_EXPR_BINARY:
        expr(e->binary.left);
        expr(e->binary.right);
        break;
      case GSL_EXPR_TERNARY:
        expr(e->ternary.cond);
        expr(e->ternary.a);
        expr(e->ternary.b);
        break;
      case GSL_EXPR_FIELD: expr(e->field.base); break;
      case GSL_EXPR_SWIZZLE: expr(e->swizzle.base); break;
      case GSL_EXPR_CALL: {
        for (x_list_struct *l = e->call.args; l; l = l->next) expr(static_cast<gsl_expr_struct *>(l->data));
        gsl_decl_struct *callee = e->call.decl;
        // Builtins are not followed; only functions can lack a body.
        if (callee && callee->kind == GSL_DECL_FUNCTION) {
          gsl_decl_struct *def = gsl_bc_definition(callee);
          if (mark(def)) {
            if (def->body)
              work.push_back(def);
            else
              gsl_error(bc->parser, e, "function `%s' is declared but never defined", callee->name ? callee->name : "");
          }
        }
        break;
      }
      case GSL_EXPR_CONSTRUCTOR:
        for (x_list_struct *l = e->ctor.args; l; l = l->next) expr(static_cast<gsl_expr_struct *>(l->data));
        break;
      case GSL_EXPR_STMT: stmt(e->stmt); break;
      default: break;
    }
  }
  void stmt(gsl_stmt_struct *s) {
    if (!s) return;
    switch (s->kind) {
      case GSL_STMT_EXPR:
      case GSL_STMT_RETURN: expr(s->expr); break;
      case GSL_STMT_DECL:
        for (x_list_struct *l = s->decls.list; l; l = l->next) {
          auto *d = static_cast<gsl_decl_struct *>(l->data);
          // A declaration matters here only through a variable's initializer, which may itself
          // contain calls.
          if (d->kind == GSL_DECL_VARIABLE) expr(d->init);
        }
        break;
      case GSL_STMT_COMPOUND:
        for (x_list_struct *l = s->stmts; l; l = l->next) stmt(static_cast<gsl_stmt_struct *>(l->data));
        break;
      case GSL_STMT_IF:
        expr(s->if_.cond);
        stmt(s->if_.then_stmt);
        stmt(s->if_.else_stmt);
        break;
      case GSL_STMT_WHILE:
      case GSL_STMT_DO_WHILE:
        expr(s->loop.cond);
        stmt(s->loop.body);
        break;
      case GSL_STMT_FOR:
        stmt(s->for_.init);
        expr(s->for_.cond);
        expr(s->for_.step);
        stmt(s->for_.body);
        break;
      default: break;
    }
  }
};

}  // namespace

// Visits each function reachable through calls from the given one. The starting function is marked
// first, so a call back to it does not queue it a second time.
void gsl_bc_report_undefined_calls(gsl_bc_struct *bc, gsl_decl_struct *function) {
  call_walk walk;
  walk.bc = bc;
  walk.mark(function);
  walk.work.push_back(function);
  while (!walk.work.empty()) {
    gsl_decl_struct *def = walk.work.back();
    walk.work.pop_back();
    walk.stmt(def->body);
  }
}
