/*
 * Checks MRString and MRMutableString: conversion from and to UTF-8 and Roman, comparison,
 * formatting and editing. Text may be held in eight-bit or wide form, and the tests require
 * equality, hash and conversions to depend on the characters and not on that form.
 */
#include "platform/razador/string.h"

#include <gtest/gtest.h>

#include "platform/razador/number.h"

TEST(MRString, UTF8AndLength) {
    Ref<MRString> s = MRString::stringWithUTF8String("caf\xC3\xA9 \xF0\x9F\x98\x80");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->length(), 7u);  // the emoji is two UTF-16 units
    EXPECT_STREQ(s->UTF8String(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(s->characterAtIndex(3), u'\u00E9');
    // Invalid UTF-8 and a null pointer both give a null string, with no partial result.
    EXPECT_FALSE(MRString::stringWithUTF8String("bad \xC0\xAF"));
    EXPECT_FALSE(MRString::stringWithUTF8String(nullptr));
}

TEST(MRString, EightBitFastPath) {
    Ref<MRString> ascii = MRString::stringWithUTF8String("opacity");
    EXPECT_TRUE(ascii->isEightBit());
    EXPECT_STREQ(ascii->cStringPtr(mr::kEncodingRoman), "opacity");
    // Compares pointers and not text: for ASCII both calls must return the same buffer.
    EXPECT_EQ(ascii->UTF8String(), ascii->cStringPtr(mr::kEncodingRoman));  // no conversion
    // Roman bytes: 0x8E is e-acute.
    Ref<MRString> roman = MRString::stringWithCString("caf\x8E", mr::kEncodingRoman);
    EXPECT_STREQ(roman->cStringPtr(mr::kEncodingRoman), "caf\x8E");
    // 0x8E on its own is not UTF-8, so there is no direct pointer to give; UTF8String converts
    // instead.
    EXPECT_EQ(roman->cStringPtr(mr::kEncodingUTF8), nullptr);
    EXPECT_STREQ(roman->UTF8String(), "caf\xC3\xA9");
    Ref<MRString> wide = MRString::stringWithUTF8String("caf\xC3\xA9");
    // The accented letter exists in Roman, yet text made from UTF-8 with it is held wide. Roman
    // bytes are then available through getCString, which converts.
    EXPECT_FALSE(wide->isEightBit());
    EXPECT_EQ(wide->cStringPtr(mr::kEncodingRoman), nullptr);
    EXPECT_TRUE(roman->isEqual(wide.get()));
    // Equal strings must hash alike, or a dictionary lookup would depend on how the key was
    // created.
    EXPECT_EQ(roman->hash(), wide->hash());
    char buffer[8];
    ASSERT_TRUE(wide->getCString(buffer, sizeof buffer, mr::kEncodingRoman));
    EXPECT_STREQ(buffer, "caf\x8E");
    // Four characters and the closing zero need five bytes.
    EXPECT_FALSE(wide->getCString(buffer, 4, mr::kEncodingRoman));  // no room for the zero
    EXPECT_FALSE(MRString::stringWithUTF8String("\xE4\xB8\xAD")->getCString(buffer, sizeof buffer, mr::kEncodingRoman));
}

TEST(MRString, CompareAndEquality) {
    Ref<MRString> a = MRSTR("apple"), b = MRSTR("banana"), a2 = MRString::stringWithUTF8String("apple");
    EXPECT_EQ(a->compare(b.get()), MROrderedAscending);
    EXPECT_EQ(b->compare(a.get()), MROrderedDescending);
    EXPECT_EQ(a->compare(a2.get()), MROrderedSame);
    // A string that is a prefix of another sorts before it.
    EXPECT_EQ(MRSTR("app")->compare(a.get()), MROrderedAscending);
    EXPECT_EQ(MRSTR("APPLE")->compare(a.get(), MRCaseInsensitiveSearch), MROrderedSame);
    EXPECT_TRUE(a->isEqual(a2.get()));
    EXPECT_EQ(a->hash(), a2->hash());
    EXPECT_FALSE(a->isEqual(MRNumber::numberWithInt(1).get()));
}

TEST(MRString, FormatWithObjects) {
    Ref<MRString> s = MRString::stringWithFormat("%@ is %d, %@", MRSTR("x").get(), 3, MRNumber::numberWithDouble(0.5).get());
    EXPECT_STREQ(s->UTF8String(), "x is 3, 0.5");
}

TEST(MRString, MutableString) {
    Ref<MRMutableString> m = MRMutableString::string();
    m->appendUTF8String("ab");
    EXPECT_TRUE(m->isEightBit());
    m->appendUTF8String("\xC3\xA9");
    m->appendFormat("%d", 7);
    EXPECT_STREQ(m->UTF8String(), "ab\xC3\xA9" "7");
    // Start and length count UTF-16 units: from index 1, two units are b and the accented letter,
    // although the latter takes two bytes in UTF-8.
    m->deleteCharacters(1, 2);
    EXPECT_STREQ(m->UTF8String(), "a7");
    // The copy is an immutable snapshot, so the later append must not show in it.
    Ref<MRObject> frozen = m->copy();
    m->appendUTF8String("!");
    EXPECT_STREQ(static_cast<MRString*>(frozen.get())->UTF8String(), "a7");
    EXPECT_EQ(dynamic_cast<MRMutableString*>(frozen.get()), nullptr);
    Ref<MRString> d = m->description();
    // A mutable string may not hand itself out as its description, or later edits would change
    // text the caller has kept.
    EXPECT_NE(static_cast<MRObject*>(d.get()), static_cast<MRObject*>(m.get()));
}
