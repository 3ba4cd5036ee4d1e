/*
 * Drives the scanner without the grammar and checks the tokens, line counts, messages and stray
 * output it produces. The scan helper opens a text on a parser, pulls tokens until the end marker,
 * copies out what each kind carries and closes the scanner again. Tests that care about messages,
 * the current line, the file or the notice pass in their own parser and inspect it afterwards,
 * while the others use a parser that lives just for the call. Characters the scanner does not
 * recognise are written to the error stream, so some tests capture that stream around the scan.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gsl_grammar.hpp"
#include "image/compiler/language/scanner.h"
#include "language_test_util.h"

namespace {

// One scanned token with the value that belongs to its kind; the other fields keep their defaults.
// The text is a copy, so a token stays valid after its parser is gone.
struct token {
  int kind = 0;
  int32_t ival = 0;
  float fval = 0;
  std::string text;
  uint32_t type = 0;
};

// The tokens of a text, scanned into the test's parser.
std::vector<token> scan(gsl_test_parser &t, const std::string &source) {
  // The scanner gets a writable copy of the text, followed by two zero bytes that are included in
  // the size passed to it. Zero bytes inside the source are kept, because the copy goes by length.
  std::vector<char> buffer(source.begin(), source.end());
  buffer.push_back(0);
  buffer.push_back(0);
  std::vector<token> out;
  EXPECT_TRUE(gsl_scanner_open(t.parser, buffer.data(), buffer.size()));
  // No parse is running here, so the depth is raised by hand for the time of the scan and must be
  // lowered again before the scanner is closed.
  ++t.parser->parse_depth;
  GSL_YYSTYPE value{};
  // Kind 0 marks the end of the text. After it, and after an error that ends the text early, the
  // tokens seen so far are returned.
  for (int kind; (kind = gsl_yylex(&value, t.parser)) != 0;) {
    token tok;
    tok.kind = kind;
    // Only the member of the value that matches the kind is read, as the scanner need not set the
    // others.
    if (kind == GSL_TOK_INTCONST || kind == GSL_TOK_BOOLCONST) tok.ival = value.ival;
    if (kind == GSL_TOK_FLOATCONST) tok.fval = value.fval;
    if (kind == GSL_TOK_IDENT) tok.text = value.name;
    if (kind == GSL_TOK_STRING) tok.text = value.text;
    if (kind == GSL_TOK_TYPENAME) tok.type = value.type;
    out.push_back(tok);
    // Keeps a scanner that never reaches the end from hanging the test: the loop gives up at 1001
    // tokens.
    if (out.size() > 1000) break;
  }
  --t.parser->parse_depth;
  gsl_scanner_close(t.parser);
  return out;
}

std::vector<token> scan(const std::string &source) {
  // This parser and its messages are gone on return; a test that wants to see them calls the other
  // overload.
  gsl_test_parser t;
  return scan(t, source);
}

std::vector<int> kinds(const std::vector<token> &tokens) {
  std::vector<int> out;
  for (const token &t : tokens) out.push_back(t.kind);
  return out;
}

TEST(GslScanner, KeywordsBeatIdentifiersAndSampler3DRectIsSampler2DRect) {
  // The longest match wins, so kernels is one identifier and not the keyword kernel followed by s.
  EXPECT_EQ(kinds(scan("kernel vec4 sampler3DRect sampler2DRect kernels __table __attribute__")),
            (std::vector<int>{GSL_TOK_KERNEL, GSL_TOK_VEC4, GSL_TOK_SAMPLER2DRECT, GSL_TOK_SAMPLER2DRECT,
                              GSL_TOK_IDENT, GSL_TOK_TABLE, GSL_TOK_ATTRIBUTE_CLAUSE}));
  auto b = scan("true false True FALSE");
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0].kind, GSL_TOK_BOOLCONST);
  EXPECT_EQ(b[0].ival, 1);
  EXPECT_EQ(b[1].kind, GSL_TOK_BOOLCONST);
  EXPECT_EQ(b[1].ival, 0);
  EXPECT_EQ(b[2].kind, GSL_TOK_IDENT);
  EXPECT_EQ(b[2].text, "True");
  EXPECT_EQ(b[3].kind, GSL_TOK_IDENT);
}

TEST(GslScanner, ReservedWordsAndOperatorsAreTokensOfTheirOwn) {
  // The longer operators must win too: <<= is one token, not a shift followed by an assignment.
  EXPECT_EQ(kinds(scan("goto volatile ... <<= >>= ^^ ^= && || ++ -- . ;")),
            (std::vector<int>{GSL_TOK_GOTO, GSL_TOK_VOLATILE, GSL_TOK_ELLIPSIS, GSL_TOK_LEFT_ASSIGN,
                              GSL_TOK_RIGHT_ASSIGN, GSL_TOK_XOR_OP, GSL_TOK_XOR_ASSIGN, GSL_TOK_AND_OP, GSL_TOK_OR_OP,
                              GSL_TOK_INC_OP, GSL_TOK_DEC_OP, GSL_TOK_DOT, GSL_TOK_SEMICOLON}));
}

TEST(GslScanner, IntegerConstants) {
  // The prefix picks the base: 017 is 1 * 8 + 7 = 15 and 0x1F is 16 + 15 = 31. A value above the
  // int32_t range keeps its 32 bits, so 4294967295 reads as -1.
  struct {
    const char *text;
    int32_t value;
  } cases[] = {{"0", 0}, {"00", 0}, {"017", 15}, {"0x1F", 31}, {"0X1f", 31}, {"123", 123},
               {"2147483647", 2147483647}, {"4294967295", -1}};
  for (auto &c : cases) {
    auto tokens = scan(c.text);
    ASSERT_EQ(tokens.size(), 1u) << c.text;
    EXPECT_EQ(tokens[0].kind, GSL_TOK_INTCONST) << c.text;
    EXPECT_EQ(tokens[0].ival, c.value) << c.text;
  }
  // 0x is the integer 0 followed by the identifier x.
  auto hex = scan("0x");
  ASSERT_EQ(hex.size(), 2u);
  EXPECT_EQ(hex[0].kind, GSL_TOK_INTCONST);
  EXPECT_EQ(hex[1].text, "x");
}

TEST(GslScanner, InvalidOctalConstantEndsTheText) {
  for (const char *text : {"08 1 2", "0789 x", "1 09"}) {
    gsl_test_parser t;
    auto tokens = scan(t, text);
    // Scanning stops at the bad constant and nothing after it is delivered. In "1 09" the 1 comes
    // before it and survives; the other two texts begin with it and give no tokens.
    EXPECT_EQ(tokens.size(), text[0] == '1' ? 1u : 0u) << text;
    ASSERT_EQ(t.messages.size(), 1u) << text;
    EXPECT_EQ(t.messages[0].kind, GSL_SYNTAX_ERROR);
    EXPECT_EQ(t.messages[0].text, "invalid octal constant");
    EXPECT_EQ(t.errors(), 1u);
  }
}

TEST(GslScanner, ZeroAndNonAsciiBytesInAnIdentifierEndTheText) {
  // Such bytes used to be skipped, so "fo\0o" read as the names fo and o.
  const std::string texts[] = {std::string("x fo\0o y", 8), "x ab\xff", "x caf\xc3\xa9 y", "x a\x80\x80" "b",
                               std::string("x k\0", 4)};
  // The texts with a zero byte are built with an explicit length, since a plain C string would end
  // there. The last one has the zero byte at the very end of a name, which is an error as well.
  for (const std::string &text : texts) {
    gsl_test_parser t;
    auto tokens = scan(t, text);
    ASSERT_EQ(tokens.size(), 1u) << text;  // the x before it
    ASSERT_EQ(t.messages.size(), 1u) << text;
    EXPECT_EQ(t.messages[0].kind, GSL_SYNTAX_ERROR);
    EXPECT_EQ(t.messages[0].text, "invalid character in identifier");
  }
  // Elsewhere such bytes stay ordinary characters that are skipped, and a
  // name at the very end of the text still reads.
  gsl_test_parser t;
  testing::internal::CaptureStderr();
  // The length 7 keeps the zero byte, which has spaces around it here. The non-ASCII bytes inside
  // the comment are skipped silently, so the error stream shows just the two bytes outside it.
  auto tokens = scan(t, std::string("\xff a \0 b", 7) + " // caf\xc3\xa9\nlast");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\\xff\\x00");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].text, "a");
  EXPECT_EQ(tokens[1].text, "b");
  EXPECT_EQ(tokens[2].text, "last");
  EXPECT_EQ(t.errors(), 0u);
}

TEST(GslScanner, FloatingConstants) {
  // A constant ends where it stops being valid: "1e" has no exponent digits and splits into 1 and
  // the name e, "1..2" into "1." and ".2", and "1.0f" into a number and the name f, as there is no
  // suffix.
  struct {
    const char *text;
    std::vector<int> kinds;
    float first;
  } cases[] = {
      {"1e", {GSL_TOK_INTCONST, GSL_TOK_IDENT}, 0},
      {"1e5", {GSL_TOK_FLOATCONST}, 1e5f},
      {"1.", {GSL_TOK_FLOATCONST}, 1.0f},
      {".5", {GSL_TOK_FLOATCONST}, 0.5f},
      {"1.5e-3", {GSL_TOK_FLOATCONST}, 1.5e-3f},
      {"1..2", {GSL_TOK_FLOATCONST, GSL_TOK_FLOATCONST}, 1.0f},
      {"1.0f", {GSL_TOK_FLOATCONST, GSL_TOK_IDENT}, 1.0f},
      {"0.1", {GSL_TOK_FLOATCONST}, 0.1f},
  };
  for (auto &c : cases) {
    auto tokens = scan(c.text);
    EXPECT_EQ(kinds(tokens), c.kinds) << c.text;
    // Where the first token is an integer, the value in the table is a filler and is not compared.
    if (c.kinds[0] == GSL_TOK_FLOATCONST) {
      EXPECT_EQ(tokens[0].fval, c.first) << c.text;
    }
  }
  auto dots = scan("1..2");
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[1].fval, 0.2f);
}

TEST(GslScanner, TypeNamesAreDeclaredTypes) {
  // A new parser already knows __color as a type, so it arrives as a type name carrying that type.
  // color without the underscores is declared nowhere and stays an identifier.
  auto tokens = scan("__color color");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].kind, GSL_TOK_TYPENAME);
  EXPECT_EQ(tokens[0].type, GSL_TYPE_COLOR);
  EXPECT_EQ(tokens[1].kind, GSL_TOK_IDENT);
}

TEST(GslScanner, QuotedTextIsOneTokenAndItsNewlinesAreNotLines) {
  gsl_test_parser t;
  auto tokens = scan(t, "\"a\nb\" x \"\" y");
  // The empty quotes give no token at all: after x comes y directly.
  ASSERT_EQ(kinds(tokens), (std::vector<int>{GSL_TOK_STRING, GSL_TOK_IDENT, GSL_TOK_IDENT}));
  EXPECT_EQ(tokens[0].text, "a\nb");
  EXPECT_EQ(t.parser->line, 1);
}

TEST(GslScanner, CommentsCountTheirLines) {
  gsl_test_parser t;
  auto tokens = scan(t, "a /* one\ntwo\n */ b // rest\nc // last line without newline");
  EXPECT_EQ(tokens.size(), 3u);
  // Three newlines, two inside the block comment and one after the line comment, take the line
  // from 1 to 4. The last line has no newline and adds nothing.
  EXPECT_EQ(t.parser->line, 4);
}

TEST(GslScanner, LineMarkers) {
  gsl_test_parser t;
  // The marker sets the line to 40 and its own newline moves it on to 41, the line of x.
  scan(t, "# 40 \"a.k\"\nx");
  EXPECT_STREQ(t.parser->file, "a.k");
  EXPECT_EQ(t.parser->line, 41);
  // The number alone keeps the file.
  scan(t, "  #  40\nx");
  EXPECT_STREQ(t.parser->file, "a.k");
  EXPECT_EQ(t.parser->line, 41);
  // A leading 0 means octal.
  scan(t, "#010\n");
  // 010 is 8 in octal, and the newline makes it 9.
  EXPECT_EQ(t.parser->line, 9);

  gsl_test_parser u;
  // The spelling with the word line is not a marker: the file stays unset and the line simply
  // counts from 1 to 2.
  scan(u, "#line 40 \"b.k\"\nx");
  EXPECT_EQ(u.parser->file, nullptr);
  EXPECT_EQ(u.parser->line, 2);
  // An empty directive counts its line; a marker only counts at the
  // beginning of a line.
  gsl_test_parser v;
  EXPECT_EQ(kinds(scan(v, "#\nx")), (std::vector<int>{GSL_TOK_IDENT}));
  EXPECT_EQ(v.parser->line, 2);
}

TEST(GslScanner, DirectiveRestContinuesAfterABackslash) {
  gsl_test_parser t;
  testing::internal::CaptureStderr();
  auto tokens = scan(t, "#line 5 \\\n more \\ stuff\nx");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(kinds(tokens), (std::vector<int>{GSL_TOK_IDENT}));
  EXPECT_EQ(tokens[0].text, "x");
  EXPECT_EQ(t.parser->line, 3);
  EXPECT_EQ(err, "\\\\");
}

TEST(GslScanner, UnrecognisedCharactersGoEscapedToTheErrorStreamNotTheOutput) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The length 15 covers the text up to and including the byte 0x80. Printable characters go out
  // as they are, a backslash is doubled and other bytes become hex escapes. The # at the end of
  // the expected output comes from the define line.
  auto tokens = scan(std::string("a $ @ ` ' \\ \x01 \x80", 15) + "#define X 1\n");
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "$@`'\\\\\\x01\\x80#");
  // The define directive's words scan as ordinary tokens.
  EXPECT_EQ(kinds(tokens), (std::vector<int>{GSL_TOK_IDENT, GSL_TOK_IDENT, GSL_TOK_IDENT, GSL_TOK_INTCONST}));
  EXPECT_EQ(tokens[1].text, "define");
}

TEST(GslScanner, EmbeddedZeroBytesAreOrdinaryCharacters) {
  // Between tokens; inside a name a zero byte ends the text (above).
  testing::internal::CaptureStderr();
  // The zero byte follows a space, so it is not part of a name; b then scans normally.
  auto tokens = scan(std::string("a \0b", 4));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\\x00");
  EXPECT_EQ(tokens.size(), 2u);
}

TEST(GslScanner, NoticePragma) {
  struct {
    const char *line;
    const char *notice;  // none: unchanged (stays "old")
    const char *warning;
  } cases[] = {
      {"#pragma copyright \"Made here\"\n", "Made here", nullptr},
      {"#pragma copyright   \"a \\\" b\"\n", "a \\", "escaped \" character in #pragma copyright"},
      {"#pragma copyright \"open\n", nullptr, "unterminated `#pragma copyright'"},
      {"#pragma copyright duzide \n", nullptr, "malformed `#pragma copyright'"},
      {"#pragma copyright words\n", nullptr, "malformed `#pragma copyright'"},
      {"#pragma once\n", nullptr, nullptr},
      {"#pragmacopyright \"glued\"\n", "glued", nullptr},
  };
  for (auto &c : cases) {
    gsl_test_parser t;
    // The parser gets a heap copy of its own, which the test does not free.
    t.parser->notice = strdup("old");
    scan(t, std::string("x\n") + c.line + "y");
    EXPECT_STREQ(t.parser->notice, c.notice ? c.notice : "old") << c.line;
    if (c.warning) {
      ASSERT_EQ(t.messages.size(), 1u) << c.line;
      EXPECT_EQ(t.messages[0].kind, GSL_WARNING);
      EXPECT_EQ(t.messages[0].text, c.warning);
      EXPECT_EQ(t.messages[0].line, 2);
    } else {
      EXPECT_TRUE(t.messages.empty()) << c.line;
    }
    EXPECT_EQ(t.errors(), 0u);
  }
}

TEST(GslScanner, DefaultNotice) {
  gsl_test_parser t;
  // The bare word, directly followed by the newline, is accepted and builds a notice. With a space
  // after it, as in the table above, it is malformed.
  scan(t, "#pragma copyright duzide\n");
  ASSERT_NE(t.parser->notice, nullptr);
  std::string notice = t.parser->notice;
  // Four digits of a year and the seven characters after them make 11. The year has just a lower
  // bound, so the test does not depend on when it runs.
  ASSERT_EQ(notice.size(), 11u);
  EXPECT_EQ(notice.substr(4), " Duzide");
  EXPECT_GE(std::stoi(notice.substr(0, 4)), 2024);
}

}  // namespace
