/*
 * Checks where the printer breaks text: at braces, with two spaces of indentation per open brace,
 * and at spaces once a length limit is given.
 */
#include <gtest/gtest.h>

#include "image/engine/pretty_print.h"

namespace {

TEST(PrettyPrint, NestedBraces) {
  EXPECT_EQ(fe_pretty_print_text("{A:1 {B:2} x}", 0), "{A:1\n  {B:2}\n  x}\n");
}

TEST(PrettyPrint, ShortTextWithoutBracesOnlyGainsANewline) {
  EXPECT_EQ(fe_pretty_print_text("plain words here", 0), "plain words here\n");
  EXPECT_EQ(fe_pretty_print_text("", 0), "\n");
}

TEST(PrettyPrint, LongRunsBreakAtTheirLastSpace) {
  EXPECT_EQ(fe_pretty_print_text("aaaa bbbb cccc dddd", 6), "aaaa\nbbbb\ncccc dddd\n");
}

TEST(PrettyPrint, BreaksKeepTheLineIndentation) {
  EXPECT_EQ(fe_pretty_print_text("{X aaaa bbbb cccc}", 6), "{X\n  aaaa\n  bbbb cccc}\n");
}

TEST(PrettyPrint, UnbalancedBracesStayAtTheMargin) {
  EXPECT_EQ(fe_pretty_print_text("} a } b", 0), "}\na }\nb\n");
  // Two braces are still open at the end, so the text ends in four spaces of indentation.
  EXPECT_EQ(fe_pretty_print_text("{{ a", 0), "{{\n  a\n    ");
}

}  // namespace
