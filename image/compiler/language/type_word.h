// The type word of the kernel language: a type index in bits 0 to 19 and
// qualifier bits above it.
//
// On expression values bits 28 to 31 say how a value is known: `const` (fixed
// when compiling; every literal is const and uniform), `varying` (differs
// from pixel to pixel), `uniform` (the same for every pixel of one use of a
// kernel).
#pragma once

#include <cstdint>

constexpr uint32_t GSL_TYPE_INDEX_MASK = 0xFFFFFu;

// Built-in type indexes. Within the float, bool and int families the index
// is the family's scalar plus the component count minus one.
enum : uint32_t {
  GSL_TYPE_UNDEFINED = 0,
  GSL_TYPE_VOID = 1,
  GSL_TYPE_RESERVED = 2,
  GSL_TYPE_ANY = 3,  // as a wanted type, every value fits it
  GSL_TYPE_FLOAT = 4,
  GSL_TYPE_VEC2 = 5,
  GSL_TYPE_VEC3 = 6,
  GSL_TYPE_VEC4 = 7,
  GSL_TYPE_BOOL = 8,
  GSL_TYPE_BVEC2 = 9,
  GSL_TYPE_BVEC3 = 10,
  GSL_TYPE_BVEC4 = 11,
  GSL_TYPE_INT = 12,
  GSL_TYPE_IVEC2 = 13,
  GSL_TYPE_IVEC3 = 14,
  GSL_TYPE_IVEC4 = 15,
  GSL_TYPE_MAT2 = 16,
  GSL_TYPE_MAT3 = 17,
  GSL_TYPE_MAT4 = 18,
  GSL_TYPE_SAMPLER = 19,  // the generic sampler: takes every sampler below
  GSL_TYPE_SAMPLER1D = 20,
  GSL_TYPE_SAMPLER1DSHADOW = 21,
  GSL_TYPE_SAMPLER2D = 22,
  GSL_TYPE_SAMPLER2DRECT = 23,
  GSL_TYPE_SAMPLER2DSHADOW = 24,
  GSL_TYPE_SAMPLER2DRECTSHADOW = 25,
  GSL_TYPE_SAMPLER3D = 26,
  GSL_TYPE_SAMPLER3DRECT = 27,  // no keyword declares it
  GSL_TYPE_SAMPLERCUBE = 28,
  GSL_TYPE_ARRAY = 29,   // kind of an array entry of the type table
  GSL_TYPE_STRUCT = 30,  // kind of a struct entry of the type table
  GSL_TYPE_BUILTIN_COUNT = 31,
  GSL_TYPE_COLOR = 31,  // the predeclared `__color`, an alias of vec4
};

// Qualifier bits.
constexpr uint32_t GSL_STRUCT_DEFINITION = 1u << 24;  // only inside the parser
constexpr uint32_t GSL_QUAL_KERNEL = 1u << 25;        // kernel function
constexpr uint32_t GSL_QUAL_TABLE = 1u << 25;         // lookup-table sampler
constexpr uint32_t GSL_QUAL_OUT = 1u << 26;
constexpr uint32_t GSL_QUAL_IN = 1u << 27;
constexpr uint32_t GSL_QUAL_CONST = 1u << 28;
constexpr uint32_t GSL_QUAL_ATTRIBUTE = 1u << 29;
constexpr uint32_t GSL_QUAL_VARYING = 1u << 30;
constexpr uint32_t GSL_QUAL_UNIFORM = 1u << 31;

// The four bits that say how a value is known.
constexpr uint32_t GSL_VALUE_BITS = GSL_QUAL_CONST | GSL_QUAL_ATTRIBUTE | GSL_QUAL_VARYING | GSL_QUAL_UNIFORM;

inline constexpr uint32_t gsl_type_index(uint32_t type) { return type & GSL_TYPE_INDEX_MASK; }
inline constexpr uint32_t gsl_type_qualifiers(uint32_t type) { return type & ~GSL_TYPE_INDEX_MASK; }
// A value of an out-only parameter: it can be read nowhere.
inline constexpr bool gsl_type_out_only(uint32_t type) {
  return (type & (GSL_QUAL_IN | GSL_QUAL_OUT)) == GSL_QUAL_OUT;
}
