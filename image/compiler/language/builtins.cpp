// The built-in function overloads of the kernel language and the
// process-wide scope that holds them.
#include <cstdlib>
#include <cstring>

#include "image/compiler/language/scopes.h"
#include "image/compiler/language/type_word.h"
#include "toolkit/hash_table.h"
#include "toolkit/heap.h"
#include "toolkit/list.h"

namespace {

constexpr uint32_t F = GSL_TYPE_FLOAT, V2 = GSL_TYPE_VEC2, V3 = GSL_TYPE_VEC3, V4 = GSL_TYPE_VEC4;
constexpr uint32_t B1 = GSL_TYPE_BOOL, B2 = GSL_TYPE_BVEC2, B3 = GSL_TYPE_BVEC3, B4 = GSL_TYPE_BVEC4;
constexpr uint32_t I2 = GSL_TYPE_IVEC2, I3 = GSL_TYPE_IVEC3, I4 = GSL_TYPE_IVEC4;
constexpr uint32_t M2 = GSL_TYPE_MAT2, M3 = GSL_TYPE_MAT3, M4 = GSL_TYPE_MAT4;
constexpr uint32_t S = GSL_TYPE_SAMPLER, S1 = GSL_TYPE_SAMPLER1D, S2 = GSL_TYPE_SAMPLER2D,
                   S3 = GSL_TYPE_SAMPLER3D, SC = GSL_TYPE_SAMPLERCUBE, SR = GSL_TYPE_SAMPLER2DRECT,
                   S1S = GSL_TYPE_SAMPLER1DSHADOW, S2S = GSL_TYPE_SAMPLER2DSHADOW;
constexpr uint32_t VARYING = GSL_QUAL_VARYING, UNIFORM = GSL_QUAL_UNIFORM;

// A record; the name fills its 20 characters, zero-padded (the longest name
// has no terminating zero).
constexpr gsl_builtin_struct record(const char *name, uint32_t number, uint32_t ret, uint32_t a, uint32_t b,
                                    uint32_t c) {
  gsl_builtin_struct r{};
  for (size_t i = 0; i < sizeof r.name && name[i]; ++i) r.name[i] = name[i];
  r.number_kind = number | (uint32_t(GSL_DECL_BUILTIN) << 24);
  r.ret = ret;
  r.params[0] = a;
  r.params[1] = b;
  r.params[2] = c;
  return r;
}

}  // namespace

#define R(name, number, ret, a, b, c) record(name, number, ret, a, b, c)
// G: float, vec2, vec3, vec4 in every place so marked.
#define G_G(n, k) R(n, k, F, F, 0, 0), R(n, k, V2, V2, 0, 0), R(n, k, V3, V3, 0, 0), R(n, k, V4, V4, 0, 0)
#define G_GG(n, k) R(n, k, F, F, F, 0), R(n, k, V2, V2, V2, 0), R(n, k, V3, V3, V3, 0), R(n, k, V4, V4, V4, 0)
#define G_GGG(n, k) R(n, k, F, F, F, F), R(n, k, V2, V2, V2, V2), R(n, k, V3, V3, V3, V3), R(n, k, V4, V4, V4, V4)
// V: vec2, vec3, vec4.
#define V_VF(n, k) R(n, k, V2, V2, F, 0), R(n, k, V3, V3, F, 0), R(n, k, V4, V4, F, 0)
#define V_VFF(n, k) R(n, k, V2, V2, F, F), R(n, k, V3, V3, F, F), R(n, k, V4, V4, F, F)
#define V_VVF(n, k) R(n, k, V2, V2, V2, F), R(n, k, V3, V3, V3, F), R(n, k, V4, V4, V4, F)
#define V_FV(n, k) R(n, k, V2, F, V2, 0), R(n, k, V3, F, V3, 0), R(n, k, V4, F, V4, 0)
#define V_FFV(n, k) R(n, k, V2, F, F, V2), R(n, k, V3, F, F, V3), R(n, k, V4, F, F, V4)
#define F_G(n, k) R(n, k, F, F, 0, 0), R(n, k, F, V2, 0, 0), R(n, k, F, V3, 0, 0), R(n, k, F, V4, 0, 0)
#define F_GG(n, k) R(n, k, F, F, F, 0), R(n, k, F, V2, V2, 0), R(n, k, F, V3, V3, 0), R(n, k, F, V4, V4, 0)
#define RET_G(n, k, ret) R(n, k, ret, F, 0, 0), R(n, k, ret, V2, 0, 0), R(n, k, ret, V3, 0, 0), R(n, k, ret, V4, 0, 0)
// Component-wise comparisons: bvecN of vecN, then of ivecN (then of bvecN).
#define CMP_VEC(n, k) R(n, k, B2, V2, V2, 0), R(n, k, B3, V3, V3, 0), R(n, k, B4, V4, V4, 0)
#define CMP_IVEC(n, k) R(n, k, B2, I2, I2, 0), R(n, k, B3, I3, I3, 0), R(n, k, B4, I4, I4, 0)
#define CMP_BVEC(n, k) R(n, k, B2, B2, B2, 0), R(n, k, B3, B3, B3, 0), R(n, k, B4, B4, B4, 0)
#define BOOL_OF(n, k) R(n, k, B1, B1, 0, 0), R(n, k, B1, B2, 0, 0), R(n, k, B1, B3, 0, 0), R(n, k, B1, B4, 0, 0)
#define TEX(n, k, a, b, c) R(n, k, V4, a, b, c)

// The definition without a size: an initialiser of any other length than the
// declared one does not compile.
constinit const gsl_builtin_struct builtins[] = {
    G_G("radians", 0), G_G("degrees", 1), G_G("sin", 2), G_G("sin_", 90), G_G("cos", 3), G_G("cos_", 91),
    G_G("tan", 4), G_G("tan_", 92), G_G("asin", 5), G_G("acos", 6),
    G_G("atan", 7), G_GG("atan", 7),
    R("sincos", 88, V2, F, 0, 0), R("sincos_", 93, V2, F, 0, 0), R("cossin", 89, V2, F, 0, 0),
    R("cossin_", 94, V2, F, 0, 0),
    G_GG("pow", 8),
    G_G("exp", 9), G_G("log", 10), G_G("exp2", 11), G_G("log2", 12), G_G("sqrt", 13), G_G("inversesqrt", 14),
    G_G("abs", 15), G_G("sign", 16), G_G("floor", 17), G_G("ceil", 18), G_G("fract", 19),
    G_GG("mod", 20), V_VF("mod", 20), G_GG("min", 21), V_VF("min", 21), G_GG("max", 22), V_VF("max", 22),
    G_GGG("clamp", 23), V_VFF("clamp", 23),
    G_GGG("mix", 24), V_VVF("mix", 24),
    G_GG("step", 25), V_FV("step", 25),
    G_GGG("smoothstep", 26), V_FFV("smoothstep", 26),
    F_G("length", 27),
    F_GG("distance", 28), F_GG("dot", 29),
    R("cross", 30, V3, V3, V3, 0),
    G_G("normalize", 31),
    R("ftransform", 32, V4, 0, 0, 0),
    G_GGG("faceforward", 33),
    G_GG("reflect", 34),
    R("matrixCompMult", 35, M2, M2, M2, 0), R("matrixCompMult", 35, M3, M3, M3, 0),
    R("matrixCompMult", 35, M4, M4, M4, 0),
    CMP_VEC("lessThan", 36), CMP_IVEC("lessThan", 36), CMP_VEC("lessThanEqual", 37), CMP_IVEC("lessThanEqual", 37),
    CMP_VEC("greaterThan", 38), CMP_IVEC("greaterThan", 38), CMP_VEC("greaterThanEqual", 39),
    CMP_IVEC("greaterThanEqual", 39),
    CMP_VEC("equal", 40), CMP_IVEC("equal", 40), CMP_BVEC("equal", 40),
    CMP_VEC("notEqual", 41), CMP_IVEC("notEqual", 41), CMP_BVEC("notEqual", 41),
    BOOL_OF("any", 42), BOOL_OF("all", 43),
    R("not", 44, B1, B1, 0, 0), R("not", 44, B2, B2, 0, 0), R("not", 44, B3, B3, 0, 0), R("not", 44, B4, B4, 0, 0),
    G_G("dFdX", 45), G_G("dFdY", 46), G_G("fWidth", 47),
    RET_G("noise1", 48, F), RET_G("noise2", 49, V2), RET_G("noise3", 50, V3), RET_G("noise4", 51, V4),
    R("destCoord", 52, VARYING | V2, 0, 0, 0),
    R("sample", 53, V4, S, V2, 0),
    R("samplerTransform", 54, V2, S, V2, 0),
    R("samplerCoord", 55, VARYING | V2, S, 0, 0),
    R("samplerExtent", 56, UNIFORM | V4, S, 0, 0),
    R("samplerOrigin", 57, UNIFORM | V2, S, 0, 0), R("samplerSize", 58, UNIFORM | V2, S, 0, 0),
    // Each projective level-of-detail function carries the number of the
    // projective function of its prefix.
    TEX("texture1D", 59, S1, F, 0), TEX("texture1D", 59, S1, F, F),
    TEX("texture1DProj", 60, S1, V2, 0), TEX("texture1DProj", 60, S1, V2, F), TEX("texture1DProj", 60, S1, V4, 0),
    TEX("texture1DProj", 60, S1, V4, F),
    TEX("texture1DLod", 61, S1, F, F),
    TEX("texture1DProjLod", 60, S1, V2, F), TEX("texture1DProjLod", 60, S1, V4, F),
    TEX("texture2D", 63, S2, V2, 0), TEX("texture2D", 63, S2, V2, F),
    TEX("texture2DProj", 64, S2, V3, 0), TEX("texture2DProj", 64, S2, V4, F), TEX("texture2DProj", 64, S2, V4, 0),
    TEX("texture2DProj", 64, S2, V3, F),
    TEX("texture2DLod", 65, S2, V2, F),
    TEX("texture2DProjLod", 64, S2, V3, F), TEX("texture2DProjLod", 64, S2, V4, F),
    TEX("texture3D", 67, S3, V3, 0), TEX("texture3D", 67, S3, V3, F),
    TEX("texture3DProj", 68, S3, V4, 0), TEX("texture3DProj", 68, S3, V4, F),
    TEX("texture3DLod", 69, S3, V3, F),
    TEX("texture3DProjLod", 68, S3, V4, F),
    TEX("textureCube", 71, SC, V3, 0), TEX("textureCube", 71, SC, V3, F),
    TEX("textureCubeLod", 72, SC, V3, F),
    TEX("texture2DRect", 73, SR, V2, 0), TEX("texture2DRect", 73, SR, V2, F),
    TEX("texture2DRectProj", 74, SR, V3, 0), TEX("texture2DRectProj", 74, SR, V3, F),
    TEX("texture2DRectProj", 74, SR, V4, 0), TEX("texture2DRectProj", 74, SR, V4, F),
    TEX("texture2DRectLod", 75, SR, V2, F),
    TEX("texture2DRectProjLod", 74, SR, V3, F), TEX("texture2DRectProjLod", 74, SR, V4, F),
    TEX("shadow1D", 77, S1S, V3, 0), TEX("shadow1D", 77, S1S, V3, F),
    TEX("shadow1DProj", 78, S1S, V4, 0), TEX("shadow1DProj", 78, S1S, V4, F),
    TEX("shadow1DLod", 79, S1S, V3, F),
    TEX("shadow1DProjLod", 78, S1S, V4, F),
    TEX("shadow2D", 81, S2S, V3, 0), TEX("shadow2D", 81, S2S, V3, F),
    TEX("shadow2DProj", 82, S2S, V4, 0), TEX("shadow2DProj", 82, S2S, V4, F),
    TEX("shadow2DLod", 83, S2S, V3, F),
    TEX("shadow2DProjLod", 82, S2S, V4, F),
    G_GGG("compare", 85),
    R("premultiply", 86, V4, V4, 0, 0), R("unpremultiply", 87, V4, V4, 0, 0),
};

namespace {

// The value of the built-in scope: the overloads of one name, the last of
// the table first.
struct builtin_entry {
  x_list *decls;
};

struct builtin_scope {
  x_heap *arena;
  x_hash_table *table;

  builtin_scope() {
    arena = x_heap_new(0);
    if (!arena) abort();
    table = x_hash_table_new_(x_string_hash, x_string_compare, nullptr, nullptr, arena, nullptr);
    x_pool *cells = x_list_pool_new_(arena);
    if (!table || !cells) abort();
    for (const gsl_builtin_struct &record : builtins) {
      auto *decl = static_cast<gsl_decl_struct *>(x_heap_calloc(arena, sizeof(gsl_decl_struct)));
      auto *name = static_cast<char *>(x_heap_calloc(arena, sizeof record.name + 1));
      if (!decl || !name) abort();
      memcpy(name, record.name, sizeof record.name);
      decl->file = "<internal>";
      decl->line = 0;
      decl->type = record.ret;
      decl->kind = record.number_kind >> 24;
      decl->name = name;
      decl->builtin = &record;
      decl->function = record.number_kind & 0xFFFFFF;
      auto *entry = static_cast<builtin_entry *>(x_hash_table_lookup(table, name, nullptr));
      if (!entry) {
        entry = static_cast<builtin_entry *>(x_heap_calloc(arena, sizeof(builtin_entry)));
        if (!entry) abort();
        x_hash_table_insert(table, name, entry);
      }
      entry->decls = x_list_prepend_(entry->decls, decl, cells);
      if (!entry->decls) abort();
    }
  }
};

const builtin_scope &the_builtin_scope() {
  // Made once per process on first use (also outside the grammar lock) and
  // never freed.
  static const builtin_scope *scope = new builtin_scope();
  return *scope;
}

}  // namespace

x_hash_table_struct *gsl_parser_builtin_scope() { return the_builtin_scope().table; }

x_list_struct *gsl_builtin_overloads(const char *name) {
  auto *entry = static_cast<builtin_entry *>(x_hash_table_lookup(the_builtin_scope().table, name, nullptr));
  return entry ? entry->decls : nullptr;
}

int gsl_builtin_param_count(const gsl_builtin_struct *record) {
  int n = 0;
  while (n < 3 && record->params[n]) ++n;
  return n;
}
