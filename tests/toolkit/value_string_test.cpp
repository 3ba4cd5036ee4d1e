#include <gtest/gtest.h>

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

}  // namespace
