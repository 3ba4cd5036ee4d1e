#include <gtest/gtest.h>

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

}  // namespace
