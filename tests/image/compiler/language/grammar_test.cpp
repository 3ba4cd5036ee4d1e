/*
 * Checks what the grammar of the kernel language builds and rejects. Each test feeds short source
 * text to a fresh parser, then inspects the resulting declarations, statements and expressions or
 * the collected messages. A recurring point is recovery: some errors give the expression a
 * substitute type and let parsing continue, while others stop it, which the tests detect by
 * looking for a later declaration. The last tests cover scopes, array sizes and the two separate
 * limits on nesting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language_test_util.h"

namespace {

TEST(GslGrammar, DanglingElseBelongsToTheInnerIf) {
  gsl_test_parser t("void f(bool a, bool b) { float x; if (a) if (b) x = 1.0; else x = 2.0; }");
  ASSERT_EQ(t.errors(), 0u) << testing::PrintToString(t.all());
  // Statement 0 is the declaration of x, so the outer if is statement 1.
  gsl_stmt_struct *outer = t.stmt("f", 1);
  ASSERT_NE(outer, nullptr);
  ASSERT_EQ(outer->kind, GSL_STMT_IF);
  // The inner if must take the else; the outer one is left with a null else_stmt.
  EXPECT_EQ(outer->if_.else_stmt, nullptr);
  gsl_stmt_struct *inner = outer->if_.then_stmt;
  ASSERT_EQ(inner->kind, GSL_STMT_IF);
  ASSERT_NE(inner->if_.else_stmt, nullptr);
  EXPECT_EQ(inner->if_.else_stmt->kind, GSL_STMT_EXPR);
}

// There is no node for a compound operator: a += 2.0 becomes ASSIGN(a, ADD(a, 2.0)).
TEST(GslGrammar, CompoundAssignmentIsAnAssignmentOfTheOperation) {
  gsl_test_parser t("void f() { float a; a += 2.0; a <<= 1.0; }");
  gsl_stmt_struct *add = t.stmt("f", 1);
  ASSERT_NE(add, nullptr);
  gsl_expr_struct *e = add->expr;
  ASSERT_EQ(e->kind, GSL_EXPR_BINARY);
  EXPECT_EQ(e->binary.code, GSL_OP_ASSIGN);
  gsl_expr_struct *op = e->binary.right;
  ASSERT_EQ(op->kind, GSL_EXPR_BINARY);
  EXPECT_EQ(op->binary.code, GSL_OP_ADD);
  // Both uses of the target are the same node, not two equal ones. Code that walks or changes
  // these trees will meet it twice, and a change through one parent shows under the other.
  EXPECT_EQ(op->binary.left, e->binary.left);
  EXPECT_EQ(gsl_type_index(e->type), GSL_TYPE_FLOAT);
  // A shift has no type, so its assignment is a mismatch.
  EXPECT_EQ(t.errors_text(), (std::vector<std::string>{"type mismatch in assignment"}));
  // The mismatch is only reported; the statement is still built and can be inspected.
  EXPECT_EQ(t.stmt("f", 2)->expr->binary.right->binary.code, GSL_OP_SHL);
}

TEST(GslGrammar, UndeclaredVariableEndsTheParse) {
  gsl_test_parser t("float a = b; float c = 1.0;");
  EXPECT_EQ(t.errors_text(), (std::vector<std::string>{"unknown variable name: b"}));
  // One message of kind GSL_ERROR was collected but the count is 2, so the counter covers more
  // than that kind.
  EXPECT_EQ(t.errors(), 2u);
  EXPECT_EQ(t.decl("c"), nullptr);
}

TEST(GslGrammar, UndeclaredFunctionAndNoMatchingOverloadEndTheParse) {
  gsl_test_parser t("float a = nothing(1.0); float c;");
  EXPECT_EQ(t.errors_text(), (std::vector<std::string>{"unknown function: nothing"}));
  EXPECT_EQ(t.decl("c"), nullptr);
  gsl_test_parser u("float v; float a = v(1.0);");
  // The name v is known, though as a variable, so the message speaks of parameters that don't
  // match and not of an unknown function.
  EXPECT_EQ(u.errors_text(), (std::vector<std::string>{"function parameters don't match function definitions: v"}));
  EXPECT_EQ(u.errors(), 2u);
}

TEST(GslGrammar, DeclarationLists) {
  gsl_test_parser t("float a, b[4], c[], d = 2.0;");
  ASSERT_EQ(t.errors(), 0u);
  gsl_decl_struct *b = t.decl("b");
  ASSERT_TRUE(gsl_type_is_array(t.parser, b->type));
  EXPECT_EQ(gsl_type_info(t.parser, b->type)->size, 4);
  EXPECT_EQ(gsl_type_info(t.parser, b->type)->element, GSL_TYPE_FLOAT);
  EXPECT_EQ(b->init, nullptr);
  // An array declared with empty brackets records the size -1, where b[4] records 4.
  EXPECT_EQ(gsl_type_info(t.parser, t.decl("c")->type)->size, -1);
  EXPECT_EQ(t.init("d")->fval, 2.0f);
  // One declaration statement holding all four, in order.
  auto *stmt = static_cast<gsl_stmt_struct *>(t.parser->stmts->data);
  ASSERT_EQ(stmt->kind, GSL_STMT_DECL);
  EXPECT_EQ(x_list_length(stmt->decls.list), 4);
  EXPECT_EQ(static_cast<gsl_decl_struct *>(x_list_nth(stmt->decls.list, 3))->name, t.decl("d")->name);
}

TEST(GslGrammar, ComponentSelection) {
  gsl_test_parser t(
      "vec3 v; bvec3 bv; vec4 w;\n"
      "vec2 a = v.xy; bool b = bv.x; vec4 c = v.xxxx; vec2 d = w.ba; float e = v.p;\n");
  ASSERT_EQ(t.errors(), 0u) << testing::PrintToString(t.all());
  EXPECT_EQ(gsl_type_index(t.type_of("a")), GSL_TYPE_VEC2);
  EXPECT_EQ(gsl_type_index(t.type_of("b")), GSL_TYPE_BOOL);
  EXPECT_EQ(gsl_type_index(t.type_of("c")), GSL_TYPE_VEC4);
  gsl_expr_struct *d = t.init("d");
  ASSERT_EQ(d->kind, GSL_EXPR_SWIZZLE);
  // The selector holds component numbers, closed by -1 when fewer than four are used. For "ba", b
  // is 2 and a is 3, giving 2, 3, -1.
  EXPECT_EQ(d->swizzle.sel[0], 2);
  EXPECT_EQ(d->swizzle.sel[1], 3);
  EXPECT_EQ(d->swizzle.sel[2], -1);
  EXPECT_STREQ(d->swizzle.text, "ba");
  // Printing goes by the component numbers and uses the xyzw letters, while swizzle.text keeps the
  // spelling of the source.
  EXPECT_EQ(print_expr(t.parser, d), "w.zw");
  EXPECT_EQ(gsl_type_index(t.type_of("e")), GSL_TYPE_FLOAT);

  // "rgz" mixes two letter sets and "w" lies beyond a vec3. "v.1" has an empty list because no
  // GSL_ERROR is reported for it, yet the error count must still rise.
  struct {
    const char *text;
    std::vector<std::string> errors;
  } bad[] = {
      {"vec3 v; vec2 a = v.rgz; float z;", {"invalid vector swizzle: rgz"}},
      {"vec3 v; float a = v.w; float z;", {"invalid vector swizzle: w"}},
      {"vec3 v; float a = v.1; float z;", {}},
      {"float f; float a = f.x; float z;", {"invalid type for swizzle"}},
  };
  for (auto &c : bad) {
    gsl_test_parser u(c.text);
    EXPECT_EQ(u.errors_text(), c.errors) << c.text;
    EXPECT_GE(u.errors(), 1u) << c.text;
  }
  // A bad swizzle ends the parse; a bad type for a swizzle does not.
  EXPECT_EQ(gsl_test_parser("vec3 v; vec2 a = v.rgz; float z;").decl("z"), nullptr);
  // Unlike a bad selector, the wrong operand type lets parsing go on as far as z.
  EXPECT_NE(gsl_test_parser("float f; float a = f.x; float z;").decl("z"), nullptr);
}

// S(1.0) gives a value for x only and draws no message about y.
TEST(GslGrammar, StructFields) {
  gsl_test_parser t(
      "struct S { float x; vec2 y[2]; };\n"
      "const S s = S(1.0);\n"
      "float a = s.x; vec4 b = s.nope;\n");
  EXPECT_EQ(t.errors_text(), (std::vector<std::string>{"invalid struct field: nope"}));
  // The field takes over the const qualifier of the struct variable it is read from.
  EXPECT_EQ(t.type_of("a"), GSL_TYPE_FLOAT | GSL_QUAL_CONST);
  EXPECT_EQ(t.init("a")->kind, GSL_EXPR_FIELD);
  // An unknown field is typed as vec4 after the message, so the surrounding expression still has a
  // type and the declaration of b is completed.
  EXPECT_EQ(t.type_of("b"), GSL_TYPE_VEC4);
}

TEST(GslGrammar, StructDefinitionWithAVariableIsOneDeclarationStatement) {
  gsl_test_parser t("struct S { float x; } s;");
  ASSERT_EQ(t.errors(), 0u);
  auto *stmt = static_cast<gsl_stmt_struct *>(t.parser->stmts->data);
  ASSERT_EQ(stmt->kind, GSL_STMT_DECL);
  // One statement holds both declarations, the variable first and the struct type after it,
  // although the source names the type first.
  ASSERT_EQ(x_list_length(stmt->decls.list), 2);
  auto *var = static_cast<gsl_decl_struct *>(x_list_nth(stmt->decls.list, 0));
  auto *type = static_cast<gsl_decl_struct *>(x_list_nth(stmt->decls.list, 1));
  EXPECT_EQ(var->kind, GSL_DECL_VARIABLE);
  EXPECT_STREQ(var->name, "s");
  // The flag that marks a struct definition must not stay in the type of a variable declared along
  // with it.
  EXPECT_EQ(var->type & GSL_STRUCT_DEFINITION, 0u);
  EXPECT_EQ(type->kind, GSL_DECL_TYPE);
  EXPECT_EQ(gsl_type_decl(t.parser, var->type), type);
  // Without a variable the type declaration is its own statement.
  gsl_test_parser u("struct T { float x; };");
  auto *alone = static_cast<gsl_stmt_struct *>(u.parser->stmts->data);
  ASSERT_EQ(alone->kind, GSL_STMT_DECL);
  EXPECT_EQ(static_cast<gsl_decl_struct *>(alone->decls.list->data)->kind, GSL_DECL_TYPE);
  // A struct name scans as a type name afterwards.
  gsl_test_parser w("struct T { float x; }; T t; float y = t.x;");
  EXPECT_EQ(w.errors(), 0u);
}

TEST(GslGrammar, OperatorTypes) {
  // The index is the type computed for the initialiser, not the declared type of x. That is why "1
  // | 2" can show VOID under an int, and sin a VEC4 under a float, without a further message. Rows
  // with an error still have a type: the checks report, choose a result such as BOOL for a
  // comparison, and go on. In "1.0 && true" the result is FLOAT, the type of the left operand.
  struct {
    const char *decls;
    uint32_t index;  // type index of the initialiser
    std::vector<std::string> errors;
  } cases[] = {
      {"vec4 x = vec4(1.0) + 1.0;", GSL_TYPE_VEC4, {}},
      {"vec4 x = 2.0 * vec4(1.0);", GSL_TYPE_VEC4, {}},
      {"vec4 x = vec3(1.0) + vec4(1.0);", GSL_TYPE_VEC4, {"undefined vector operation"}},
      {"vec4 x = vec3(1.0) * vec4(1.0);", GSL_TYPE_VEC4, {"undefined vector operation"}},
      {"vec3 x = vec2(1.0) + vec3(1.0);", GSL_TYPE_VEC3, {}},
      {"vec4 x = vec2(1.0) + vec4(1.0);", GSL_TYPE_VEC4, {}},
      {"vec2 x = vec2(1.0) + ivec2(1);", GSL_TYPE_VEC2, {"type mismatch"}},
      {"bool x = true == false;", GSL_TYPE_BOOL, {"invalid type for operator"}},
      {"bool x = 1 == 1;", GSL_TYPE_BOOL, {}},
      {"bool x = vec2(1.0) < vec2(2.0);", GSL_TYPE_BOOL, {"comparison operators require int/float types"}},
      {"bool x = 1 < 1.0;", GSL_TYPE_BOOL, {"type mismatch"}},
      {"bool x = 1.0 && true;", GSL_TYPE_FLOAT, {"equality operators require boolean types"}},
      {"bool x = true ^^ 1;", GSL_TYPE_BOOL, {"type mismatch"}},
      {"int x = 1 | 2;", GSL_TYPE_VOID, {}},
      {"float x = true ? 1.0 : 2;", GSL_TYPE_FLOAT, {"types in ternary operator must match"}},
      {"float x = 1.0 ? 1.0 : 2.0;", GSL_TYPE_FLOAT, {"condition in ternary operator must be `bool'"}},
      {"float x = (1, 2.0);", GSL_TYPE_FLOAT, {}},
      {"vec4 v; float x = v[1];", GSL_TYPE_FLOAT, {}},
      {"mat3 m; float x = m[1];", GSL_TYPE_FLOAT, {}},
      {"ivec3 v; int x = v[0];", GSL_TYPE_INT, {}},
      {"vec4 v; float x = v[1.0];", GSL_TYPE_FLOAT, {"array indices must be integers"}},
      {"float f; float x = f[0];", GSL_TYPE_FLOAT, {"indexing non-array type"}},
      // The name alone finds the last overload, sin of a vec4.
      {"float x = sin;", GSL_TYPE_VEC4, {"identifier is not a variable: sin"}},
  };
  for (auto &c : cases) {
    gsl_test_parser t(c.decls);
    EXPECT_EQ(t.errors_text(), c.errors) << c.decls;
    // Only the type index is compared, since literals also put qualifier bits into the type.
    EXPECT_EQ(gsl_type_index(t.type_of("x")), c.index) << c.decls;
  }
}

TEST(GslGrammar, ValueBitsOfExpressions) {
  gsl_test_parser t(
      "const float k[2] = float[2](1.0, 2.0);\n");
  EXPECT_EQ(t.errors(), 2u);  // an array type is not a constructor: syntax error
  gsl_test_parser u(
      "vec4 a = vec4(1.0, 2.0, 3.0, 4.0); bool b = 1.0 < 2.0;"
      "vec2 c = destCoord(); vec2 d = c + vec2(1.0);\n"
      "const float e[2]; float f = e[0];\n");
  ASSERT_EQ(u.errors(), 0u) << testing::PrintToString(u.all());
  // A value made from literals counts as both const and uniform. This is what lets a literal be
  // assigned to a uniform variable or passed to a uniform parameter.
  EXPECT_EQ(u.type_of("a"), GSL_TYPE_VEC4 | GSL_QUAL_CONST | GSL_QUAL_UNIFORM);
  EXPECT_EQ(u.type_of("b"), GSL_TYPE_BOOL | GSL_QUAL_CONST | GSL_QUAL_UNIFORM);
  EXPECT_EQ(u.type_of("c"), GSL_TYPE_VEC2 | GSL_QUAL_VARYING);
  // const when either operand is.
  EXPECT_EQ(u.type_of("d"), GSL_TYPE_VEC2 | GSL_QUAL_CONST);
  // The element of a const array is const.
  EXPECT_EQ(u.type_of("f"), GSL_TYPE_FLOAT | GSL_QUAL_CONST);
}

TEST(GslGrammar, AssignmentChecks) {
  // The value's qualifier bits decide whether an assignment is allowed. A uniform target takes 1.0
  // but not the plain variable a; a varying target takes destCoord().x, since selecting a
  // component keeps the varying bit. Constness also reaches through indexing, so c[0] of a const
  // array cannot be assigned.
  struct {
    const char *text;
    const char *error;  // none: accepted
  } cases[] = {
      {"void f() { float a; a = 1; }", "type mismatch in assignment"},
      {"void f(out float o) { float a; a = o; }", "reading from `out' parameter"},
      {"void f(inout float o) { float a; a = o; }", nullptr},
      {"attribute float at; void f() { at = 1.0; }", "assigning to `attr' variable"},
      {"uniform float u; void f() { float a; u = a; }", "assigning to `uniform' variable from non-`uniform' lvalue"},
      {"uniform float u; void f() { u = 1.0; }", nullptr},
      {"varying float v; void f() { float a; v = a; }", "assigning to `varying' variable from non-`varying' lvalue"},
      {"varying float v; void f() { v = destCoord().x; }", nullptr},
      {"const float c = 1.0; void f() { c = 2.0; }", "assigning to `const' variable"},
      {"const float c[2]; void f() { c[0] = 2.0; }", "assigning to `const' variable"},
      {"void f() { __color c = vec4(1.0); c = vec4(0.0); }", nullptr},
  };
  for (auto &c : cases) {
    gsl_test_parser t(c.text);
    // The list must match exactly, so a rejected assignment may not cause further errors.
    EXPECT_EQ(t.errors_text(), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{}) << c.text;
  }
}

TEST(GslGrammar, StatementChecks) {
  // Conditions must have type bool, with no conversion from numbers. A declaration as the
  // condition is refused even when it declares a bool. A bare return is accepted in a function
  // returning vec4, but a written value must match the return type.
  struct {
    const char *body;
    const char *error;
  } cases[] = {
      {"if (1.0) {}", "condition expression of `if' should be `bool'"},
      {"while (1) {}", "condition expression of `while' should be `bool'"},
      {"while (bool b = true) {}", "condition expression of `while' should be `bool'"},
      {"do {} while (1.0);", "condition expression of `do while' should be `bool'"},
      {"for (;1;) {}", "condition expression of `for' should be `bool'"},
      {"for (int i = 0; i < 4; ++i) { if (i == 2) break; else continue; }", nullptr},
      {"for (;;) discard;", nullptr},
      {"return;", nullptr},
      {"return vec4(1.0);", nullptr},
      {"return 1.0;", "returned value doesn't match function header"},
  };
  for (auto &c : cases) {
    gsl_test_parser t(std::string("vec4 f() {") + c.body + "}");
    EXPECT_EQ(t.errors_text(), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{}) << c.body;
    // These are checks of meaning only: the text itself must parse, so a syntax error would point
    // to a broken test body or grammar.
    EXPECT_EQ(t.texts(GSL_SYNTAX_ERROR), std::vector<std::string>{}) << c.body;
  }
  gsl_test_parser v("void g() { return 1.0; }");
  EXPECT_EQ(v.errors_text(), (std::vector<std::string>{"returned value doesn't match function header"}));
}

TEST(GslGrammar, ForWithoutConditionAndReturnWithoutValue) {
  gsl_test_parser t("vec4 f() { for (int i = 0; ; i++) return; }");
  ASSERT_EQ(t.errors(), 0u);
  gsl_stmt_struct *loop = t.stmt("f", 0);
  ASSERT_EQ(loop->kind, GSL_STMT_FOR);
  // A missing condition is stored as null, so code that walks a loop has to test for it.
  EXPECT_EQ(loop->for_.cond, nullptr);
  ASSERT_NE(loop->for_.step, nullptr);
  EXPECT_EQ(loop->for_.init->kind, GSL_STMT_DECL);
  gsl_stmt_struct *ret = loop->for_.body;
  ASSERT_EQ(ret->kind, GSL_STMT_RETURN);
  // A return without a value still has an expression, the float literal 0.0, even in a function
  // returning vec4. It cannot be recognised by a null pointer.
  ASSERT_NE(ret->expr, nullptr);
  EXPECT_EQ(ret->expr->kind, GSL_EXPR_FLOAT);
  EXPECT_EQ(ret->expr->fval, 0.0f);
}

// f(void) is treated as a call with an empty argument list. It fits a function without parameters
// and fails to match f(float).
TEST(GslGrammar, VoidBetweenParenthesesCallsOnlyFunctionsWithoutParameters) {
  gsl_test_parser t("float f() { return 1.0; } float a = f(void);");
  EXPECT_EQ(t.errors(), 0u);
  gsl_test_parser u("float f(float x) { return x; } float a = f(void);");
  EXPECT_EQ(u.errors_text(), (std::vector<std::string>{"function parameters don't match function definitions: f"}));
}

TEST(GslGrammar, ScopesCloseWithTheirConstructs) {
  // Each text uses a name just after its scope should have closed: a block, the head of a for
  // loop, then a parameter list.
  gsl_test_parser t("void f() { { float inner; } float x = inner; }");
  EXPECT_EQ(t.errors_text(), (std::vector<std::string>{"unknown variable name: inner"}));
  gsl_test_parser u("void f() { for (int i = 0; i < 2; i++) {} int j = i; }");
  EXPECT_EQ(u.errors_text(), (std::vector<std::string>{"unknown variable name: i"}));
  gsl_test_parser v("void f(float p) {} float q = p;");
  EXPECT_EQ(v.errors_text(), (std::vector<std::string>{"unknown variable name: p"}));
  // The function is entered only after its body.
  gsl_test_parser w("float g() { return g(); }");
  // As the name is entered after the body has been read, a direct recursive call finds nothing.
  EXPECT_EQ(w.errors_text(), (std::vector<std::string>{"unknown function: g"}));
  EXPECT_EQ(x_list_length(w.parser->scopes), 2);  // the parameter scope stays open after the failure
}

TEST(GslGrammar, ArraySizesMustBeConstantIntegers) {
  gsl_test_parser t("int n; float a[n]; float b[2.0]; float c[3];");
  // Both faults are reported as syntax errors, yet parsing continues: n is not constant and 2.0 is
  // not an integer.
  EXPECT_EQ(t.texts(GSL_SYNTAX_ERROR),
            (std::vector<std::string>{"array sizes must be constant integers", "array sizes must be constant integers"}));
  // The variable is declared all the same, with an undefined type, so look-ups find it and callers
  // must be ready for that type.
  EXPECT_EQ(t.decl("a")->type, GSL_TYPE_UNDEFINED);
  EXPECT_EQ(t.decl("b")->type, GSL_TYPE_UNDEFINED);
  EXPECT_TRUE(gsl_type_is_array(t.parser, t.decl("c")->type));
  EXPECT_EQ(t.errors(), 2u);
}

TEST(GslGrammar, TheStackOverflowsAtTenThousandEntries) {
  // Open parentheses wait on the parser stack until they are closed, so 11000 of them pass the
  // limit of ten thousand before the first can be reduced.
  std::string deep = "float x = " + std::string(11000, '(') + "1.0" + std::string(11000, ')') + ";";
  gsl_test_parser t(deep);
  EXPECT_EQ(t.texts(GSL_SYNTAX_ERROR), (std::vector<std::string>{"memory exhausted"}));
  EXPECT_EQ(t.errors(), 2u);
  // Well within the stack: 500 levels.
  std::string fine = "float x = " + std::string(500, '(') + "1.0" + std::string(500, ')') + ";";
  gsl_test_parser u(fine);
  EXPECT_EQ(u.errors(), 0u);
}

// This limit concerns the depth of the finished trees and is separate from the parser stack. It
// keeps recursive walks over a tree from going arbitrarily deep.
TEST(GslGrammar, TreesNestNoDeeperThanTheLimit) {
  std::string sum = "float a; float x = a";
  // Addition groups to the left, so each "+ a" puts the whole sum so far one level deeper: 5000
  // terms give a tree about 5000 levels deep from flat-looking text.
  for (int i = 0; i < 5000; ++i) sum += " + a";
  sum += "; float y;";
  gsl_test_parser t(sum);
  EXPECT_EQ(t.errors_text(), (std::vector<std::string>{"expression or statement nested too deeply"}));
  EXPECT_GE(t.errors(), 1u);
  EXPECT_EQ(t.decl("y"), nullptr);
  gsl_expr_struct *x = t.init("x");
  EXPECT_EQ(x, nullptr);  // the declaration was not reached

  // Statements count as well as expressions; 1200 nested blocks already exceed the limit.
  std::string blocks = "void f() " + std::string(1200, '{') + std::string(1200, '}');
  gsl_test_parser u(blocks);
  EXPECT_EQ(u.errors_text(), (std::vector<std::string>{"expression or statement nested too deeply"}));

  // The 3000 plus signs scan as 1500 postfix increments, each wrapped around the one before.
  std::string postfix = "float a; float x = a" + std::string(3000, '+') + ";";
  gsl_test_parser w(postfix);
  EXPECT_GE(w.errors(), 1u);
}

}  // namespace
