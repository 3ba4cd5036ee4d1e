/*
 * Checks the text that declarations, statements, expressions and types print as. A source is
 * parsed by gsl_test_parser, one declaration or initialiser is picked out by name, and a print
 * helper turns its tree back into a string. The expected strings are exact, including spaces, tabs
 * and newlines, so a small change in the printer's layout shows up here. The output follows the
 * tree and not the source, so shorthand in the source comes out in expanded form.
 */
#include <gtest/gtest.h>

#include <string>

#include "language_test_util.h"

namespace {

// Floating constants print with the stream's "%g" (which writes whole
// numbers with ".0") and a "." after whole numbers.
TEST(GslPrinter, SmallKernel) {
  // The source uses shorthand on purpose: colour components, a compound assignment, two variables
  // in one declaration, braces on one line and the __color alias.
  gsl_test_parser t(
      "kernel vec4 tint(sampler src, __color c, float w[3]) __attribute__((linear, canonical))\n"
      "{\n"
      "  vec4 p = sample(src, samplerCoord(src));\n"
      "  float k = 0.5, n = 2.0;\n"
      "  if (p.a > 0.0)\n"
      "    p.rgb = p.rgb / p.a;\n"
      "  else\n"
      "    discard;\n"
      "  for (int i = 0; i < 3; ++i) k += w[i];\n"
      "  while (k > 1.0) { k = k - 1.0; }\n"
      "  do k = -k; while (false);\n"
      "  return mix(p, c, k * n) ;\n"
      "}\n");
  ASSERT_EQ(t.errors(), 0u) << testing::PrintToString(t.all());
  gsl_decl_struct *tint = t.decl("tint");
  // The tree holds the expanded forms, so .a prints as .w, .rgb as .xyz, k += w[i] as k = k +
  // w[i], and each variable gets a declaration of its own. The for header shows two semicolons
  // after i = 0.
  EXPECT_EQ(print_decl(t.parser, tint, true),
            "kernel vec4 tint (uniform in sampler src, uniform in vec4 c, uniform in float w[3])"
            " __attribute__ ((linear, canonical))\n"
            "{\n"
            "  vec4 p = sample (src, samplerCoord (src)); \n"
            "  float k = 0.5; float n = 2.0.; \n"
            "  if (p.w > 0.0.)\n"
            "    p.xyz = p.xyz / p.w;\n"
            "  else\n"
            "    discard;\n"
            "  for (int i = 0; ; i < 3; ++i)\n"
            "    k = k + w[i];\n"
            "  while (k > 1.0.)\n"
            "    {\n"
            "      k = k - 1.0.;\n"
            "    }\n"
            "  do\n"
            "    k = -k;\n"
            "  while (false);\n"
            "  return mix (p, c, k * n);\n"
            "}\n");
  // Passing false leaves out the parameter names and the body but keeps the attributes; the array
  // size then follows the type directly.
  EXPECT_EQ(print_decl(t.parser, tint, false),
            "kernel vec4 tint (uniform in sampler, uniform in vec4, uniform in float[3]) __attribute__ ((linear, canonical))");
}

TEST(GslPrinter, NoParenthesesAreAdded) {
  gsl_test_parser t("float a, b, c; float x = a + b * c; float y = (a + b) * c; float z = a > b ? -a : b++;");
  ASSERT_EQ(t.errors(), 0u);
  // x and y have different trees but print alike, so the printed text does not show how operands
  // are grouped.
  EXPECT_EQ(print_expr(t.parser, t.init("x")), "a + b * c");
  EXPECT_EQ(print_expr(t.parser, t.init("y")), "a + b * c");
  EXPECT_EQ(print_expr(t.parser, t.init("z")), "a > b ? -a : b++");
}

TEST(GslPrinter, OperatorTexts) {
  gsl_test_parser t("int i; int a = (i % 2, i << 1); bool b = !(i != 2) ^^ true; int c = ~i--;");
  // The comma operator is followed by two spaces, unlike the comma between call arguments, which
  // has one.
  EXPECT_EQ(print_expr(t.parser, t.init("a")), "i % 2,  i << 1");
  EXPECT_EQ(print_expr(t.parser, t.init("b")), "!i != 2 ^^ true");
  EXPECT_EQ(print_expr(t.parser, t.init("c")), "~i--");
}

TEST(GslPrinter, ConstructorsCarryTheirValueBits) {
  gsl_test_parser t("float v; vec2 a = vec2(1.0, v); vec2 b = vec2(1.0, 2.5);");
  // The variable v keeps the first constructor from being constant, so no qualifiers are printed.
  // In the second both arguments are constants, and the value itself carries uniform and const.
  EXPECT_EQ(print_expr(t.parser, t.init("a")), "vec2 (1.0., v)");
  EXPECT_EQ(print_expr(t.parser, t.init("b")), "uniform const vec2 (1.0., 2.5)");
}

TEST(GslPrinter, Types) {
  gsl_test_parser t(
      "struct S { float x; vec2 y[2]; } s;\n"
      "__color col;\n"
      "void f(inout float w[3], out vec2 o) {}\n");
  ASSERT_EQ(t.errors(), 0u) << testing::PrintToString(t.all());
  // A struct prints its fields at its own declaration only.
  gsl_decl_struct *type = gsl_type_decl(t.parser, t.decl("s")->type);
  EXPECT_EQ(print_decl(t.parser, type, true), "struct {\n  float x;\n  vec2 y[2];\n} S");
  EXPECT_EQ(print_decl(t.parser, t.decl("s"), true), "S s");
  EXPECT_EQ(print_type(t.parser, t.decl("s")->type), "S");
  // `__color` prints as vec4.
  EXPECT_EQ(print_decl(t.parser, t.decl("col"), true), "vec4 col");
  gsl_decl_struct *f = t.decl("f");
  auto *w = static_cast<gsl_decl_struct *>(f->params->data);
  EXPECT_EQ(print_decl(t.parser, w, true), "inout float w[3]");
  EXPECT_EQ(print_decl(t.parser, w, false), "inout float[3]");
  // A function with an empty body prints a lone semicolon in place of braces.
  EXPECT_EQ(print_decl(t.parser, f, true), "void f (inout float w[3], out vec2 o)\n;\n");
  EXPECT_EQ(print_type(t.parser, GSL_TYPE_SAMPLER3DRECT, "r"), "sampler3DRECT r");
  EXPECT_EQ(print_type(t.parser, GSL_TYPE_ANY), "<any>");
  // An unnamed struct prints its fields wherever it is used.
  gsl_test_parser u("struct { int n; } anon;");
  EXPECT_EQ(print_decl(u.parser, u.decl("anon"), true), "struct {\n  int n;\n} anon");
}

TEST(GslPrinter, StatementsPrintAtTheirLevel) {
  // Covers the odd shapes: a nested block, an empty statement, an if with an empty block and a
  // return without a value.
  gsl_test_parser t("void f() { float a; { a = 1.0; ; } if (true) { } return; }");
  ASSERT_EQ(t.errors(), 0u);
  x_stream stream;
  x_stream_init(&stream);
  // Level 4 at two columns a level is 8 columns, written as one tab, and the statements inside
  // stand at 10, a tab and two spaces. The opening brace gets no indentation. The empty block
  // prints as a semicolon, and the bare return prints a zero value.
  gsl_stmt_print(t.parser, t.body("f"), &stream, 4);
  EXPECT_EQ(take_stream(&stream),
            "{\n"
            "\t  float a; \n"
            "\t  {\n"
            "\t    a = 1.0.;\n"
            "\t    ;\n"
            "\t  }\n"
            "\t  if (true)\n"
            "\t    ;\n"
            "\t  return 0.0.;\n"
            "\t}");
}

TEST(GslPrinter, DeclarationResults) {
  gsl_test_parser t("float f(float x); float g() { return 1.0; }");
  x_stream stream;
  x_stream_init(&stream);
  // The result is 1 for the prototype, whose text stops without a newline, and 0 for the
  // definition, which ends its own line. The built-in sin prints nothing and also gives 0. One
  // stream collects all three, so the texts run together below.
  EXPECT_EQ(gsl_decl_print(t.parser, t.decl("f"), &stream, 0, true), 1);
  EXPECT_EQ(gsl_decl_print(t.parser, t.decl("g"), &stream, 0, true), 0);
  EXPECT_EQ(gsl_decl_print(t.parser, static_cast<gsl_decl_struct *>(gsl_builtin_overloads("sin")->data), &stream, 0, true), 0);
  EXPECT_EQ(take_stream(&stream), "float f (in float x)float g ()\n{\n  return 1.0.;\n}\n");
}

}  // namespace
