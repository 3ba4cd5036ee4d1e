/*
 * Checks the printing of doubles as short decimals, powers of ten, and the parsing of text back to
 * doubles. The printer returns the end of its text, or null when the buffer is too small, and the
 * dtostr helper turns both into a string. The last test joins printer and parser, and allows for
 * the digits that printing rounds away.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "toolkit/number_text.h"

namespace {

std::string dtostr(double v, uint32_t flags = 0, double precision = 1e-6) {
  char buffer[64];
  char *end = x_dtostr_(buffer, sizeof buffer, flags, v, precision);
  // A visible marker makes a failed conversion show up as a text mismatch, where building a string
  // from null would be undefined.
  if (!end) return "<null>";
  EXPECT_EQ(*end, 0);
  return std::string(buffer, end);
}

}  // namespace

TEST(NumberText, ShortestDecimalTable) {
  struct Case {
    double value;
    uint32_t flags;
    const char *text;
  };
  // Flag 1 drops the ".0" of whole numbers. Plain notation holds up to 9999.5, while 10000 already
  // prints as 1e4, and negative zero loses its sign.
  const Case cases[] = {
      {1, 0, "1.0"},          {1, 1, "1"},           {0.1, 0, "0.1"},        {-2.5, 0, "-2.5"},
      {123456, 0, "1.23456e5"}, {1e-5, 0, "1e-5"},   {1234.5, 0, "1234.5"},  {2, 0, "2.0"},
      {0, 0, "0.0"},          {0, 1, "0"},           {-0.0, 0, "0.0"},       {100, 0, "100.0"},
      {0.01, 0, "0.01"},      {0.5, 0, "0.5"},       {9999.5, 0, "9999.5"},  {10000, 0, "1e4"},
      {1.5e10, 0, "1.5e10"},  {-3.25e-7, 0, "-3.25e-7"}, {1.0 / 3, 0, "0.3333333"},
      {NAN, 0, "NaN"},        {INFINITY, 0, "Inf"},  {-INFINITY, 0, "-Inf"},
  };
  for (const Case &c : cases) EXPECT_EQ(dtostr(c.value, c.flags), c.text) << c.text;
}

TEST(NumberText, PrecisionArgument) {
  // The tolerance is relative to the leading digit: 1/3 = 3.33e-1 prints
  // to 1e-7.
  EXPECT_EQ(dtostr(1.0 / 3, 0, 0), "0.3333333");  // 0 means 1e-6
  EXPECT_EQ(dtostr(1.0 / 3, 0, -1), "0.3333333");
  // The leading digit of 1/3 stands at 1e-1, so 1e-3 means 1e-4 in absolute terms: four places.
  EXPECT_EQ(dtostr(1.0 / 3, 0, 1e-3), "0.3333");
  EXPECT_EQ(dtostr(3.14159265, 0, 1e-2), "3.14");
}

TEST(NumberText, ShortBuffers) {
  char buffer[16];
  // "1.0" needs only 4 bytes, yet 7 are refused: a buffer under 8 bytes fails whatever the number.
  EXPECT_EQ(x_dtostr_(buffer, 7, 0, 1, 1e-6), nullptr);
  EXPECT_EQ(x_dtostr_(buffer, 7, 0, 0, 1e-6), nullptr);
  char *end = x_dtostr_(buffer, 8, 0, 1, 1e-6);
  ASSERT_NE(end, nullptr);
  EXPECT_STREQ(buffer, "1.0");
  EXPECT_EQ(x_dtostr_(buffer, 9, 0, 1.0 / 3, 1e-6), nullptr);  // 0.3333333 needs 10 bytes
  ASSERT_NE(x_dtostr_(buffer, 10, 0, 1.0 / 3, 1e-6), nullptr);
  EXPECT_STREQ(buffer, "0.3333333");
}

TEST(NumberText, TinyAndHugeNumbersEnd) {
  // The smallest positive double is about 4.94e-324, so the literal's 5 does not come back.
  EXPECT_EQ(dtostr(5e-324).substr(0, 4), "4.94");
  EXPECT_EQ(dtostr(5e-324).substr(dtostr(5e-324).size() - 5), "e-324");
  EXPECT_EQ(dtostr(1e-300), "1e-300");
  EXPECT_EQ(dtostr(1.7976931348623157e308), "1.797693e308");
}

TEST(NumberText, PowersOfTen) {
  EXPECT_EQ(pow_10(0), 1.0);
  EXPECT_EQ(pow_10(1), 10.0);
  EXPECT_EQ(pow_10(22), 1e22);
  EXPECT_EQ(pow_10(32), 1e32);
  EXPECT_EQ(pow_10(-1), 0.1);
  EXPECT_EQ(pow_10(-32), 1e-32);
  // Written as a product because that is how the result must round; the literal 1e40 might differ
  // in the last bit.
  EXPECT_EQ(pow_10(40), 1e32 * 1e8);
  EXPECT_EQ(pow_10(-40), 1e-32 * 1e-8);
  EXPECT_EQ(pow_10(400), INFINITY);
  EXPECT_EQ(pow_10(-400), 0.0);
  // The largest int must still end in infinity, without overflow on the way.
  EXPECT_EQ(pow_10(2147483647), INFINITY);
}

TEST(NumberText, ParserTable) {
  struct Case {
    const char *text;
    double value;
    size_t consumed;
  };
  // An exponent mark after digits is consumed even when no exponent follows, so "1e" uses 2
  // characters. Leading white space is not skipped, and huge exponents give infinity or 0 instead
  // of wrapping.
  const Case cases[] = {
      {"1e", 1, 2},      {".5", 0.5, 2},    {"e5", 0, 0},       {"-e5", 0, 1},   {"12.25x", 12.25, 5},
      {"+3", 3, 2},      {"1.5e3", 1500, 5}, {"2E-2", 0.02, 4},  {"1e+", 1, 3},   {"abc", 0, 0},
      {"", 0, 0},        {".", 0, 1},        {"7.", 7, 2},       {" 1", 0, 0},    {"1e400", INFINITY, 5},
      {"1e99999999999", INFINITY, 13},       {"1e-99999999999", 0, 14},
  };
  for (const Case &c : cases) {
    const char *end = nullptr;
    EXPECT_EQ(x_strtod(c.text, &end), c.value) << c.text;
    EXPECT_EQ(size_t(end - c.text), c.consumed) << c.text;
  }
  const char *end;
  const double negative_zero = x_strtod("-0", &end);
  EXPECT_EQ(negative_zero, 0.0);
  // -0.0 == 0.0 is true, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(negative_zero));
  EXPECT_EQ(x_strtod("42", nullptr), 42.0);
  char *mutable_end = nullptr;
  char text[] = "2.5e1 rest";
  EXPECT_EQ(x_strtod(text, &mutable_end), 25.0);
  EXPECT_EQ(mutable_end, text + 5);
}

TEST(NumberText, RoundTripOfPrintedNumbers) {
  for (double v : {0.1, 2.5, 1234.5, 1.23456e5, 3e-7, 6.02e23}) {
    const std::string text = dtostr(v);
    // The ratio makes the tolerance relative: with a plain difference of 1e-6, 3e-7 would pass
    // even if it were read back as 0.
    EXPECT_NEAR(x_strtod(text.c_str(), static_cast<const char **>(nullptr)) / v, 1.0, 1e-6) << text;
  }
}
