/*
 * Checks the table of built-in functions and how a call chooses among its overloads. The first
 * tests compare the raw table rows with the declaration lists that the built-in scope keeps for
 * each name: counts, function numbers, order and return types. The later ones parse small kernels
 * and look at the declaration stored in the call expression, or at the message when nothing fits.
 * Together they cover exact type matching, the generic sampler type, user functions that overload
 * a built-in name, and parameter qualifiers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "language_test_util.h"
#include "toolkit/hash_table.h"

namespace {

// The read is bounded by the size of the field, so a name that fills it without a terminator does
// not run over.
std::string name_of(const gsl_builtin_struct &r) { return std::string(r.name, strnlen(r.name, sizeof r.name)); }

TEST(GslBuiltins, TableHas321OverloadsUnder95Names) {
  std::set<std::string> names;
  for (const gsl_builtin_struct &r : builtins) {
    EXPECT_FALSE(name_of(r).empty());
    // The top 8 bits of number_kind hold the declaration kind and the low 24 bits the function
    // number.
    EXPECT_EQ(r.number_kind >> 24, uint32_t(GSL_DECL_BUILTIN));
    names.insert(name_of(r));
  }
  EXPECT_EQ(sizeof builtins / sizeof *builtins, 321u);
  EXPECT_EQ(names.size(), 95u);
  EXPECT_EQ(x_hash_table_size(gsl_parser_builtin_scope()), 95u);

  // The scope has one entry per name, and that entry is a list of overloads. Adding up the list
  // lengths shows that no table row was lost or entered twice when the rows were grouped.
  size_t overloads = 0;
  for (const std::string &n : names) overloads += size_t(x_list_length(gsl_builtin_overloads(n.c_str())));
  EXPECT_EQ(overloads, 321u);
}

TEST(GslBuiltins, FunctionNumbers) {
  // A number belongs to a function rather than to one overload, so the whole list must carry it.
  // It is not unique to a name: texture2DRectProj and texture2DRectProjLod both have 74.
  struct {
    const char *name;
    uintptr_t number;
    int overloads;
  } cases[] = {
      {"radians", 0, 4},   {"sin_", 90, 4},      {"atan", 7, 8},         {"sincos", 88, 1},
      {"mod", 20, 7},      {"clamp", 23, 7},     {"length", 27, 4},      {"cross", 30, 1},
      {"ftransform", 32, 1}, {"matrixCompMult", 35, 3}, {"lessThan", 36, 6}, {"equal", 40, 9},
      {"any", 42, 4},      {"not", 44, 4},       {"dFdX", 45, 4},        {"dFdY", 46, 4},
      {"fWidth", 47, 4},   {"noise3", 50, 4},    {"destCoord", 52, 1},   {"sample", 53, 1},
      {"samplerSize", 58, 1}, {"texture1DProjLod", 60, 2}, {"texture2DProj", 64, 4},
      {"texture2DRectProj", 74, 4}, {"texture2DRectProjLod", 74, 2}, {"shadow2DProjLod", 82, 1},
      {"compare", 85, 4},  {"unpremultiply", 87, 1}, {"cossin_", 94, 1},
  };
  for (auto &c : cases) {
    x_list *overloads = gsl_builtin_overloads(c.name);
    EXPECT_EQ(x_list_length(overloads), c.overloads) << c.name;
    for (x_list *l = overloads; l; l = l->next) {
      // Each list entry is a declaration that points to its table row through builtin, and takes
      // its type from the ret field of that row.
      auto *d = static_cast<gsl_decl_struct *>(l->data);
      EXPECT_EQ(d->function, c.number) << c.name;
      EXPECT_EQ(d->kind, uint32_t(GSL_DECL_BUILTIN));
      EXPECT_STREQ(d->name, c.name);
      EXPECT_STREQ(d->file, "<internal>");
      EXPECT_EQ(d->line, 0);
      EXPECT_EQ(d->type, d->builtin->ret);
    }
  }
  // No overload has the numbers of the missing projective lod functions.
  for (const gsl_builtin_struct &r : builtins)
    for (uint32_t n : {62u, 66u, 70u, 76u, 80u, 84u}) EXPECT_NE(r.number_kind & 0xFFFFFF, n) << name_of(r);
}

// The head of a list is the last table row of that name. For the 8 rows of atan, entry 0 is the
// (vec4, vec4) form and entry 7 is the first row, builtins[40].
TEST(GslBuiltins, OverloadsRunFromTheLastToTheFirst) {
  x_list *atan = gsl_builtin_overloads("atan");
  auto *first = static_cast<gsl_decl_struct *>(atan->data);
  EXPECT_EQ(first->builtin->params[0], GSL_TYPE_VEC4);
  EXPECT_EQ(first->builtin->params[1], GSL_TYPE_VEC4);
  auto *last = static_cast<gsl_decl_struct *>(x_list_nth(atan, 7));
  EXPECT_EQ(last->builtin->params[0], GSL_TYPE_FLOAT);
  // A zero marks an unused parameter slot; the one-argument atan has it in slot 1.
  EXPECT_EQ(last->builtin->params[1], 0u);
  EXPECT_EQ(last->builtin, &builtins[40]);
  EXPECT_EQ(gsl_builtin_param_count(first->builtin), 2);
}

TEST(GslBuiltins, ReturnTypesWithValueBits) {
  // Reads only the head of the list, which is the last overload in the table: greaterThanEqual
  // therefore gives BVEC4. Qualifier bits are part of the return type, so a call to destCoord
  // yields a varying value.
  auto ret = [](const char *name) { return static_cast<gsl_decl_struct *>(gsl_builtin_overloads(name)->data)->type; };
  EXPECT_EQ(ret("destCoord"), GSL_QUAL_VARYING | GSL_TYPE_VEC2);
  EXPECT_EQ(ret("samplerCoord"), GSL_QUAL_VARYING | GSL_TYPE_VEC2);
  EXPECT_EQ(ret("samplerExtent"), GSL_QUAL_UNIFORM | GSL_TYPE_VEC4);
  EXPECT_EQ(ret("samplerOrigin"), GSL_QUAL_UNIFORM | GSL_TYPE_VEC2);
  EXPECT_EQ(ret("shadow1D"), GSL_TYPE_VEC4);
  EXPECT_EQ(ret("noise2"), GSL_TYPE_VEC2);
  EXPECT_EQ(ret("greaterThanEqual"), GSL_TYPE_BVEC4);
}

// The overload a call picks, by the types of its parameters.
std::vector<uint32_t> picked(gsl_test_parser &t, const char *var) {
  gsl_expr_struct *e = t.init(var);
  // An empty result means there was no initialiser or it was not a call.
  if (!e || e->kind != GSL_EXPR_CALL) return {};
  const gsl_decl_struct *d = e->call.decl;
  // A user function has no table row to read, so it is reported as the single value 0xFFFFFFFF.
  if (d->kind != GSL_DECL_BUILTIN) return {0xFFFFFFFFu};
  return {d->builtin->params[0], d->builtin->params[1], d->builtin->params[2]};
}

TEST(GslBuiltins, Matching) {
  gsl_test_parser t(
      "sampler2D s2; vec3 v3; float f;\n"
      "vec4 a = sample(s2, vec2(0.0));\n"
      "vec3 b = mod(v3, f);\n"
      "vec3 c = step(f, v3);\n"
      "vec3 d = clamp(v3, 0.0, 1.0);\n"
      "vec2 e = texture2DRectProjLod(s2, v3, 1.0).xy;\n");
  // The last call has no sampler2DRect: no overload fits.
  EXPECT_EQ(t.errors_text(),
            (std::vector<std::string>{"function parameters don't match function definitions: texture2DRectProjLod"}));
  // The argument is a sampler2D, yet the chosen overload declares the generic sampler type:
  // built-ins accept a specific sampler there.
  EXPECT_EQ(picked(t, "a"), (std::vector<uint32_t>{GSL_TYPE_SAMPLER, GSL_TYPE_VEC2, 0}));
  EXPECT_EQ(picked(t, "b"), (std::vector<uint32_t>{GSL_TYPE_VEC3, GSL_TYPE_FLOAT, 0}));
  // Order matters: step(f, v3) needs the (float, vec3) row, whereas mod(v3, f) above it needs
  // (vec3, float).
  EXPECT_EQ(picked(t, "c"), (std::vector<uint32_t>{GSL_TYPE_FLOAT, GSL_TYPE_VEC3, 0}));
  EXPECT_EQ(picked(t, "d"), (std::vector<uint32_t>{GSL_TYPE_VEC3, GSL_TYPE_FLOAT, GSL_TYPE_FLOAT}));
  EXPECT_EQ(gsl_type_index(t.type_of("a")), GSL_TYPE_VEC4);
}

TEST(GslBuiltins, NoImplicitConversions) {
  gsl_test_parser t("float a = sin(1); float b;");
  EXPECT_EQ(t.errors_text(), (std::vector<std::string>{"function parameters don't match function definitions: sin"}));
  // A call without a matching overload stops the parse, so the declaration of b after it is not
  // reached.
  EXPECT_EQ(t.decl("b"), nullptr);
  gsl_test_parser u("vec4 a = ftransform(1.0);");
  EXPECT_EQ(u.errors_text(),
            (std::vector<std::string>{"function parameters don't match function definitions: ftransform"}));
}

// A user overload is tried before the built-ins but does not hide them: sin(1.0) goes to the user
// function, while sin(vec2(1.0)) still finds the built-in. The generic sampler match is not
// extended to user functions, so take(sampler) refuses a sampler2D.
TEST(GslBuiltins, UserFunctionsComeFirstAndTakeNoGenericSampler) {
  gsl_test_parser t(
      "float sin(float x) { return x; }\n"
      "float a = sin(1.0); vec2 b = sin(vec2(1.0));\n"
      "vec4 take(sampler s) { return vec4(0.0); }\n"
      "sampler2D s2; vec4 c = take(s2);\n");
  EXPECT_EQ(picked(t, "a"), (std::vector<uint32_t>{0xFFFFFFFFu}));
  EXPECT_EQ(t.init("a")->call.decl, t.decl("sin"));
  EXPECT_EQ(picked(t, "b"), (std::vector<uint32_t>{GSL_TYPE_VEC2, 0, 0}));
  EXPECT_EQ(t.errors_text(), (std::vector<std::string>{"function parameters don't match function definitions: take"}));
}

TEST(GslBuiltins, UserFunctionQualifierRules) {
  // An out parameter needs something assignable, so 1.0 is refused and v accepted. A uniform
  // parameter takes a literal, which carries the uniform bit, but not a plain variable; a varying
  // one takes destCoord().x. Inside h, y is itself an out parameter: it may go to another out
  // parameter, but not to an inout or plain one, as both would read it.
  struct {
    const char *text;
    bool accepted;
  } cases[] = {
      {"float g(out float x) { return 1.0; } float a = g(1.0);", false},
      {"float g(out float x) { return 1.0; } float v; float a = g(v);", true},
      {"float g(uniform float x) { return x; } float v; float a = g(v);", false},
      {"float g(uniform float x) { return x; } float a = g(1.0);", true},
      {"float g(varying float x) { return x; } float a = g(destCoord().x);", true},
      {"float g(varying float x) { return x; } float v; float a = g(v);", false},
      {"float g(out float x) { return 1.0; } float h(out float y) { return g(y); }", true},
      {"float g(inout float x) { return 1.0; } float h(out float y) { return g(y); }", false},
      {"float g(float x) { return 1.0; } float h(out float y) { return g(y); }", false},
  };
  for (auto &c : cases) {
    gsl_test_parser t(c.text);
    EXPECT_EQ(t.errors() == 0, c.accepted) << c.text << testing::PrintToString(t.all());
  }
}

}  // namespace
