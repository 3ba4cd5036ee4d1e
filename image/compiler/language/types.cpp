// Types of the kernel language: the parser's table of array, struct and named
// types and the type rules shared by the parser and the code generator.
#include "image/compiler/language/types.h"

#include <cstdlib>
#include <cstring>

#include "image/compiler/language/scopes.h"
#include "toolkit/allocator.h"
#include "toolkit/hash_table.h"

namespace {

// Keeps the parser's table of user types and decides which types fit together. Array, struct and
// named types get entries through gsl_parser_new_type, and a type word carries the entry's index
// in its low 20 bits with qualifiers above. The rules in gsl_type_check, gsl_type_union and
// gsl_type_check_op first resolve named types with gsl_type_simplify, so that they compare
// underlying indexes. Index 0 doubles as the failure result when a type is made or looked up.
const char *const kBuiltinNames[GSL_TYPE_BUILTIN_COUNT] = {
    "<undefined>", "void",      "<reserved>",      "<any>",     "float",         "vec2",
    "vec3",        "vec4",      "bool",            "bvec2",     "bvec3",         "bvec4",
    "int",         "ivec2",     "ivec3",           "ivec4",     "mat2",          "mat3",
    "mat4",        "sampler",   "sampler1D",       "sampler1DShadow", "sampler2D", "sampler2DRect",
    "sampler2DShadow", "sampler2DRectShadow", "sampler3D", "sampler3DRECT", "samplerCUBE", "<array>",
    "<struct>",
};

// The largest index a type word can hold.
constexpr uint32_t kMostTypes = GSL_TYPE_INDEX_MASK + 1;

// Row of the arithmetic rule: 1 float row, 2 int row, 0 neither; column the
// position in the row.
int operator_row(uint32_t index, uint32_t *column) {
  // The column is the component count minus one: vec3 (6) gives row 1, column 2, and int (12)
  // gives row 2, column 0. Bool vectors, matrices and samplers fall through to row 0.
  if (index >= GSL_TYPE_FLOAT && index <= GSL_TYPE_VEC4) {
    *column = index - GSL_TYPE_FLOAT;
    return 1;
  }
  if (index >= GSL_TYPE_INT && index <= GSL_TYPE_IVEC4) {
    *column = index - GSL_TYPE_INT;
    return 2;
  }
  *column = 0;
  return 0;
}

}  // namespace

const char *gsl_type_builtin_name(uint32_t index) {
  // An index past the table prints as entry 0, so user types need their name from elsewhere.
  return index < GSL_TYPE_BUILTIN_COUNT ? kBuiltinNames[index] : kBuiltinNames[0];
}

uint32_t gsl_parser_new_type(gsl_parser_struct *parser, uint32_t kind) {
  auto &table = parser->types;
  // The last index handed out is 0xFFFFF; one more would spill into the qualifier bits of a type
  // word.
  if (uint32_t(table.count) >= kMostTypes) return 0;
  if (uint32_t(table.count) >= table.room) {
    // Doubling needs a room above zero to begin with.
    uint32_t room = table.room * 2;
    auto *entries = static_cast<gsl_type_info_struct *>(x_calloc(room, sizeof(gsl_type_info_struct)));
    if (!entries) return 0;
    memcpy(entries, table.entries, sizeof(gsl_type_info_struct) * uint32_t(table.count));
    // Growth moves the entries, so a pointer obtained from gsl_type_info must not be kept across a
    // call that may add a type; keep the index instead.
    x_free(table.entries);
    table.entries = entries;
    table.room = room;
  }
  uint32_t index = uint32_t(table.count++);
  table.entries[index] = gsl_type_info_struct{};
  table.entries[index].kind = kind;
  return index;
}

gsl_type_info_struct *gsl_type_info(gsl_parser_struct *parser, uint32_t type) {
  uint32_t index = gsl_type_index(type);
  // Built-in indexes are turned away here although the table has entries for them, so callers get
  // null for float as well as for an index beyond the count.
  if (index < GSL_TYPE_BUILTIN_COUNT || index >= uint32_t(parser->types.count)) return nullptr;
  return &parser->types.entries[index];
}

bool gsl_type_is_array(gsl_parser_struct *parser, uint32_t type) {
  gsl_type_info_struct *info = gsl_type_info(parser, type);
  return info && info->kind == GSL_TYPE_ARRAY;
}

bool gsl_type_is_struct(gsl_parser_struct *parser, uint32_t type) {
  gsl_type_info_struct *info = gsl_type_info(parser, type);
  return info && info->kind == GSL_TYPE_STRUCT;
}

uint32_t gsl_type_new_struct(gsl_parser_struct *parser, x_list_struct *fields) {
  uint32_t index = gsl_parser_new_type(parser, GSL_TYPE_STRUCT);
  // The entry is reached by index after the call, because making it may have moved the table.
  if (index) parser->types.entries[index].fields = fields;
  return index;
}

uint32_t gsl_type_intern_array(gsl_parser_struct *parser, uint32_t element, const gsl_expr_struct *size) {
  // An unsized array keeps -1, which fills the low half of the key below with 0xFFFFFFFF.
  int32_t n = -1;
  if (size) {
    if (size->kind != GSL_EXPR_INT) {
      gsl_syntax_error(parser, nullptr, "%s", "array sizes must be constant integers");
      return 0;
    }
    n = size->ival;
  }
  // The definition bit is cleared before the key is formed; otherwise the same struct would give
  // two array types, depending on whether it was defined in that declaration.
  element &= ~GSL_STRUCT_DEFINITION;
  // Shared: the same element word and size always give the same index.
  const uint64_t key = (uint64_t(element) << 32) | uint32_t(n);
  // The key is the pointer value itself, not an address to read. For float (4) and size 3 it is
  // 0x400000003, so pointers must hold 64 bits. Null can mean "not found" because a stored index
  // is never 0.
  if (void *found = x_hash_table_lookup(parser->array_types, reinterpret_cast<const void *>(key), nullptr))
    return uint32_t(reinterpret_cast<uintptr_t>(found));
  uint32_t index = gsl_parser_new_type(parser, GSL_TYPE_ARRAY);
  if (!index) return 0;
  parser->types.entries[index].element = element;
  parser->types.entries[index].size = n;
  x_hash_table_insert(parser->array_types, reinterpret_cast<const void *>(key),
                      reinterpret_cast<void *>(uintptr_t(index)));
  return index;
}

void gsl_type_set_decl(gsl_parser_struct *parser, uint32_t type, gsl_decl_struct *decl) {
  if (gsl_type_info_struct *info = gsl_type_info(parser, type)) info->decl = decl;
}

gsl_decl_struct *gsl_type_decl(gsl_parser_struct *parser, uint32_t type) {
  gsl_type_info_struct *info = gsl_type_info(parser, type);
  return info ? info->decl : nullptr;
}

uint32_t gsl_type_lookup(gsl_parser_struct *parser, const char *name) {
  gsl_decl_struct *decl = gsl_decl_lookup(parser, name);
  // Only the declaration that the lookup returns counts: if it is a variable or function, the name
  // is not a type here.
  return decl && decl->kind == GSL_DECL_TYPE ? decl->type : 0;
}

uint32_t gsl_type_simplify_until(gsl_parser_struct *parser, uint32_t type, uint32_t stop) {
  // Named types alias built-in ones, so one step normally suffices; the
  // bound keeps a malformed table from looping.
  for (int steps = 0; steps < 64; ++steps) {
    uint32_t index = gsl_type_index(type);
    if (index == stop) break;
    gsl_type_info_struct *info = gsl_type_info(parser, type);
    if (!info || info->kind == GSL_TYPE_ARRAY || info->kind == GSL_TYPE_STRUCT) break;
    // Only the index is replaced, so a `uniform __color` becomes a uniform vec4 when the entry's
    // kind is vec4.
    type = gsl_type_qualifiers(type) | gsl_type_index(info->kind);
  }
  return type;
}

uint32_t gsl_type_simplify(gsl_parser_struct *parser, uint32_t type) {
  // The stop value is one above the largest index, so it can never match and resolution runs to
  // the end.
  return gsl_type_simplify_until(parser, type, GSL_TYPE_INDEX_MASK + 1);
}

bool gsl_type_check(gsl_parser_struct *parser, uint32_t value, uint32_t wanted) {
  value = gsl_type_simplify(parser, value);
  wanted = gsl_type_simplify(parser, wanted);
  // The two words are combined first: the test fails the pair when either has the out bit and
  // neither has the in bit.
  if (gsl_type_out_only(value | wanted)) return false;
  uint32_t v = gsl_type_index(value), w = gsl_type_index(wanted);
  // The generic sampler takes indexes 20 to 28, but not the other way round: a generic sampler
  // does not fit a wanted sampler2D. There is no conversion from int to float.
  return v == w || w == GSL_TYPE_ANY ||
         (w == GSL_TYPE_SAMPLER && v >= GSL_TYPE_SAMPLER1D && v <= GSL_TYPE_SAMPLERCUBE);
}

uint32_t gsl_type_union(gsl_parser_struct *parser, uint32_t a, uint32_t b) {
  a = gsl_type_simplify(parser, a);
  b = gsl_type_simplify(parser, b);
  constexpr uint32_t both = GSL_QUAL_ATTRIBUTE | GSL_QUAL_VARYING | GSL_QUAL_UNIFORM;
  // A const uniform literal joined with a varying value stays const but loses uniform, since only
  // one side has it.
  return gsl_type_index(a) | (a & b & both) | ((a | b) & GSL_QUAL_CONST);
}

uint32_t gsl_type_check_op(gsl_parser_struct *parser, const void *node, uint32_t a, uint32_t b) {
  a = gsl_type_simplify(parser, a);
  b = gsl_type_simplify(parser, b);
  uint32_t column_a, column_b;
  int row_a = operator_row(gsl_type_index(a), &column_a);
  int row_b = operator_row(gsl_type_index(b), &column_b);
  if (!row_a || !row_b) {
    gsl_error(parser, node, "%s", "invalid type for operator");
  } else {
    // Both operands are reduced to their scalar but keep their qualifiers, so that the check below
    // compares float with int and also refuses an out-only operand.
    uint32_t base_a = gsl_type_qualifiers(a) | (row_a == 1 ? GSL_TYPE_FLOAT : GSL_TYPE_INT);
    uint32_t base_b = gsl_type_qualifiers(b) | (row_b == 1 ? GSL_TYPE_FLOAT : GSL_TYPE_INT);
    if (!gsl_type_check(parser, base_a, base_b)) {
      gsl_error(parser, node, "%s", "type mismatch");
    } else if (column_a >= 2 && column_b >= 2 && column_a != column_b) {
      gsl_error(parser, node, "%s", "undefined vector operation");
    }
    // Intended: a two-component vector against a three- or four-component
    // one draws no error and takes the wider type (vec2 + vec3 is a vec3).
  }
  // The operand with more components comes first, since the union takes its index from there:
  // float * vec3 has columns 0 and 2 and gives vec3. A type comes back even after an error, so
  // callers can carry on.
  return column_a >= column_b ? gsl_type_union(parser, a, b) : gsl_type_union(parser, b, a);
}
