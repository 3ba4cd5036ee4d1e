/*
 * Checks the boxed numbers and the general value boxes. A number remembers the C type it was made
 * from, converts on request, and compares by numeric value whatever that type is. A value box
 * holds raw bytes with a type encoding, which fixes its size and decides which typed getters
 * apply. Reading through a getter for another type gives zero.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/razador/value.h"

TEST(MRNumber, TypesAndConversions) {
    // Each row has the box, its expected type code and the value read as double and as int. The
    // ints show fractions cut toward zero: 2.5 gives 2 and -3.75 gives -3.
    struct Case { Ref<MRNumber> n; const char* type; double d; int i; } cases[] = {
        {MRNumber::numberWithChar(-5), "c", -5, -5},
        {MRNumber::numberWithUnsignedShort(65535), "S", 65535, 65535},
        {MRNumber::numberWithInt(42), "i", 42, 42},
        {MRNumber::numberWithLong(-7), "q", -7, -7},
        {MRNumber::numberWithUnsignedLongLong(10), "Q", 10, 10},
        {MRNumber::numberWithFloat(2.5f), "f", 2.5, 2},
        {MRNumber::numberWithDouble(-3.75), "d", -3.75, -3},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.n->objCType(), c.type);
        EXPECT_EQ(c.n->doubleValue(), c.d);
        EXPECT_EQ(c.n->intValue(), c.i);
    }
    float f;
    // The result tells whether the conversion was exact: 0.1 as a double has more digits than a
    // float can hold, 0.5 does not.
    EXPECT_FALSE(MRNumber::numberWithDouble(0.1)->getValueAs(&f));
    EXPECT_TRUE(MRNumber::numberWithDouble(0.5)->getValueAs(&f));
    int8_t small;
    EXPECT_FALSE(MRNumber::numberWithInt(300)->getValueAs(&small));
    // Too large for an int, so the result stops at the upper limit.
    EXPECT_EQ(MRNumber::numberWithDouble(1e300)->intValue(), INT32_MAX);
    double d;
    // Copies the stored bytes without converting, so the destination must have the boxed type: a
    // float here, a double below.
    MRNumber::numberWithFloat(1.5f)->getValue(&f);
    EXPECT_EQ(f, 1.5f);
    MRNumber::numberWithDouble(1.25)->getValue(&d);
    EXPECT_EQ(d, 1.25);
}

TEST(MRNumber, BooleansAreShared) {
    // There is one object for each truth value, so pointers may be compared.
    EXPECT_EQ(MRNumber::numberWithBool(true).get(), MRNumber::trueValue());
    EXPECT_TRUE(MRNumber::trueValue()->boolValue());
    EXPECT_TRUE(MRNumber::trueValue()->isBoolean());
    EXPECT_FALSE(MRNumber::falseValue()->boolValue());
    EXPECT_STREQ(MRNumber::trueValue()->objCType(), "B");
}

TEST(MRNumber, EqualityAcrossTypes) {
    EXPECT_TRUE(MRNumber::numberWithInt(1)->isEqual(MRNumber::numberWithDouble(1.0).get()));
    // Equal numbers need equal hashes, or an int key would not find an entry stored under the
    // equal double.
    EXPECT_EQ(MRNumber::numberWithInt(1)->hash(), MRNumber::numberWithDouble(1.0)->hash());
    EXPECT_FALSE(MRNumber::numberWithInt(1)->isEqual(MRNumber::numberWithDouble(1.5).get()));
    // Converted to unsigned 64 bits, -1 would become UINT64_MAX and the two would look equal; the
    // order has to go by value.
    EXPECT_EQ(MRNumber::numberWithInt(-1)->compare(MRNumber::numberWithUnsignedLongLong(UINT64_MAX).get()),
              MROrderedAscending);
    // 2^53 + 1 as an integer is not the double 2^53.
    EXPECT_FALSE(MRNumber::numberWithLongLong((1ll << 53) + 1)->isEqual(MRNumber::numberWithDouble(9007199254740992.0).get()));
    // The shortest text that reads back as the same double, not its full binary expansion.
    EXPECT_STREQ(MRNumber::numberWithDouble(0.1)->description()->UTF8String(), "0.1");
    EXPECT_STREQ(MRNumber::numberWithInt(-12)->description()->UTF8String(), "-12");
}

TEST(MRValue, GeometryBoxes) {
    Ref<MRValue> p = MRValue::valueWithPoint({1, 2});
    EXPECT_STREQ(p->objCType(), "{DXPoint=dd}");
    EXPECT_EQ(p->pointValue().y, 2);
    Ref<MRValue> r = MRValue::valueWithRect({{1, 2}, {3, 4}});
    // Four doubles of 8 bytes: x, y, width and height.
    EXPECT_EQ(r->valueSize(), 32u);
    EXPECT_EQ(r->rectValue().size.height, 4);
    EXPECT_EQ(r->pointValue().x, 0);  // not a point: zero
    LVTransform3D t{};
    t.m11 = t.m22 = t.m33 = t.m44 = 1;
    t.m41 = 5;
    Ref<MRValue> tv = MRValue::valueWithLVTransform3D(t);
    // A 4 by 4 matrix of doubles, 16 times 8 bytes.
    EXPECT_EQ(tv->valueSize(), 128u);
    EXPECT_EQ(tv->LVTransform3DValue().m41, 5);
    EXPECT_TRUE(tv->isEqual(MRValue::valueWithLVTransform3D(t).get()));
    EXPECT_FALSE(tv->isEqual(p.get()));
    int x = 0;
    // The box holds the address and not the int, so it says nothing about how long x lives.
    EXPECT_EQ(MRValue::valueWithPointer(&x)->pointerValue(), &x);
}

TEST(MRValue, ArbitraryBytes) {
    // The char is followed by padding so that the double is aligned. The size worked out from the
    // encoding must include such gaps, or the copy would miss the last member.
    struct S { char c; double d; int i; } s{'a', 2.5, 7};
    Ref<MRValue> v = MRValue::valueWithBytes(&s, "{S=cdi}");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->valueSize(), sizeof(S));
    S out{};
    v->getValue(&out);
    EXPECT_EQ(out.d, 2.5);
    EXPECT_EQ(out.i, 7);
    float arr[3] = {1, 2, 3};
    Ref<MRValue> a = MRValue::valueWithBytes(arr, "[3f]");
    // The count in the encoding multiplies the element size: 3 times 4 bytes.
    EXPECT_EQ(a->valueSize(), 12u);
    // An anonymous struct of the same layout reads as a point.
    double xy[2] = {4, 5};
    EXPECT_EQ(MRValue::valueWithBytes(xy, "{?=dd}")->pointValue().x, 4);
    // Each of these is rejected with a null result, among them unclosed structs, a bit-field, an
    // array without a count, two types in a row and void, which has no size.
    for (const char* bad : {"", "{S=", "{S}", "b4", "[f]", "dd", "{S=c", "v"})
        EXPECT_FALSE(MRValue::valueWithBytes(&s, bad)) << bad;
}
