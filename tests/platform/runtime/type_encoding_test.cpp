/*
 * Checks how C++ types become encoding strings, how two encodings are compared for call
 * compatibility, and how the length of a leading type is measured.
 */
#include "platform/runtime/type_encoding.h"

#include <gtest/gtest.h>

#include "platform/runtime/object.h"

namespace {

// An enum is encoded as its underlying type, here S for unsigned short.
enum class Mode : unsigned short { a, b };

TEST(MRTypeEncodingTest, EncodingsOfCxxTypes) {
  // The extra parentheses keep the commas of the template arguments from splitting the macro's
  // arguments.
  EXPECT_STREQ((MRMethodEncoding<void, double>()), "v@:d");
  EXPECT_STREQ((MRMethodEncoding<DXRect>()), "{DXRect={DXPoint=dd}{DXSize=dd}}@:");
  EXPECT_STREQ((MRMethodEncoding<bool, MRObject*, MRSelector>()), "B@:@:");
  EXPECT_STREQ((MRMethodEncoding<long, unsigned long long, Mode>()), "l@:QS");
  EXPECT_STREQ((MRMethodEncoding<const char*, const DXPoint*, double**>()), "r*@:r^{DXPoint=dd}^^d");
  EXPECT_STREQ((MRMethodEncoding<MRClass*, void*>()), "#@:^v");
}

TEST(MRTypeEncodingTest, CallSignaturesIgnoreWhatDoesNotChangeACall) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"v24@0:8d16", "v@:d", true},
      {"Vv@:d", "v@:d", true},
      {"v@:@\"MRString\"", "v@:@", true},
      {"#@:", "@@:", true},
      {"v@:r^{DXColor=}", "v@:^v", true},
      {"v@:^?", "v@:^{Other=dd}", true},
      {"{DXPoint=\"x\"d\"y\"d}@:", "{DXPoint=dd}@:", true},
      {"v@:@?", "v@:@", false},
      {"v@:f", "v@:d", false},
      {"{DXPoint=ff}@:", "{DXPoint=dd}@:", false},
      {"c@:", "B@:", false},
      {"v@:[4f]", "v@:[4f]", true},
  };
  for (const Case& c : cases) {
    const char* sa = MRMethodCallSignature(c.a);
    const char* sb = MRMethodCallSignature(c.b);
    ASSERT_NE(sa, nullptr) << c.a;
    ASSERT_NE(sb, nullptr) << c.b;
    // Compares pointers, not text: equal signatures must be one shared string.
    EXPECT_EQ(sa == sb, c.same) << c.a << " vs " << c.b;
  }
}

TEST(MRTypeEncodingTest, MalformedEncodingsHaveNoSignature) {
  for (const char* bad : {"", "{DXPoint=dd", "v@:[4f", "v@:@\"MRString", "v@:^", "v@:%", "v@:b"}) {
    EXPECT_EQ(MRMethodCallSignature(bad), nullptr) << bad;
  }
  EXPECT_EQ(MRMethodCallSignature(nullptr), nullptr);
}

TEST(MRTypeEncodingTest, LengthOfTheFirstType) {
  EXPECT_EQ(MRTypeEncodingLength("d"), 1u);
  // Only the first type is measured: 8 characters for "{DXRect=", 12 and 11 for the inner structs
  // and 1 for the closing brace make 32; the "@:" is left out.
  EXPECT_EQ(MRTypeEncodingLength("{DXRect={DXPoint=dd}{DXSize=dd}}@:"), 32u);
  EXPECT_EQ(MRTypeEncodingLength("@\"MRString\",C"), 11u);
  // The r qualifier and the ^ count as part of the type: 1 + 1 + 10.
  EXPECT_EQ(MRTypeEncodingLength("r^{DXColor=}"), 12u);
  EXPECT_EQ(MRTypeEncodingLength("{bad"), 0u);
  EXPECT_EQ(MRTypeEncodingLength(nullptr), 0u);
}

}  // namespace
