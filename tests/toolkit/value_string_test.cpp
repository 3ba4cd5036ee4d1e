#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "toolkit/number_text.h"
#include "toolkit/value_string.h"

namespace {

TEST(ValueString, DoubleAndFloatArrays) {
  const double v[3] = {1, 0.5, 2};
  Ref<MRString> s = LVCreateStringWithDoubleArray(v, 3, 0);
  ASSERT_TRUE(s);
  EXPECT_STREQ(s->UTF8String(), "1 0.5 2");
  Ref<MRString> empty = LVCreateStringWithDoubleArray(nullptr, 0, 0);
  ASSERT_TRUE(empty);
  EXPECT_STREQ(empty->UTF8String(), "");
  const float f[2] = {0.25f, -3.0f};
  Ref<MRString> fs = LVCreateStringWithFloatArray(f, 2, 1e-6);
  ASSERT_TRUE(fs);
  EXPECT_STREQ(fs->UTF8String(), "0.25 -3");
}

// Small whole numbers take a short way to their digits: the text is the one
// the number writer gives them.
TEST(ValueString, SmallWholeNumbersAsTheNumberWriterWritesThem) {
  auto expected = [](double v) {
    char buffer[32];
    return x_dtostr_(buffer, sizeof buffer, kXDtostrNoPointZero, v, 1e-6) ? std::string(buffer) : std::string("?");
  };
  for (int i = -10001; i <= 10001; ++i) {
    const double v = i;
    std::string text;
    ASSERT_TRUE(LVAppendDoubleArrayText(&text, &v, 1, 1e-6));
    ASSERT_EQ(text, expected(v)) << i;
  }
  for (double v : {-0.0, 0.5, -9999.5, 1e300}) {
    std::string text;
    ASSERT_TRUE(LVAppendDoubleArrayText(&text, &v, 1, 0));
    EXPECT_EQ(text, expected(v)) << v;
  }
}

// A number written again gives the text the number writer gives it at that
// precision, whatever was written before it: the same number at another
// precision, numbers equal as values but not as bits, and numbers whose
// texts are long.
TEST(ValueString, RepeatedNumbersKeepTheirOwnText) {
  auto expected = [](double v, double precision) {
    char buffer[32];
    return x_dtostr_(buffer, sizeof buffer, kXDtostrNoPointZero, v, precision) ? std::string(buffer) : std::string("?");
  };
  const struct {
    double value, precision;
  } cases[] = {
      {0.123456789, 1e-6}, {0.123456789, 1e-2}, {0.123456789, 1e-6}, {0.1, 1e-6}, {-0.1, 1e-6},
      {0.1, 0}, {1e-310, 1e-6}, {-1e-310, 1e-6}, {1e-310, 1e-6}, {NAN, 1e-6}, {-NAN, 1e-6},
      {INFINITY, 1e-6}, {-INFINITY, 1e-6}, {1.7976931348623157e308, 1e-12}, {1.7976931348623157e308, 1e-12},
      {0.5, 1e-6}, {0.5, 1e-6}, {12345.678, 1e-3}, {12345.678, 1e-6},
  };
  for (const auto& c : cases) {
    std::string text;
    ASSERT_TRUE(LVAppendDoubleArrayText(&text, &c.value, 1, c.precision));
    EXPECT_EQ(text, expected(c.value, c.precision)) << c.value << " at " << c.precision;
  }
  // Three of a number in one text, each with less room after it.
  const double same[3] = {-2.71828182845, -2.71828182845, -2.71828182845};
  std::string text;
  ASSERT_TRUE(LVAppendDoubleArrayText(&text, same, 3, 1e-9));
  const std::string one = expected(same[0], 1e-9);
  EXPECT_EQ(text, one + " " + one + " " + one);
}

}  // namespace
