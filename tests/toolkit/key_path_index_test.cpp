/*
 * Checks the parser of "@index(n)" components and the split of a dotted key path at its first dot.
 * The parser takes a pointer and a length, and returns success separately from the number.
 */
#include "toolkit/key_path_index.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/razador/string.h"

namespace {

TEST(KeyPathIndex, ParsesIndexComponents) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"@index(0)", true, 0},
      {"@index(1)", true, 1},
      {"@index(42)", true, 42},
      {"@index(-3)", true, -3},  // parsed; no array has it
      {"@index(+7)", true, 7},
      {"@index( 5)", true, 5},   // leading white space is skipped, as a scanner does
      {"@index(5 )", false, 0},  // the number must end at ")"
      {"@index(5x)", false, 0},
      {"@index(x)", false, 0},
      {"@index()", false, 0},
      {"@index(-)", false, 0},
      {"@index(1", false, 0},
      {"@index1)", false, 0},
      {"@Index(1)", false, 0},
      {"index(1)", false, 0},
      {"@index(99999999999999999999)", true, INT64_MAX},  // saturates
      {"@index(-99999999999999999999)", true, INT64_MIN},
      {"@index(9223372036854775807)", true, INT64_MAX},
      {"@index(-9223372036854775808)", true, INT64_MIN},
  };
  for (const Case& c : cases) {
    // No case expects -999, so a parser that reports success without storing a value is caught.
    int64_t value = -999;
    EXPECT_EQ(LVKeyPathParseIndex(c.text, std::strlen(c.text), &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  // A null text of length 0 is refused, and the value pointer may be null when only the answer
  // matters.
  EXPECT_FALSE(LVKeyPathParseIndex(nullptr, 0, nullptr));
  // Only the given length counts.
  EXPECT_TRUE(LVKeyPathParseIndex("@index(3).opacity", 9, nullptr));
}

TEST(KeyPathIndex, Splits) {
  Ref<MRString> first, rest;
  // Only the first dot splits, so rest can be split again to walk the path.
  ASSERT_TRUE(LVKeyPathSplit(MRSTR("a.b.c").get(), &first, &rest));
  EXPECT_STREQ(first->UTF8String(), "a");
  EXPECT_STREQ(rest->UTF8String(), "b.c");
  EXPECT_FALSE(LVKeyPathSplit(MRSTR("abc").get(), &first, &rest));
  EXPECT_STREQ(first->UTF8String(), "a");  // untouched
  // A trailing dot is enough to count as having components, even with nothing after it.
  EXPECT_TRUE(LVKeyPathHasComponents(MRSTR("a.").get()));
  EXPECT_FALSE(LVKeyPathHasComponents(MRSTR("a").get()));
}

}  // namespace
