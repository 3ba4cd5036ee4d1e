/*
 * Checks how names are entered and found in nested scopes, how the declarations of one function
 * are linked together, and how types are shared, compared and combined. Most tests parse a short
 * text and then look at the declarations it left in the global scope; some push scopes and insert
 * declarations by hand to reach cases directly. Function declarations of one name live side by
 * side, linked by their definition pointers, and looking up several at once gives the inner scope
 * first. Types are words made of a table index and qualifier bits, so tests that care about the
 * type alone strip the qualifiers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language_test_util.h"

namespace {

// The declarations of a name in the global scope, in the order of entry.
std::vector<gsl_decl_struct *> user_decls(gsl_test_parser &t, const char *name) {
  std::vector<gsl_decl_struct *> out;
  for (x_list *l = gsl_decl_lookup_multi(t.parser, gsl_parser_intern(t.parser, name)); l; l = l->next) {
    auto *d = static_cast<gsl_decl_struct *>(l->data);
    // The look-up also returns built-in functions of the name; dropping them leaves what the text
    // or the test declared.
    if (d->kind != GSL_DECL_BUILTIN) out.push_back(d);
  }
  return out;
}

TEST(GslScopes, PrototypeThenDefinition) {
  gsl_test_parser t("float f(float x); float f(float y) { return y; }");
  auto decls = user_decls(t, "f");
  ASSERT_EQ(decls.size(), 2u);
  EXPECT_EQ(decls[0]->body, nullptr);
  // A prototype points to the declaration that has the body, while the definition's own pointer
  // stays null. Following the pointer once therefore leads to the body.
  EXPECT_EQ(decls[0]->definition, decls[1]);
  EXPECT_NE(decls[1]->body, nullptr);
  EXPECT_EQ(decls[1]->definition, nullptr);
  EXPECT_TRUE(t.texts(GSL_WARNING).empty());
}

TEST(GslScopes, DefinitionThenPrototype) {
  gsl_test_parser t("float f(float y) { return y; } float f(float x);");
  auto decls = user_decls(t, "f");
  ASSERT_EQ(decls.size(), 2u);
  EXPECT_NE(decls[0]->body, nullptr);
  // The link does not depend on the order: a prototype that comes after the definition is pointed
  // back at it.
  EXPECT_EQ(decls[1]->definition, decls[0]);
}

TEST(GslScopes, TwoDefinitionsLeadToTheLater) {
  gsl_test_parser t("float f(float x); float f(float y) { return y; } float f(float z) { return 2.0 * z; }");
  EXPECT_EQ(t.texts(GSL_WARNING), (std::vector<std::string>{"function `f' has multiple definitions"}));
  auto decls = user_decls(t, "f");
  ASSERT_EQ(decls.size(), 3u);
  // The later definition takes over: the prototype and the first definition now both lead to the
  // third entry, and the first definition loses its body, so one body is left. This is a warning
  // and not an error.
  EXPECT_EQ(decls[0]->definition, decls[2]);
  EXPECT_EQ(decls[1]->definition, decls[2]);
  EXPECT_EQ(decls[1]->body, nullptr);
  EXPECT_NE(decls[2]->body, nullptr);
  EXPECT_EQ(t.errors(), 0u);
}

TEST(GslScopes, OverloadsWithOtherParametersStayApart) {
  gsl_test_parser t("float f(float x) { return x; } float f(vec2 v) { return v.x; } float a = f(vec2(1.0));");
  auto decls = user_decls(t, "f");
  ASSERT_EQ(decls.size(), 2u);
  EXPECT_EQ(decls[0]->definition, nullptr);
  // The call picks the overload by the type of its argument, here the second declaration with its
  // vec2 parameter. Different parameters also keep the two from being linked as prototype and
  // definition.
  EXPECT_EQ(t.init("a")->call.decl, decls[1]);
}

TEST(GslScopes, FunctionAndVariableOfOneName) {
  gsl_test_parser t("float f; float f(float x) { return x; }");
  // The warning comes when a function is declared after a variable of the same name. The opposite
  // order, tried below, gives none.
  EXPECT_EQ(t.texts(GSL_WARNING), (std::vector<std::string>{"identifier `f' has both function and variable meanings"}));
  EXPECT_EQ(t.errors(), 0u);
  gsl_test_parser u("float f(float x) { return x; } float f;");
  EXPECT_TRUE(u.texts(GSL_WARNING).empty());
  // The most recent declaration is the variable.
  EXPECT_EQ(u.decl("f")->kind, uint32_t(GSL_DECL_VARIABLE));
}

TEST(GslScopes, LookupMultiOrder) {
  gsl_test_parser t("float f(float a) { return a; } float f(vec2 a) { return a.x; }");
  // A scope pushed by hand stands in for a nested block, so that f is declared in two scopes at
  // once. It is popped again at the end of the test.
  gsl_scope_push(t.parser);
  gsl_decl_struct *inner = gsl_decl_new_function(t.parser, GSL_TYPE_FLOAT, gsl_parser_intern(t.parser, "f"), nullptr, nullptr);
  gsl_decl_insert(t.parser, inner);
  auto decls = user_decls(t, "f");
  ASSERT_EQ(decls.size(), 3u);
  // The inner declaration comes first, then the outer ones in the order they were entered: f with
  // float, then f with vec2. The parameter's type also carries qualifiers, so only its index is
  // compared.
  EXPECT_EQ(decls[0], inner);
  EXPECT_EQ(decls[1]->params ? gsl_type_index(static_cast<gsl_decl_struct *>(decls[1]->params->data)->type) : 0u,
            GSL_TYPE_FLOAT);
  // Built-in overloads follow in table order.
  x_list *all = gsl_decl_lookup_multi(t.parser, gsl_parser_intern(t.parser, "sin"));
  ASSERT_EQ(x_list_length(all), 4);
  EXPECT_EQ(static_cast<gsl_decl_struct *>(all->data)->builtin, &builtins[8]);
  // The look-up builds its list from the parser's pool, so it goes back to that same pool.
  x_list_free_(all, t.parser->list_pool);
  gsl_scope_pop(t.parser);
}

TEST(GslScopes, InsertWithoutNameOrScopeDoesNothing) {
  gsl_test_parser t;
  gsl_decl_struct *unnamed = gsl_decl_new_variable(t.parser, GSL_TYPE_FLOAT, nullptr, nullptr);
  // Without a name there is nothing to look it up by; the test requires merely that the call
  // returns normally.
  gsl_decl_insert(t.parser, unnamed);
  while (t.parser->scopes) gsl_scope_pop(t.parser);
  // No scope is left at this point, so the insert has nowhere to put the variable and the look-up
  // finds nothing.
  gsl_decl_struct *named = gsl_decl_new_variable(t.parser, GSL_TYPE_FLOAT, gsl_parser_intern(t.parser, "x"), nullptr);
  gsl_decl_insert(t.parser, named);
  EXPECT_EQ(gsl_decl_lookup(t.parser, "x"), nullptr);
}

TEST(GslTypes, ArrayTypesAreShared) {
  gsl_test_parser t("float a[4]; float b[4]; int c[4]; float d[]; float e[]; const float f[4];");
  ASSERT_EQ(t.errors(), 0u);
  // Arrays with equal element and size get the same type word, and so do two arrays without a
  // size. A different element type, or a size on one side only, keeps them apart.
  EXPECT_EQ(t.decl("a")->type, t.decl("b")->type);
  EXPECT_NE(t.decl("a")->type, t.decl("c")->type);
  EXPECT_EQ(t.decl("d")->type, t.decl("e")->type);
  EXPECT_NE(t.decl("a")->type, t.decl("d")->type);
  // The element word carries the declaration's qualifiers.
  EXPECT_NE(t.decl("a")->type, t.decl("f")->type);
  EXPECT_EQ(gsl_type_info(t.parser, t.decl("f")->type)->element, GSL_TYPE_FLOAT | GSL_QUAL_CONST);
}

TEST(GslTypes, StructTypesAreNeverShared) {
  gsl_test_parser t("struct A { float x; } a; struct B { float x; } b;");
  // Both structs have the same single field and are still different types, so struct types match
  // by identity and not by content.
  EXPECT_NE(gsl_type_index(t.decl("a")->type), gsl_type_index(t.decl("b")->type));
  EXPECT_TRUE(gsl_type_is_struct(t.parser, t.decl("a")->type));
  EXPECT_EQ(gsl_type_lookup(t.parser, gsl_parser_intern(t.parser, "A")), gsl_type_index(t.decl("a")->type));
  // 0 is the answer for a name that is not a type, whether it belongs to a variable or to a
  // built-in function.
  EXPECT_EQ(gsl_type_lookup(t.parser, gsl_parser_intern(t.parser, "a")), 0u);
  EXPECT_EQ(gsl_type_lookup(t.parser, gsl_parser_intern(t.parser, "sin")), 0u);
}

TEST(GslTypes, CheckAndUnion) {
  gsl_test_parser t;
  gsl_parser_struct *p = t.parser;
  // The first type is the one at hand and the second the one wanted. The test is not symmetric: a
  // specific sampler fits the general one but not the other way round, and int is not converted to
  // float.
  EXPECT_TRUE(gsl_type_check(p, GSL_TYPE_FLOAT | GSL_QUAL_CONST, GSL_TYPE_FLOAT));
  EXPECT_TRUE(gsl_type_check(p, GSL_TYPE_MAT3, GSL_TYPE_ANY));
  EXPECT_TRUE(gsl_type_check(p, GSL_TYPE_SAMPLER2DRECT, GSL_TYPE_SAMPLER));
  EXPECT_TRUE(gsl_type_check(p, GSL_TYPE_SAMPLERCUBE, GSL_TYPE_SAMPLER));
  EXPECT_FALSE(gsl_type_check(p, GSL_TYPE_SAMPLER, GSL_TYPE_SAMPLER2D));
  EXPECT_FALSE(gsl_type_check(p, GSL_TYPE_INT, GSL_TYPE_FLOAT));
  EXPECT_TRUE(gsl_type_check(p, GSL_TYPE_COLOR, GSL_TYPE_VEC4));
  // An out-only value fits nowhere.
  EXPECT_FALSE(gsl_type_check(p, GSL_TYPE_FLOAT | GSL_QUAL_OUT, GSL_TYPE_FLOAT));
  EXPECT_TRUE(gsl_type_check(p, GSL_TYPE_FLOAT | GSL_QUAL_OUT | GSL_QUAL_IN, GSL_TYPE_FLOAT));

  uint32_t a = GSL_TYPE_VEC2 | GSL_QUAL_UNIFORM | GSL_QUAL_CONST | GSL_QUAL_IN;
  uint32_t b = GSL_TYPE_FLOAT | GSL_QUAL_UNIFORM | GSL_QUAL_VARYING;
  // The union takes the type index of vec2 over float. uniform is set on both sides and stays,
  // const is kept from one side, while in and varying are dropped.
  EXPECT_EQ(gsl_type_union(p, a, b), GSL_TYPE_VEC2 | GSL_QUAL_UNIFORM | GSL_QUAL_CONST);
  // The alias is resolved to vec4 first, and the kernel qualifier is dropped too.
  EXPECT_EQ(gsl_type_union(p, GSL_TYPE_COLOR | GSL_QUAL_KERNEL, GSL_TYPE_VEC4), GSL_TYPE_VEC4);
}

TEST(GslTypes, TheTableGrows) {
  gsl_test_parser t;
  // The table starts with 32 types, and 100 more make 132. That passes 64 and then 128, so the
  // room ends at 256. The last check shows that an entry from before the growth still resolves.
  for (int i = 0; i < 100; ++i) ASSERT_NE(gsl_type_new_struct(t.parser, nullptr), 0u);
  EXPECT_EQ(t.parser->types.count, 132);
  EXPECT_EQ(t.parser->types.room, 256u);
  EXPECT_EQ(gsl_type_simplify(t.parser, GSL_TYPE_COLOR), GSL_TYPE_VEC4);
}

}  // namespace

// A look-up right after a change to the scopes sees the change, though the
// parser keeps the last answer for the look-up that usually follows.
TEST(GslScopes, LookupFollowsInsertsAndScopes) {
  gsl_test_parser t("float x;");
  const char *x = gsl_parser_intern(t.parser, "x");
  const char *y = gsl_parser_intern(t.parser, "y");
  // This look-up leaves outer as the remembered answer, and the one for y below leaves a miss.
  // Both kinds of answer must give way once a scope changes.
  gsl_decl_struct *outer = gsl_decl_lookup(t.parser, x);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(gsl_decl_lookup(t.parser, y), nullptr);
  gsl_scope_push(t.parser);
  EXPECT_EQ(gsl_decl_lookup(t.parser, x), outer);
  gsl_decl_struct *inner = gsl_decl_new_variable(t.parser, GSL_TYPE_VEC2, x, nullptr);
  gsl_decl_insert(t.parser, inner);
  EXPECT_EQ(gsl_decl_lookup(t.parser, x), inner);
  gsl_decl_struct *fresh = gsl_decl_new_variable(t.parser, GSL_TYPE_INT, y, nullptr);
  // Creating a declaration does not enter it: y stays unknown until the insert on the next line.
  EXPECT_EQ(gsl_decl_lookup(t.parser, y), nullptr);
  gsl_decl_insert(t.parser, fresh);
  EXPECT_EQ(gsl_decl_lookup(t.parser, y), fresh);
  // Popping the scope removes the inner x and y together, so y is unknown again and x leads back
  // to the outer declaration, although the inner ones were the last answers given.
  gsl_scope_pop(t.parser);
  EXPECT_EQ(gsl_decl_lookup(t.parser, y), nullptr);
  EXPECT_EQ(gsl_decl_lookup(t.parser, x), outer);
}
