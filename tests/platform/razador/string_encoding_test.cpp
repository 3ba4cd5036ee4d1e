/*
 * Checks conversions between Roman bytes, UTF-8 and UTF-16, including the inputs that the strict
 * converters must refuse.
 */
#include "platform/razador/string_encoding.h"

#include <gtest/gtest.h>

using namespace mr;

TEST(StringEncoding, RomanTableRoundTripsEveryByte) {
    for (int b = 0; b < 256; ++b) {
        uint8_t back = 0;
        // Getting each byte back means that no two bytes share a character.
        ASSERT_TRUE(unicodeToRoman(romanToUnicode(static_cast<uint8_t>(b)), &back)) << b;
        EXPECT_EQ(back, b);
    }
    // The round trip would pass with any one-to-one table, so these fixed entries pin down the
    // actual mapping.
    EXPECT_EQ(romanToUnicode(0x80), u'\u00C4');
    EXPECT_EQ(romanToUnicode(0xA5), u'\u2022');
    EXPECT_EQ(romanToUnicode(0xDB), u'\u20AC');
    EXPECT_EQ(romanToUnicode(0xFF), u'\u02C7');
    uint8_t b;
    EXPECT_FALSE(unicodeToRoman(u'\u4E2D', &b));
}

TEST(StringEncoding, UTF8ToUTF16) {
    std::u16string out;
    // Ten bytes form characters of 1, 2, 3 and 4 bytes; the last becomes a surrogate pair, giving
    // five units.
    ASSERT_TRUE(utf8ToUTF16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 10, out));
    EXPECT_EQ(out, u"a\u00E9\u20AC\U0001F600");
    struct Bad { const char* bytes; size_t length; } bad[] = {
        {"\xC0\xAF", 2},          // overlong
        {"\xED\xA0\x80", 3},      // encoded surrogate
        {"\xF4\x90\x80\x80", 4},  // above U+10FFFF
        {"\xE2\x82", 2},          // truncated
        {"\x80", 1},              // stray continuation
        {"\xFF", 1},
    };
    for (const Bad& c : bad) EXPECT_FALSE(utf8ToUTF16(c.bytes, c.length, out)) << c.bytes;
}

TEST(StringEncoding, UTF16ToUTF8StrictAndLenient) {
    std::string out;
    std::u16string ok = u"x\U0001F600";
    ASSERT_TRUE(utf16ToUTF8(ok.data(), ok.size(), out));
    EXPECT_EQ(out, "x\xF0\x9F\x98\x80");
    char16_t lone[] = {u'a', 0xD800, u'b'};
    EXPECT_FALSE(utf16ToUTF8(lone, 3, out));
    utf16ToUTF8Lenient(lone, 3, out);
    // The lone unit becomes U+FFFD. The literal is split so that b is not read as another
    // hexadecimal digit.
    EXPECT_EQ(out, "a\xEF\xBF\xBD" "b");
}
