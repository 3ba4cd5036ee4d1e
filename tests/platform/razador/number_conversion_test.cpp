/*
 * Checks convertNumber, which turns a tagged number into the type of its output argument. It
 * returns true when the value came through unchanged and false when something was lost, but a
 * result is written in both cases. Out-of-range doubles stop at the limits of an integer type,
 * whereas integers keep their low bits.
 */
#include "platform/razador/number_conversion.h"

#include <gtest/gtest.h>

using namespace mr;

namespace {
// The kind names the member that holds the value, so these helpers set the two together.
NumberStorage fromDouble(double d) { NumberStorage n; n.kind = NumberStorage::Double; n.d = d; return n; }
NumberStorage fromSigned(int64_t i) { NumberStorage n; n.kind = NumberStorage::Signed; n.i = i; return n; }
NumberStorage fromUnsigned(uint64_t u) { NumberStorage n; n.kind = NumberStorage::Unsigned; n.u = u; return n; }
}  // namespace

TEST(NumberConversion, DoubleToIntegersSaturateAndReportLoss) {
    int32_t i;
    EXPECT_TRUE(convertNumber(fromDouble(42.0), &i)); EXPECT_EQ(i, 42);
    // The fraction is cut toward zero, so -2.75 becomes -2 and not -3.
    EXPECT_FALSE(convertNumber(fromDouble(2.75), &i)); EXPECT_EQ(i, 2);
    EXPECT_FALSE(convertNumber(fromDouble(-2.75), &i)); EXPECT_EQ(i, -2);
    EXPECT_FALSE(convertNumber(fromDouble(1e20), &i)); EXPECT_EQ(i, INT32_MAX);
    EXPECT_FALSE(convertNumber(fromDouble(-1e20), &i)); EXPECT_EQ(i, INT32_MIN);
    EXPECT_FALSE(convertNumber(fromDouble(NAN), &i)); EXPECT_EQ(i, 0);
    int64_t l;
    // 2^63 is one more than INT64_MAX and is cut to it; -2^63 is exactly INT64_MIN and loses
    // nothing.
    EXPECT_FALSE(convertNumber(fromDouble(9223372036854775808.0), &l)); EXPECT_EQ(l, INT64_MAX);
    EXPECT_TRUE(convertNumber(fromDouble(-9223372036854775808.0), &l)); EXPECT_EQ(l, INT64_MIN);
    uint8_t u8;
    EXPECT_FALSE(convertNumber(fromDouble(-1.0), &u8)); EXPECT_EQ(u8, 0);
    EXPECT_TRUE(convertNumber(fromDouble(255.0), &u8)); EXPECT_EQ(u8, 255);
}

TEST(NumberConversion, IntegersBetweenTypes) {
    int8_t c;
    EXPECT_TRUE(convertNumber(fromSigned(-128), &c));
    EXPECT_FALSE(convertNumber(fromSigned(200), &c));
    uint32_t u;
    EXPECT_FALSE(convertNumber(fromSigned(-1), &u));
    // The low 32 bits of -1 are all ones; the double -1.0 above gave 0 for an unsigned type
    // instead.
    EXPECT_EQ(u, 0xFFFFFFFFu);
    int64_t l;
    EXPECT_FALSE(convertNumber(fromUnsigned(UINT64_MAX), &l));
    EXPECT_TRUE(convertNumber(fromUnsigned(5), &l)); EXPECT_EQ(l, 5);
}

TEST(NumberConversion, ToFloatingPoint) {
    double d;
    EXPECT_TRUE(convertNumber(fromSigned(1ll << 53), &d));
    // Doubles have 53 significant bits, so 2^53 + 1 falls between two of them.
    EXPECT_FALSE(convertNumber(fromSigned((1ll << 53) + 1), &d));
    EXPECT_FALSE(convertNumber(fromSigned(INT64_MAX), &d));
    float f;
    EXPECT_TRUE(convertNumber(fromDouble(0.5), &f));
    EXPECT_FALSE(convertNumber(fromDouble(0.1), &f));
    // Overflow to infinity counts as loss, while an infinity that was there from the start
    // converts exactly.
    EXPECT_FALSE(convertNumber(fromDouble(1e300), &f)); EXPECT_TRUE(std::isinf(f));
    EXPECT_TRUE(convertNumber(fromDouble(INFINITY), &f)); EXPECT_TRUE(std::isinf(f));
    bool b;
    EXPECT_TRUE(convertNumber(fromSigned(1), &b)); EXPECT_TRUE(b);
    // Any nonzero value becomes true, but true stands for 1, so 7 is reported as lost.
    EXPECT_FALSE(convertNumber(fromSigned(7), &b)); EXPECT_TRUE(b);
}
