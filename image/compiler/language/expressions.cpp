// Expression nodes: each gets its type word when it is made, and the
// constructors report the language's type errors.
#include <algorithm>
#include <cstring>

#include "image/compiler/language/nodes.h"
#include "image/compiler/language/types.h"
#include "toolkit/list.h"

namespace {

constexpr uint32_t kLiteral = GSL_QUAL_CONST | GSL_QUAL_UNIFORM;

uint32_t depth_of(const gsl_expr_struct *e) { return e ? e->depth : 0; }

// Keeps every tree within the nesting limit: a node that would nest deeper
// is reported once, replaced by a constant, and the rest of the text is not
// read.
gsl_expr_struct *within_limit(gsl_parser_struct *parser, gsl_expr_struct *e) {
  return gsl_node_too_deep(parser, e, e->depth) ? gsl_expr_new_float_const(parser, 0.0f) : e;
}

// Components of a vector type, 0 for any other type.
uint32_t vector_size(uint32_t index) {
  switch (index) {
    case GSL_TYPE_VEC2: case GSL_TYPE_BVEC2: case GSL_TYPE_IVEC2: return 2;
    case GSL_TYPE_VEC3: case GSL_TYPE_BVEC3: case GSL_TYPE_IVEC3: return 3;
    case GSL_TYPE_VEC4: case GSL_TYPE_BVEC4: case GSL_TYPE_IVEC4: return 4;
    default: return 0;
  }
}

void check_assignment(gsl_parser_struct *parser, const gsl_expr_struct *left, const gsl_expr_struct *right) {
  uint32_t l = gsl_type_simplify(parser, left->type), r = gsl_type_simplify(parser, right->type);
  const char *message = nullptr;
  if (gsl_type_index(l) != gsl_type_index(r) || gsl_type_index(l) == GSL_TYPE_ANY)
    message = "type mismatch in assignment";
  else if (gsl_type_out_only(r))
    message = "reading from `out' parameter";
  else if (l & GSL_QUAL_ATTRIBUTE)
    message = "assigning to `attr' variable";
  else if ((l & GSL_QUAL_UNIFORM) && !(r & GSL_QUAL_UNIFORM))
    message = "assigning to `uniform' variable from non-`uniform' lvalue";
  else if ((l & GSL_QUAL_VARYING) && !(r & (GSL_QUAL_VARYING | GSL_QUAL_UNIFORM)))
    message = "assigning to `varying' variable from non-`varying' lvalue";
  else if (l & GSL_QUAL_CONST)
    message = "assigning to `const' variable";
  if (message) gsl_error(parser, right, "%s", message);
}

uint32_t index_type(gsl_parser_struct *parser, gsl_expr_struct *e, const gsl_expr_struct *base,
                    const gsl_expr_struct *index) {
  if (!gsl_type_check(parser, index->type, GSL_TYPE_INT)) gsl_error(parser, e, "%s", "array indices must be integers");
  uint32_t b = gsl_type_simplify(parser, base->type);
  uint32_t quals = gsl_type_qualifiers(b) & ~GSL_STRUCT_DEFINITION;
  uint32_t i = gsl_type_index(b);
  // Intended: indexing a matrix gives a float, like indexing a float vector.
  if ((i >= GSL_TYPE_VEC2 && i <= GSL_TYPE_VEC4) || (i >= GSL_TYPE_MAT2 && i <= GSL_TYPE_MAT4))
    return quals | GSL_TYPE_FLOAT;
  if (i >= GSL_TYPE_IVEC2 && i <= GSL_TYPE_IVEC4) return quals | GSL_TYPE_INT;
  if (i >= GSL_TYPE_BVEC2 && i <= GSL_TYPE_BVEC4) return quals | GSL_TYPE_BOOL;
  if (gsl_type_is_array(parser, b)) {
    uint32_t element = gsl_type_info(parser, b)->element;
    return gsl_type_union(parser, element, element | quals);
  }
  gsl_error(parser, e, "%s", "indexing non-array type");
  return base->type;
}

}  // namespace

gsl_expr_struct *gsl_expr_new(gsl_parser_struct *parser, uint32_t kind) {
  auto *e = static_cast<gsl_expr_struct *>(gsl_parser_alloc(parser, sizeof(gsl_expr_struct)));
  e->file = parser->file;
  e->line = parser->line;
  e->kind = kind;
  e->depth = 1;
  return e;
}

gsl_expr_struct *gsl_expr_new_float_const(gsl_parser_struct *parser, float value) {
  gsl_expr_struct *e = gsl_expr_new(parser, GSL_EXPR_FLOAT);
  e->type = GSL_TYPE_FLOAT | kLiteral;
  e->fval = value;
  return e;
}

gsl_expr_struct *gsl_expr_new_int_const(gsl_parser_struct *parser, int32_t value) {
  gsl_expr_struct *e = gsl_expr_new(parser, GSL_EXPR_INT);
  e->type = GSL_TYPE_INT | kLiteral;
  e->ival = value;
  return e;
}

gsl_expr_struct *gsl_expr_new_bool_const(gsl_parser_struct *parser, bool value) {
  gsl_expr_struct *e = gsl_expr_new(parser, GSL_EXPR_BOOL);
  e->type = GSL_TYPE_BOOL | kLiteral;
  e->bval = value ? 1 : 0;
  return e;
}

gsl_expr_struct *gsl_expr_new_unary(gsl_parser_struct *parser, uint32_t code, gsl_expr_struct *operand) {
  gsl_expr_struct *e = gsl_expr_new(parser, GSL_EXPR_UNARY);
  e->unary.code = code;
  e->unary.operand = operand;
  e->type = operand->type;
  e->depth = 1 + depth_of(operand);
  return within_limit(parser, e);
}

gsl_expr_struct *gsl_expr_new_binary(gsl_parser_struct *parser, uint32_t code, gsl_expr_struct *left,
                                     gsl_expr_struct *right) {
  if (code >= GSL_OP_ADD_ASSIGN && code <= GSL_OP_BIT_XOR_ASSIGN) {
    gsl_expr_struct *operation = gsl_expr_new_binary(parser, code - GSL_OP_ADD_ASSIGN, left, right);
    return gsl_expr_new_binary(parser, GSL_OP_ASSIGN, left, operation);
  }
  gsl_expr_struct *e = gsl_expr_new(parser, GSL_EXPR_BINARY);
  e->binary.code = code;
  e->binary.left = left;
  e->binary.right = right;
  e->depth = 1 + std::max(depth_of(left), depth_of(right));
  uint32_t l = left->type, r = right->type;
  switch (code) {
    case GSL_OP_ADD: case GSL_OP_SUB: case GSL_OP_MUL: case GSL_OP_DIV: case GSL_OP_MOD:
      e->type = gsl_type_check_op(parser, e, l, r);
      break;
    case GSL_OP_SHL: case GSL_OP_SHR: case GSL_OP_BIT_OR: case GSL_OP_BIT_AND: case GSL_OP_BIT_XOR:
      // Intended: bit operations have no type, so their value fails any
      // later check.
      e->type = GSL_TYPE_VOID;
      break;
    case GSL_OP_OR: case GSL_OP_AND: case GSL_OP_XOR:
      if (!gsl_type_check(parser, l, GSL_TYPE_BOOL))
        gsl_error(parser, e, "%s", "equality operators require boolean types");
      else if (!gsl_type_check(parser, r, l))
        gsl_error(parser, e, "%s", "type mismatch");
      e->type = gsl_type_union(parser, l, r);
      break;
    case GSL_OP_EQ: case GSL_OP_NE:
      // Intended: equality takes the arithmetic rule, so two bools do not
      // compare ("invalid type for operator").
      e->type = gsl_type_qualifiers(gsl_type_check_op(parser, right, l, r)) | GSL_TYPE_BOOL;
      break;
    case GSL_OP_GT: case GSL_OP_GE: case GSL_OP_LT: case GSL_OP_LE: {
      uint32_t i = gsl_type_index(gsl_type_simplify(parser, l));
      if (i != GSL_TYPE_FLOAT && i != GSL_TYPE_INT)
        gsl_error(parser, e, "%s", "comparison operators require int/float types");
      else if (!gsl_type_check(parser, r, l))
        gsl_error(parser, e, "%s", "type mismatch");
      e->type = gsl_type_qualifiers(gsl_type_union(parser, l, r)) | GSL_TYPE_BOOL;
      break;
    }
    case GSL_OP_INDEX:
      e->type = index_type(parser, e, left, right);
      break;
    case GSL_OP_SEQUENCE:
      e->type = r;
      break;
    case GSL_OP_ASSIGN:
      check_assignment(parser, left, right);
      e->type = gsl_type_union(parser, l, r);
      break;
    default:
      e->type = GSL_TYPE_VOID;
      break;
  }
  return within_limit(parser, e);
}

gsl_expr_struct *gsl_expr_new_ternary(gsl_parser_struct *parser, gsl_expr_struct *cond, gsl_expr_struct *a,
                                      gsl_expr_struct *b) {
  gsl_expr_struct *e = gsl_expr_new(parser, GSL_EXPR_TERNARY);
  e->ternary.cond = cond;
  e->ternary.a = a;
  e->ternary.b = b;
  e->depth = 1 + std::max({depth_of(cond), depth_of(a), depth_of(b)});
  if (!gsl_type_check(parser, cond->type, GSL_TYPE_BOOL))
    gsl_error(parser, cond, "%s", "condition in ternary operator must be `bool'");
  if (!gsl_type_check(parser, a->type, b->type)) gsl_error(parser, a, "%s", "types in ternary operator must match");
  e->type = gsl_type_union(parser, a->type, b->type);
  return within_limit(parser, e);
}

gsl_expr_struct *gsl_expr_new_identifier(gsl_parser_struct *parser, gsl_decl_struct *decl) {
  gsl_expr_struct *e = gsl_expr_new(parser, GSL_EXPR_IDENT);
  e->decl = decl;
  e->type = decl->type;
  if (decl->kind != GSL_DECL_VARIABLE) gsl_error(parser, e, "identifier is not a variable: %s", decl->name);
  return e;
}

gsl_expr_struct *gsl_expr_new_dot(gsl_parser_struct *parser, gsl_expr_struct *base, const char *name) {
  uint32_t b = gsl_type_simplify(parser, base->type);
  if (gsl_type_is_struct(parser, b)) {
    gsl_expr_struct *e = gsl_expr_new(parser, GSL_EXPR_FIELD);
    e->field.base = base;
    e->field.name = name;
    e->depth = 1 + depth_of(base);
    const gsl_decl_struct *field = nullptr;
    for (x_list *l = gsl_type_info(parser, b)->fields; l && !field; l = l->next) {
      auto *f = static_cast<const gsl_decl_struct *>(l->data);
      if (f->name == name) field = f;
    }
    if (field) {
      e->type = gsl_type_union(parser, field->type, field->type | gsl_type_qualifiers(b));
    } else {
      gsl_error(parser, e, "invalid struct field: %s", name);
      e->type = GSL_TYPE_VEC4;
    }
    return within_limit(parser, e);
  }

  gsl_expr_struct *e = gsl_expr_new(parser, GSL_EXPR_SWIZZLE);
  uint32_t n = vector_size(gsl_type_index(b));
  if (!n) {
    gsl_error(parser, e, "%s", "invalid type for swizzle");
    n = 4;
  }
  static const char *const kSets[] = {"rgba", "stpq", "xyzw"};
  const char *set = nullptr;
  for (const char *s : kSets)
    if (name[0] && memchr(s, name[0], 4)) set = s;
  if (!set) {
    gsl_error(parser, e, "invalid vector swizzle: %s", name);
    return nullptr;
  }
  int8_t sel[4] = {-1, -1, -1, -1};
  uint32_t k = 0;
  for (; k < 4 && name[k]; ++k) {
    const void *at = memchr(set, name[k], n);
    if (!at) {
      gsl_error(parser, e, "invalid vector swizzle: %s", name);
      return nullptr;
    }
    sel[k] = int8_t(static_cast<const char *>(at) - set);
  }
  e->swizzle.base = base;
  e->swizzle.text = name;
  memcpy(e->swizzle.sel, sel, sizeof sel);
  e->depth = 1 + depth_of(base);
  // k components of the base's kind, with the base's qualifier bits: the
  // word minus (n - k) (a non-vector base that would go below index 0 gives
  // the undefined type; its error is already reported).
  int64_t index = int64_t(gsl_type_index(b)) - int64_t(n) + int64_t(k);
  e->type = (b & ~GSL_TYPE_INDEX_MASK) | (index >= 0 ? uint32_t(index) : GSL_TYPE_UNDEFINED);
  return within_limit(parser, e);
}

gsl_expr_struct *gsl_expr_new_funcall(gsl_parser_struct *parser, gsl_decl_struct *decl, x_list_struct *args) {
  gsl_expr_struct *e = gsl_expr_new(parser, GSL_EXPR_CALL);
  e->call.decl = decl;
  e->call.args = args;
  e->type = decl->type;
  for (x_list *l = args; l; l = l->next) e->depth = std::max(e->depth, 1 + depth_of(static_cast<gsl_expr_struct *>(l->data)));
  return within_limit(parser, e);
}

gsl_expr_struct *gsl_expr_new_constructor(gsl_parser_struct *parser, uint32_t type, x_list_struct *args) {
  gsl_expr_struct *e = gsl_expr_new(parser, GSL_EXPR_CONSTRUCTOR);
  e->ctor.args = args;
  uint32_t known = GSL_VALUE_BITS;
  for (x_list *l = args; l; l = l->next) {
    auto *arg = static_cast<gsl_expr_struct *>(l->data);
    known &= arg->type;
    e->depth = std::max(e->depth, 1 + depth_of(arg));
  }
  e->type = (type & ~GSL_STRUCT_DEFINITION) | known;
  return within_limit(parser, e);
}

gsl_expr_struct *gsl_expr_new_stmt(gsl_parser_struct *parser, gsl_stmt_struct *stmt) {
  gsl_expr_struct *e = gsl_expr_new(parser, GSL_EXPR_STMT);
  e->stmt = stmt;
  e->type = GSL_TYPE_VOID;
  e->depth = 1 + (stmt ? stmt->depth : 0);
  return within_limit(parser, e);
}
