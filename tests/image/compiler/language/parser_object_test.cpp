/*
 * Exercises the parser object as a whole: creation and release, interning, error counting and
 * delivery, the kernel list, several texts read by one parser, and the arena memory behind it.
 * Many tests build a gsl_test_parser, which can parse a text on construction, and then read back
 * its collected messages and error count. Tests that need a parser without a message handler, or a
 * chosen moment of release, call gsl_parser_new and gsl_parser_free themselves. A parser gathers
 * state from one text to the next, so the order of reads and enumerations inside a test matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "language_test_util.h"

namespace {

TEST(GslParserObject, NewParserHasTheGlobalScopeAndColor) {
  gsl_parser_struct *p = gsl_parser_new();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->line, 1);
  EXPECT_EQ(p->errors, 0u);
  EXPECT_EQ(x_list_length(p->scopes), 1);
  // The type table starts with 32 entries and room for 64, figures that the growth test in the
  // scopes tests builds on.
  EXPECT_EQ(p->types.count, 32);
  EXPECT_EQ(p->types.room, 64u);
  EXPECT_EQ(gsl_type_lookup(p, gsl_parser_intern(p, "__color")), GSL_TYPE_COLOR);
  // Simplifying replaces the __color alias by vec4 and carries the qualifiers over. The limit
  // passed on the next line stops this before the alias is replaced, so the same type comes back
  // unchanged.
  EXPECT_EQ(gsl_type_simplify(p, GSL_TYPE_COLOR | GSL_QUAL_CONST), GSL_TYPE_VEC4 | GSL_QUAL_CONST);
  EXPECT_EQ(gsl_type_simplify_until(p, GSL_TYPE_COLOR, 31), GSL_TYPE_COLOR);
  gsl_parser_free(p);
}

TEST(GslParserObject, InternGivesOneCopy) {
  gsl_test_parser t;
  const char *a = gsl_parser_intern(t.parser, "name");
  // The std::string holds the same characters at another address, so equal pointers below show
  // that interning compares the contents. Names may therefore be compared by pointer once they are
  // interned.
  std::string other = "name";
  EXPECT_EQ(gsl_parser_intern(t.parser, other.c_str()), a);
  EXPECT_NE(gsl_parser_intern(t.parser, "names"), a);
}

// The error count and the number of messages are separate figures: one syntax error delivers a
// single message but adds 2 to the count.
TEST(GslParserObject, OneSyntaxErrorCountsTwice) {
  gsl_test_parser t("float x = ;");
  EXPECT_EQ(t.errors(), 2u);
  ASSERT_EQ(t.messages.size(), 1u);
  EXPECT_EQ(t.messages[0].kind, GSL_SYNTAX_ERROR);
  // A message keeps both the format string it was raised with and the text after formatting.
  EXPECT_EQ(t.messages[0].format, "%s");
  EXPECT_EQ(t.messages[0].text, "syntax error");
  EXPECT_EQ(t.messages[0].line, 1);
  // Passing true returns the count and then resets it, so this gives 2 and the next call gives 0.
  // Passing false leaves the count alone.
  EXPECT_EQ(gsl_parser_errors(t.parser, true), 2u);
  EXPECT_EQ(t.errors(), 0u);
}

TEST(GslParserObject, ReservedWordsEllipsisAndQuotedTextAreSyntaxErrors) {
  // The scanner does make tokens of these words, dots and quotes; it is the grammar that has no
  // use for them. In the last text a complete declaration comes first, so the error is raised
  // after a valid statement.
  for (const char *text : {"float goto;", "float f(...);", "float x = \"text\";", "vec4 v = vec4(1.0); ..."}) {
    gsl_test_parser t(text);
    EXPECT_EQ(t.errors(), 2u) << text;
    ASSERT_FALSE(t.messages.empty());
    EXPECT_EQ(t.messages.back().text, "syntax error") << text;
  }
}

TEST(GslParserObject, WithoutAHandlerDiagnosticsGoToTheErrorStream) {
  std::string text;
  for (int i = 1; i < 12; ++i) text += "\n";
  text += "float x = y;\n";
  gsl_parser_struct *p = gsl_parser_new();
  testing::internal::CaptureStderr();
  gsl_parser_read_buffer(p, text.data(), text.size());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "12: error: unknown variable name: y\n");
  // One line was printed, yet the count is 2, as for a syntax error.
  EXPECT_EQ(gsl_parser_errors(p, false), 2u);

  // After a line marker naming a file the file and line come first.
  std::string marked = "# 7 \"a.k\"\n\nfloat z = w;\n";
  testing::internal::CaptureStderr();
  gsl_parser_read_buffer(p, marked.data(), marked.size());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "a.k:9: error: unknown variable name: w\n");

  // Without a place (after parsing, without a node): no file and no line.
  testing::internal::CaptureStderr();
  gsl_warning(p, nullptr, "late %d", 3);
  gsl_internal_error(p, nullptr, "%s", "broken");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: late 3\ninternal compiler error: broken\n");
  gsl_parser_free(p);
}

TEST(GslParserObject, DiagnosticPlaces) {
  gsl_test_parser t;
  gsl_error(t.parser, nullptr, "%s", "after");
  ASSERT_EQ(t.messages.size(), 1u);
  EXPECT_EQ(t.messages[0].file, "");
  EXPECT_EQ(t.messages[0].line, 0);
  EXPECT_EQ(t.errors(), 1u);

  // With a node, the place comes from the node's own file and line, even outside a parse. The
  // other fields stay zero because they play no part here.
  gsl_expr_struct node{};
  node.file = "n.k";
  node.line = 5;
  _gsl_error(t.parser, &node, GSL_WARNING, "%s %d", "at", 5);
  EXPECT_EQ(t.messages[1].file, "n.k");
  EXPECT_EQ(t.messages[1].line, 5);
  EXPECT_EQ(t.messages[1].text, "at 5");
  // Still the 1 from the gsl_error call above: the warning was delivered but not counted.
  EXPECT_EQ(t.errors(), 1u);
}

TEST(GslParserObject, WarningsDoNotCount) {
  gsl_test_parser t("#pragma copyright nonsense\nfloat x = 1.0;\n");
  EXPECT_EQ(t.texts(GSL_WARNING), (std::vector<std::string>{"malformed `#pragma copyright'"}));
  EXPECT_EQ(t.errors(), 0u);
}

TEST(GslParserObject, ContextLinesNameTheFunction) {
  gsl_test_parser t(
      "bool b = 1.0 < true;\n"
      "kernel vec4 f(sampler s, vec2 p) {\n"
      "  bool x = 1.0 < true;\n"
      "  bool y = 1.0 < true;\n"
      "  return sample(s, p);\n"
      "}\n"
      "float g(float w[3]) {\n"
      "  bool z = 1 < 1.0;\n"
      "  return w[0];\n"
      "}\n");
  EXPECT_EQ(t.all(), (std::vector<std::string>{
                         "2 1: type mismatch",
                         "4 3: kernel vec4 f (uniform in sampler, uniform in vec2)",
                         "2 3: type mismatch",
                         "2 4: type mismatch",
                         "4 8: float g (in float[3])",
                         "2 8: type mismatch",
                     }));
  // Four type mismatches count 1 each; the two context lines add nothing.
  EXPECT_EQ(t.errors(), 4u);
}

TEST(GslParserObject, KernelsInSourceOrder) {
  gsl_test_parser t(
      "kernel vec4 a(sampler s);\n"
      "float helper(float x) { return x; }\n"
      "kernel vec4 b() { return vec4(0.0); }\n"
      "kernel vec4 a(sampler s) { return sample(s, destCoord()); }\n");
  ASSERT_EQ(t.errors(), 0u) << testing::PrintToString(t.all());
  std::vector<std::pair<std::string, bool>> seen;
  auto record = [](gsl_parser_struct *, gsl_decl_struct *k, void *info) {
    // The presence of a body tells the prototype of a from its later definition, as both carry the
    // same name. The lambda captures nothing, so the result vector has to travel through the info
    // pointer.
    static_cast<std::vector<std::pair<std::string, bool>> *>(info)->push_back({k->name, k->body != nullptr});
  };
  // Passing false visits the newest kernel first and keeps the list, which is why the next call
  // can visit the same three again. The plain function helper is not visited.
  gsl_parser_foreach_kernel(t.parser, record, &seen, false);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"a", true}, {"b", true}, {"a", false}}));
  seen.clear();
  gsl_parser_foreach_kernel(t.parser, record, &seen, true);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"a", false}, {"b", true}, {"a", true}}));
  // An in-order enumeration empties the list.
  seen.clear();
  gsl_parser_foreach_kernel(t.parser, record, &seen, true);
  EXPECT_TRUE(seen.empty());
  // Kernels of a later text are collected afresh, so c is now the single entry.
  t.read("kernel vec4 c() { return vec4(1.0); }");
  gsl_parser_foreach_kernel(t.parser, record, &seen, true);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"c", true}}));
}

TEST(GslParserObject, KernelParametersAreUniform) {
  gsl_test_parser t("kernel vec4 f(__table sampler s, out vec2 p) { return vec4(0.0); }");
  gsl_decl_struct *f = t.decl("f");
  ASSERT_NE(f, nullptr);
  auto *s = static_cast<gsl_decl_struct *>(x_list_nth(f->params, 0));
  auto *p = static_cast<gsl_decl_struct *>(x_list_nth(f->params, 1));
  // Both parameters gain uniform. The sampler states no direction and becomes in, while p keeps
  // its explicit out without gaining in.
  EXPECT_EQ(s->type, GSL_QUAL_UNIFORM | GSL_QUAL_TABLE | GSL_QUAL_IN | GSL_TYPE_SAMPLER);
  EXPECT_EQ(p->type, GSL_QUAL_UNIFORM | GSL_QUAL_OUT | GSL_TYPE_VEC2);
  // On a parameter the table qualifier prints as the word kernel.
  EXPECT_EQ(print_decl(t.parser, f, false), "kernel vec4 f (kernel uniform in sampler, uniform out vec2)");
}

TEST(GslParserObject, TextsShareTheParsersDeclarations) {
  gsl_test_parser t("float scale(float x) { return x * 2.0; }");
  // The second text can call a function declared by the first, and its statement is added to the
  // same list, which then holds the function and the variable.
  t.read("float y = scale(1.0);");
  EXPECT_EQ(t.errors(), 0u);
  ASSERT_NE(t.init("y"), nullptr);
  EXPECT_EQ(t.init("y")->kind, GSL_EXPR_CALL);
  EXPECT_EQ(x_list_length(t.parser->stmts), 2);
}

TEST(GslParserObject, EachTextStartsInTheInitialState) {
  // These three texts end inside a line comment, a block comment and a quote. If that scanner
  // state carried over, the start of the following text would be swallowed and its variable would
  // be missing below.
  gsl_test_parser t("float x; // last line without a newline");
  t.read("float y; /* unterminated");
  t.read("float z; \"unterminated quote");
  EXPECT_EQ(t.errors(), 2u);  // the quoted text
  t.read("float w;");
  EXPECT_NE(t.decl("x"), nullptr);
  EXPECT_NE(t.decl("y"), nullptr);
  EXPECT_NE(t.decl("z"), nullptr);
  EXPECT_NE(t.decl("w"), nullptr);
  EXPECT_EQ(t.errors(), 2u);
}

TEST(GslParserObject, ParsersOnSeveralThreadsReadOneTextAtATime) {
  std::vector<std::thread> threads;
  // The start value 99 makes an element that no thread has written fail the final comparison.
  // Every thread writes just its own element, so no lock is needed around the vector.
  std::vector<uint32_t> errors(8, 99);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&errors, i] {
      for (int round = 0; round < 20; ++round) {
        gsl_test_parser t("kernel vec4 f(sampler s) { vec4 p = sample(s, samplerCoord(s)); return p * 0.5; }");
        // No errors and one kernel give 0 + 1 - 1 = 0. No errors and no kernel would wrap to the
        // largest uint32_t.
        errors[size_t(i)] = t.errors() + uint32_t(x_list_length(t.parser->kernels)) - 1;
      }
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(errors, std::vector<uint32_t>(8, 0));
}

// A parser's arena starts in a block its thread keeps between parsers: the
// next parser on the thread starts in the same block, zero-filled where it
// hands memory out, and one made while another lives gets a block of its
// own.
TEST(GslParserObject, ArenaBlockIsKeptForTheNextParserOnTheThread) {
  // A new thread has no block left over from earlier tests, so the first round starts from a known
  // state. The lambda returns void, which the ASSERT macros inside it require.
  std::thread([] {
    std::string text;
    for (int i = 0; i < 300; i++)
      text += "float f" + std::to_string(i) + "(float x) { return x * " + std::to_string(i) + ".5; }\n";
    std::vector<void *> blocks;
    for (int round = 0; round < 3; round++) {
      gsl_test_parser t(text);
      EXPECT_EQ(t.errors(), 0u);
      EXPECT_NE(gsl_decl_lookup(t.parser, gsl_parser_intern(t.parser, "f299")), nullptr);
      ASSERT_NE(t.parser->arena_block, nullptr);
      blocks.push_back(t.parser->arena_block);
      // Memory handed out again reads as zero.
      auto *z = static_cast<unsigned char *>(gsl_parser_alloc(t.parser, 2000));
      for (int b = 0; b < 2000; b++) ASSERT_EQ(z[b], 0) << b;
      // Dirties the memory on purpose: if a reused block were handed out without clearing, the
      // zero check of the next round would meet these 0xff bytes.
      memset(z, 0xff, 2000);
    }
    // The first parser needed more than its block; the second starts with
    // room for it all, and the third in that same block.
    EXPECT_EQ(blocks[2], blocks[1]);

    // outer is still alive and holds its block while inner is made, so the two must differ.
    gsl_test_parser outer(text);
    gsl_test_parser inner("float g(float y) { return y; }");
    EXPECT_EQ(inner.errors(), 0u);
    EXPECT_EQ(outer.errors(), 0u);
    EXPECT_NE(inner.parser->arena_block, outer.parser->arena_block);
  }).join();
}

TEST(GslParserObject, RegisteredListsAreFreedWithTheParser) {
  gsl_parser_struct *p = gsl_parser_new();
  // The list nodes are made without a pool. Recording the list passes it to the parser, so nothing
  // here frees it; the data pointers merely need some value.
  x_list *list = x_list_prepend_(nullptr, p, nullptr);
  list = x_list_prepend_(list, p, nullptr);
  gsl_parser_record_list(p, list);
  gsl_parser_free(p);  // the leak checker of the sanitizer build sees the rest
}

}  // namespace
