// Declarations and scopes of the kernel language, and the choice of the
// function a call means.
#include "image/compiler/language/scopes.h"

#include <cstdlib>

#include "image/compiler/language/types.h"
#include "toolkit/hash_table.h"
#include "toolkit/list.h"

namespace {

// The value of a scope table: the declarations of one name in that scope,
// most recent first (cells of the small-object allocator).
struct scope_entry {
  // The head is the newest declaration and so the one a plain lookup returns; the older ones
  // behind it are kept as overloads.
  x_list *decls;
};

// Only the list cells are freed. The entry itself and the declarations lie in the parser's arena
// and live as long as the parser.
void release_entry(void *value) { x_list_free_(static_cast<scope_entry *>(value)->decls, nullptr); }

// None when no scope has been pushed; the callers test for that.
x_hash_table *innermost(gsl_parser_struct *parser) {
  return parser->scopes ? static_cast<x_hash_table *>(parser->scopes->data) : nullptr;
}

// Walks both parameter lists together.
bool same_parameters(gsl_parser_struct *parser, const gsl_decl_struct *fresh, const gsl_decl_struct *old) {
  const x_list *a = fresh->params, *b = old->params;
  for (; a && b; a = a->next, b = b->next) {
    auto *pa = static_cast<const gsl_decl_struct *>(a->data);
    auto *pb = static_cast<const gsl_decl_struct *>(b->data);
    if (!gsl_type_check(parser, pa->type, pb->type)) return false;
  }
  // Both lists must end together, so f(float) and f(float, float) differ, while two empty lists
  // match.
  return !a && !b;
}

// Checks the arguments against the parameters in pairs: the type index must be equal, and the
// qualifiers must allow the direction in which the value moves. A parameter with both in and out
// has to pass both blocks below.
bool user_function_accepts(gsl_parser_struct *parser, const gsl_decl_struct *function, const x_list *args) {
  const x_list *p = function->params;
  for (; p && args; p = p->next, args = args->next) {
    uint32_t pt = gsl_type_simplify(parser, static_cast<const gsl_decl_struct *>(p->data)->type);
    uint32_t at = gsl_type_simplify(parser, static_cast<const gsl_expr_struct *>(args->data)->type);
    // No any type, no generic sampler, no conversion.
    if (gsl_type_index(pt) != gsl_type_index(at)) return false;
    // The value flows from argument to parameter, so the argument must be readable and change no
    // more often than the parameter promises: a uniform parameter takes only a uniform argument, a
    // varying one takes varying or uniform.
    if (pt & GSL_QUAL_IN) {
      if (gsl_type_out_only(at)) return false;
      if ((pt & GSL_QUAL_UNIFORM) && !(at & GSL_QUAL_UNIFORM)) return false;
      if ((pt & GSL_QUAL_VARYING) && !(at & (GSL_QUAL_VARYING | GSL_QUAL_UNIFORM))) return false;
    }
    // The value flows back into the argument, so it must be writable and the rule turns round: a
    // uniform argument needs a uniform parameter, while a varying argument accepts a varying or
    // uniform one.
    if (pt & GSL_QUAL_OUT) {
      if (at & (GSL_QUAL_CONST | GSL_QUAL_ATTRIBUTE)) return false;
      if ((at & GSL_QUAL_UNIFORM) && !(pt & GSL_QUAL_UNIFORM)) return false;
      if ((at & GSL_QUAL_VARYING) && !(pt & (GSL_QUAL_VARYING | GSL_QUAL_UNIFORM))) return false;
    }
  }
  // Arguments or parameters left over mean a different count, and the function is refused.
  return !p && !args;
}

// Unlike the test for user functions, this leaves the comparison of each pair to gsl_type_check,
// with the argument's type first and the parameter's second.
bool builtin_accepts(gsl_parser_struct *parser, const gsl_builtin_struct *record, const x_list *args) {
  int n = x_list_length(args);
  // Exactly as many arguments as the overload has parameters.
  if (n > 3 || n != gsl_builtin_param_count(record)) return false;
  for (int i = 0; args; args = args->next, ++i)
    if (!gsl_type_check(parser, static_cast<const gsl_expr_struct *>(args->data)->type, record->params[i]))
      return false;
  return true;
}

}  // namespace

namespace {

// Clearing the name is enough: gsl_decl_lookup compares it first and never with a null name, so
// the old declaration beside it cannot be returned.
void scopes_changed(gsl_parser_struct *parser) { parser->last_lookup_name = nullptr; }

}  // namespace

void gsl_scope_push(gsl_parser_struct *parser) {
  scopes_changed(parser);
  // Names are interned, so a scope finds one by its pointer.
  x_hash_table *table = x_hash_table_new_(x_pointer_hash, x_pointer_compare, nullptr, release_entry, nullptr, nullptr);
  if (!table) abort();
  // The innermost scope is the head of the list, which every walk from the inside out depends on.
  parser->scopes = x_list_prepend_(parser->scopes, table, nullptr);
}

// Popping with no scope left does nothing. Nodes that refer to declarations of the closed scope
// stay valid, since those remain in the arena.
void gsl_scope_pop(gsl_parser_struct *parser) {
  scopes_changed(parser);
  x_hash_table *table = innermost(parser);
  if (!table) return;
  x_hash_table_free(table);
  parser->scopes = x_list_remove_head_(parser->scopes, nullptr);
}

// The memory comes zero-filled, so parameters, body, initializer and definition link start as
// none. The name pointer is stored as given and must be the interned one if the declaration is to
// be entered in a scope.
gsl_decl_struct *gsl_decl_new(gsl_parser_struct *parser, uint32_t kind, const char *name, uint32_t type) {
  auto *decl = static_cast<gsl_decl_struct *>(gsl_parser_alloc(parser, sizeof(gsl_decl_struct)));
  decl->file = parser->file;
  decl->line = parser->line;
  // The flag that marks a struct definition is taken off here, so it does not stay in the
  // declaration's type.
  decl->type = type & ~GSL_STRUCT_DEFINITION;
  decl->kind = kind;
  decl->name = name;
  return decl;
}

gsl_decl_struct *gsl_decl_new_variable(gsl_parser_struct *parser, uint32_t type, const char *name,
                                       gsl_expr_struct *init) {
  gsl_decl_struct *decl = gsl_decl_new(parser, GSL_DECL_VARIABLE, name, type);
  decl->init = init;
  return decl;
}

gsl_decl_struct *gsl_decl_new_type(gsl_parser_struct *parser, uint32_t type, const char *name) {
  return gsl_decl_new(parser, GSL_DECL_TYPE, name, type);
}

gsl_decl_struct *gsl_decl_new_function(gsl_parser_struct *parser, uint32_t type, const char *name,
                                       x_list_struct *params, gsl_stmt_struct *body) {
  gsl_decl_struct *decl = gsl_decl_new(parser, GSL_DECL_FUNCTION, name, type);
  decl->params = params;
  decl->body = body;
  return decl;
}

void gsl_decl_set_function_body(gsl_parser_struct *, gsl_decl_struct *decl, gsl_stmt_struct *body) {
  if (decl && decl->kind == GSL_DECL_FUNCTION) decl->body = body;
}

void gsl_decl_set_function_attrs(gsl_parser_struct *, gsl_decl_struct *decl, x_list_struct *names) {
  if (decl && decl->kind == GSL_DECL_FUNCTION) decl->attrs = names;
}

// Links are worked out from the bodies present at this moment; a body set later by
// gsl_decl_set_function_body links nothing. Only the innermost scope is searched, so a function in
// an outer scope is neither linked nor warned about.
void gsl_decl_insert(gsl_parser_struct *parser, gsl_decl_struct *decl) {
  scopes_changed(parser);
  x_hash_table *table = innermost(parser);
  // Unnamed declarations are left out, and without a scope nothing is entered.
  if (!decl || !decl->name || !table) return;
  auto *entry = static_cast<scope_entry *>(x_hash_table_lookup(table, decl->name, nullptr));
  if (decl->kind == GSL_DECL_FUNCTION && entry) {
    for (x_list *l = entry->decls; l; l = l->next) {
      auto *old = static_cast<gsl_decl_struct *>(l->data);
      if (old->kind != GSL_DECL_FUNCTION) {
        gsl_warning(parser, decl, "identifier `%s' has both function and variable meanings", decl->name);
        continue;
      }
      if (!same_parameters(parser, decl, old)) continue;
      if (decl->body && old->body) gsl_warning(parser, decl, "function `%s' has multiple definitions", decl->name);
      // With prototype P, then definition A, then definition B: A sets P's link to A; B then takes
      // A's body away and points both P and A to B. A prototype entered afterwards finds the body
      // in B alone.
      if (decl->body) {
        // A later definition replaces an earlier one; prototypes and earlier
        // definitions all lead to it through their definition links.
        old->body = nullptr;
        old->definition = decl;
      } else if (old->body) {
        decl->definition = old;
      }
    }
  }
  if (!entry) {
    // Made on the first declaration of the name in this scope; the zero-filled memory gives it an
    // empty list.
    entry = static_cast<scope_entry *>(gsl_parser_alloc(parser, sizeof(scope_entry)));
    x_hash_table_insert(table, decl->name, entry);
  }
  entry->decls = x_list_prepend_(entry->decls, decl, nullptr);
}

namespace {

// The first scope that has the name wins and hides the outer ones; built-ins are reached only when
// no scope has it.
gsl_decl_struct *find_decl(gsl_parser_struct *parser, const char *name) {
  for (x_list *s = parser->scopes; s; s = s->next) {
    auto *entry = static_cast<scope_entry *>(x_hash_table_lookup(static_cast<x_hash_table *>(s->data), name, nullptr));
    if (entry && entry->decls) return static_cast<gsl_decl_struct *>(entry->decls->data);
  }
  x_list *overloads = gsl_builtin_overloads(name);
  return overloads ? static_cast<gsl_decl_struct *>(overloads->data) : nullptr;
}

}  // namespace

gsl_decl_struct *gsl_decl_lookup(gsl_parser_struct *parser, const char *name) {
  if (!name) return nullptr;
  // Interned names make the pointer comparison enough. A name that was not found is remembered as
  // well, so asking again returns none without another search.
  if (name == parser->last_lookup_name) return parser->last_lookup_decl;
  gsl_decl_struct *decl = find_decl(parser, name);
  parser->last_lookup_name = name;
  parser->last_lookup_decl = decl;
  return decl;
}

x_list_struct *gsl_decl_lookup_multi(gsl_parser_struct *parser, const char *name) {
  if (!name) return nullptr;
  x_list *head = nullptr, *tail = nullptr;
  // Each list runs most recent first (the built-in one from the last overload
  // to the first); the result wants the order of entry.
  auto add_reversed = [&](const x_list *decls) {
    x_list *run = nullptr, *run_tail = nullptr;
    for (const x_list *l = decls; l; l = l->next) {
      // New cells are made from the parser's pool, so the scope's own lists and the shared
      // built-in lists keep their order. Putting each cell in front reverses the run: a list
      // holding B, A gives A, B.
      x_list *cell = gsl_parser_list_cell(parser, l->data);
      cell->next = run;
      run = cell;
      if (!run_tail) run_tail = cell;
    }
    if (!run) return;
    if (tail) tail->next = run;
    else head = run;
    tail = run_tail;
  };
  // Unlike gsl_decl_lookup, an inner scope does not hide the outer ones here; their declarations
  // follow as further candidates.
  for (x_list *s = parser->scopes; s; s = s->next) {
    auto *entry = static_cast<scope_entry *>(x_hash_table_lookup(static_cast<x_hash_table *>(s->data), name, nullptr));
    if (entry) add_reversed(entry->decls);
  }
  add_reversed(gsl_builtin_overloads(name));
  return head;
}

// There is no ranking: the order of the candidates decides. With a list from
// gsl_decl_lookup_multi, a user function that accepts the arguments is found before a built-in,
// and a prototype before its later definition, which its definition link leads to. Variables and
// types in the list are passed over.
gsl_decl_struct *gsl_decl_match_function(gsl_parser_struct *parser, x_list_struct *candidates, x_list_struct *args) {
  for (x_list *c = candidates; c; c = c->next) {
    auto *decl = static_cast<gsl_decl_struct *>(c->data);
    if (decl->kind == GSL_DECL_FUNCTION && user_function_accepts(parser, decl, args)) return decl;
    if (decl->kind == GSL_DECL_BUILTIN && builtin_accepts(parser, decl->builtin, args)) return decl;
  }
  return nullptr;
}
