/*
 * Checks reading and writing of property lists through MRPropertyListSerialization, in XML and in
 * binary form. Reading tests build XML text or raw binary bytes, wrap them in MRData and look at
 * the returned object or at the BQError set in its place. Writing tests start from object trees,
 * and the round trip joins both directions. The binary builders lay out header, objects, offset
 * table and trailer by hand, so the positions stored in the trailer must follow any change to the
 * bytes before it.
 */
#include "platform/razador/property_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/error.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace {

// One tree with the values most easily lost in conversion: a negative number, the largest signed
// 64-bit integer, markup characters, text outside ASCII and outside the 16-bit range, empty
// strings and containers, both booleans, and a key that is not ASCII. The corruption test starts
// from it too, so growing it lengthens that test.
Ref<MRDictionary> sample() {
    Ref<MRMutableDictionary> inner = MRMutableDictionary::dictionary();
    inner->setObject(MRNumber::numberWithInt(-42).get(), MRSTR("negative").get());
    inner->setObject(MRNumber::numberWithLongLong(INT64_MAX).get(), MRSTR("big").get());
    inner->setObject(MRString::stringWithUTF8String("caf\xC3\xA9 <&> \xF0\x9F\x98\x80").get(), MRSTR("text").get());
    Ref<MRArray> list = MRArray::arrayWithObjects({MRNumber::numberWithDouble(0.1).get(), MRNumber::trueValue(),
                                                   MRNumber::falseValue(), MRSTR("").get(),
                                                   MRArray::array().get(), MRDictionary::dictionary().get()});
    uint8_t bytes[] = {0, 1, 2, 0xFF};
    return MRDictionary::dictionaryWithPairs({
        {MRSTR("inner").get(), inner.get()},
        {MRSTR("list").get(), list.get()},
        {MRSTR("data").get(), MRData::dataWithBytes(bytes, sizeof bytes).get()},
        {MRString::stringWithUTF8String("k\xC3\xA9y").get(), MRNumber::numberWithDouble(-1.5e300).get()},
    });
}

// The text goes in by size and not up to a zero byte. The format pointer is null, so callers that
// need the detected format call the serializer directly.
Ref<MRObject> parse(const std::string& text, Ref<BQError>* error, unsigned options = MRPropertyListImmutable) {
    Ref<MRData> data = MRData::dataWithBytes(text.data(), text.size());
    return MRPropertyListSerialization::propertyListWithData(data.get(), options, nullptr, error);
}

// The body is pasted in unescaped, which lets a test supply broken markup, no root or two roots.
std::string xmlDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

}  // namespace

TEST(MRPropertyListSerialization, RoundTripsInBothFormats) {
    Ref<MRDictionary> original = sample();
    for (MRPropertyListFormat format : {MRPropertyListXMLFormat, MRPropertyListBinaryFormat}) {
        Ref<BQError> error;
        Ref<MRData> data = MRPropertyListSerialization::dataWithPropertyList(original.get(), format, &error);
        ASSERT_TRUE(data) << error->localizedDescription()->UTF8String();
        // Starts as the XML value, so it is the binary pass that shows the reader setting it.
        MRPropertyListFormat read = MRPropertyListXMLFormat;
        Ref<MRObject> back = MRPropertyListSerialization::propertyListWithData(data.get(), 0, &read, &error);
        ASSERT_TRUE(back) << error->localizedDescription()->UTF8String();
        EXPECT_EQ(read, format);
        EXPECT_TRUE(back->isEqual(original.get())) << back->description()->UTF8String();
        auto* dict = dynamic_cast<MRDictionary*>(back.get());
        ASSERT_TRUE(dict);
        // Options of 0 must give immutable containers, although the inner dictionary of the sample
        // was built as a mutable one.
        EXPECT_EQ(dynamic_cast<MRMutableDictionary*>(dict), nullptr);
        auto* list = dynamic_cast<MRArray*>(dict->objectForKey(MRSTR("list").get()));
        ASSERT_TRUE(list);
        // Checks the kinds apart from the equality above: a boolean must not come back as a plain
        // integer, nor 0.1 as something other than floating point. The indices follow the order of
        // the list in sample().
        EXPECT_TRUE(static_cast<MRNumber*>(list->objectAtIndex(1))->isBoolean());
        EXPECT_TRUE(static_cast<MRNumber*>(list->objectAtIndex(0))->isFloatingPoint());
    }
}

TEST(MRPropertyListSerialization, MutabilityOptions) {
    std::string text = xmlDocument("<dict><key>a</key><array><string>x</string></array></dict>");
    Ref<BQError> error;
    Ref<MRObject> containers = parse(text, &error, MRPropertyListMutableContainers);
    // d and a are plain pointers into the tree and stay valid because containers holds the root.
    auto* d = dynamic_cast<MRMutableDictionary*>(containers.get());
    ASSERT_TRUE(d);
    auto* a = dynamic_cast<MRMutableArray*>(d->objectForKey(MRSTR("a").get()));
    ASSERT_TRUE(a);
    // This option reaches nested containers but leaves strings immutable; the second parse, with
    // the leaves option, turns the same string mutable.
    EXPECT_EQ(dynamic_cast<MRMutableString*>(a->objectAtIndex(0)), nullptr);
    Ref<MRObject> leaves = parse(text, &error, MRPropertyListMutableContainersAndLeaves);
    auto* a2 = dynamic_cast<MRArray*>(static_cast<MRDictionary*>(leaves.get())->objectForKey(MRSTR("a").get()));
    EXPECT_TRUE(dynamic_cast<MRMutableString*>(a2->objectAtIndex(0)));
}

TEST(MRPropertyListSerialization, MalformedInputGivesAnError) {
    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "<array>";
    // The tags are closed again, so the document is well formed and its depth is the one thing
    // wrong with it.
    for (int i = 0; i < 600; ++i) deep += "</array>";
    // The list covers empty input, text of neither format, a key without a value, mismatched and
    // unclosed tags, declared and undeclared entities, invalid UTF-8, a binary header without a
    // trailer, and a binary header with another version number.
    const std::string cases[] = {
        "",
        "not a property list",
        xmlDocument("<dict><key>a</key></dict>"),
        xmlDocument("<array><string>unterminated</array>"),
        xmlDocument("<integer>12"),
        xmlDocument(deep),
        "<!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + xmlDocument("<string>&e;</string>"),
        xmlDocument("<string>&undefined;</string>"),
        xmlDocument("<string>bad \xC0\xAF</string>"),
        std::string("bplist00\x09", 9),
        std::string("bplist15xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"),
    };
    for (const std::string& text : cases) {
        // A fresh error for each text, so one left by an earlier case cannot satisfy the check
        // below.
        Ref<BQError> error;
        EXPECT_FALSE(parse(text, &error)) << text;
        ASSERT_TRUE(error) << text;
        EXPECT_STREQ(error->domain()->UTF8String(), kMRPropertyListErrorDomain);
        // A lower bound and not an exact code, which leaves room for other read codes numbered
        // above it.
        EXPECT_GE(error->code(), kMRPropertyListReadCorruptError);
        EXPECT_NE(std::strlen(error->localizedDescription()->UTF8String()), 0u);
    }
    Ref<BQError> error;
    // Null data is reported like bad data, through the error, and the null format pointer must be
    // tolerated as well.
    EXPECT_FALSE(MRPropertyListSerialization::propertyListWithData(nullptr, 0, nullptr, &error));
    EXPECT_TRUE(error);
}

TEST(MRPropertyListSerialization, BinaryStringWithZeroCharacter) {
    // A binary list whose ASCII and UTF-16 strings hold a zero character:
    // refused before parsing (the parser would abort on it).
    const uint8_t ascii[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x53, 'a', 0, 'b', 8,
                             0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12};
    // 0x62 announces two big-endian units, 'a' and zero. The high byte of 'a' is zero as well, so
    // the check has to look at whole units and not at single bytes. Five bytes of object after the
    // 8-byte header put the offset table at 13, the last byte of the trailer.
    const uint8_t utf16[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x62, 0, 'a', 0, 0, 8,
                             0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 13};
    for (Ref<MRData> data : {MRData::dataWithBytes(ascii, sizeof ascii), MRData::dataWithBytes(utf16, sizeof utf16)}) {
        Ref<BQError> error;
        EXPECT_FALSE(MRPropertyListSerialization::propertyListWithData(data.get(), 0, nullptr, &error));
        ASSERT_TRUE(error);
        // Matching the text shows that the zero check refused the list, and not some other fault
        // in the hand-made bytes.
        EXPECT_NE(std::string(error->localizedDescription()->UTF8String()).find("zero character"), std::string::npos);
    }
}

TEST(MRPropertyListSerialization, CorruptBinaryFromValidOne) {
    Ref<MRData> good = MRPropertyListSerialization::dataWithPropertyList(sample().get(), MRPropertyListBinaryFormat, nullptr);
    ASSERT_TRUE(good);
    // Every single-byte change and every truncation either reads or fails
    // with an error; none may crash.
    const auto* bytes = static_cast<const uint8_t*>(good->bytes());
    for (size_t i = 0; i < good->length(); ++i) {
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            // A new copy for each change, so that just one byte differs from the good list at a
            // time.
            Ref<MRMutableData> bad = MRMutableData::dataWithData(good.get());
            // The masks flip the lowest bit, the highest bit and the whole byte. None is zero, so
            // the byte does change.
            static_cast<uint8_t*>(bad->mutableBytes())[i] ^= flip;
            Ref<BQError> error;
            Ref<MRObject> result = MRPropertyListSerialization::propertyListWithData(bad.get(), 0, nullptr, &error);
            // A flipped byte inside a string or number can still give a readable list, so success
            // is allowed; what is ruled out is a null result without an error.
            EXPECT_TRUE(result || error);
        }
        // The first i bytes, from none at all to one short of the whole. Unlike a changed byte, a
        // cut has to fail, since the trailer sits at the very end.
        Ref<MRData> cut = MRData::dataWithBytes(bytes, i);
        Ref<BQError> error;
        EXPECT_FALSE(MRPropertyListSerialization::propertyListWithData(cut.get(), 0, nullptr, &error));
        EXPECT_TRUE(error);
    }
}

TEST(MRPropertyListSerialization, WritingValuesAPropertyListCannotHold) {
    Ref<MRMutableArray> self = MRMutableArray::array();
    // The array now contains itself, so a writer that simply followed elements would not finish.
    // The reference also keeps the array alive, which is why it is emptied at the end.
    self->addObject(self.get());
    Ref<MRMutableDictionary> numberKey = MRMutableDictionary::dictionary();
    numberKey->setObject(MRSTR("v").get(), MRNumber::numberWithInt(1).get());
    // A null as the root and inside an array, a key that is not a string, a cycle, and an integer
    // above the signed 64-bit range. Both formats must refuse them with the same code.
    Ref<MRObject> cases[] = {
        Ref<MRObject>(MRNull::null()),
        MRArray::arrayWithObjects({MRSTR("a").get(), MRNull::null()}),
        numberKey,
        self,
        MRNumber::numberWithUnsignedLongLong(UINT64_MAX),
    };
    for (const Ref<MRObject>& c : cases) {
        for (MRPropertyListFormat format : {MRPropertyListXMLFormat, MRPropertyListBinaryFormat}) {
            Ref<BQError> error;
            EXPECT_FALSE(MRPropertyListSerialization::dataWithPropertyList(c.get(), format, &error));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), kMRPropertyListWriteInvalidError);
        }
        // The validity query has to agree with the writer, so that a caller who asks first is not
        // told yes and then refused.
        EXPECT_FALSE(MRPropertyListSerialization::propertyListIsValidForFormat(c.get(), MRPropertyListXMLFormat));
    }
    self->removeAllObjects();  // break the cycle
}

TEST(MRPropertyListSerialization, ValuesThatWouldReadWronglyAreRefused) {
    // Each of these was read as a different value without an error: a
    // clamped or wrapped integer, bytes decoded from text that is not
    // base64, the first of two roots.
    const struct {
        // The integers sit just past the limits: 9223372036854775808 is 2^63, one above the
        // largest value, and -9223372036854775809 is one below the smallest. 0x10000000000000000
        // is 2^64, whose low 64 bits are zero, so wrapping would read it as 0.
        std::string body;
        // A fragment looked up in the description, so the words around it may vary.
        const char* reason;
    } cases[] = {
        {"<integer>999999999999999999999999999</integer>", "integer out of range"},
        {"<integer>-9223372036854775809</integer>", "integer out of range"},
        {"<integer>9223372036854775808</integer>", "integer out of range"},
        {"<integer>0x10000000000000000</integer>", "integer out of range"},
        {"<integer>12abc</integer>", "malformed integer"},
        {"<integer></integer>", "malformed integer"},
        {"<integer/>", "malformed integer"},
        {"<data>!!!!</data>", "base64 alphabet"},
        {"<data>AA=A</data>", "after its padding"},
        {"<data>QUJDRA</data>", "wrong length or padding"},
        {"<data>A===</data>", "wrong length or padding"},
        {"<integer>1</integer><string>second</string>", "more than one root value"},
        {"<array/><array/>", "more than one root value"},
    };
    // Of the base64 cases, QUJDRA has six characters and lacks the two padding signs that would
    // complete its second group of four. A=== carries six bits, too few for one byte, and AA=A
    // goes on after padding has begun.
    for (const auto& c : cases) {
        Ref<BQError> error;
        EXPECT_FALSE(parse(xmlDocument(c.body), &error)) << c.body;
        ASSERT_TRUE(error) << c.body;
        EXPECT_NE(std::string(error->localizedDescription()->UTF8String()).find(c.reason), std::string::npos)
            << c.body << ": " << error->localizedDescription()->UTF8String();
    }
}

TEST(MRPropertyListSerialization, IntegersAtTheEndsOfTheRangeAndBase64Forms) {
    // Both ends of the range are included. The magnitude of the smallest value, 2^63, does not fit
    // a signed 64-bit integer, so it cannot be read as positive and then negated in that type.
    // Surrounding spaces, a plus sign and signed hexadecimal are accepted.
    const struct {
        std::string body;
        long long value;
    } integers[] = {
        {"<integer>9223372036854775807</integer>", INT64_MAX},
        {"<integer>-9223372036854775808</integer>", INT64_MIN},
        {"<integer> +42 </integer>", 42},
        {"<integer>0x7fffffffffffffff</integer>", INT64_MAX},
        {"<integer>-0x10</integer>", -16},
    };
    for (const auto& c : integers) {
        Ref<BQError> error;
        Ref<MRObject> value = parse(xmlDocument(c.body), &error);
        auto* number = dynamic_cast<MRNumber*>(value.get());
        ASSERT_TRUE(number) << c.body;
        EXPECT_EQ(number->longLongValue(), c.value) << c.body;
    }
    Ref<BQError> error;
    // Line breaks and tabs must be dropped before the characters are grouped in fours: QUJD gives
    // ABC and RA== gives D.
    Ref<MRObject> data = parse(xmlDocument("<data>\n\tQUJD\n\tRA==\n</data>"), &error);
    auto* bytes = dynamic_cast<MRData*>(data.get());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(static_cast<const char*>(bytes->bytes()), bytes->length()), "ABCD");
    // Empty data is a valid value of length zero, unlike the empty integer, which is malformed.
    Ref<MRObject> empty = parse(xmlDocument("<data></data>"), &error);
    ASSERT_TRUE(dynamic_cast<MRData*>(empty.get()));
    EXPECT_EQ(static_cast<MRData*>(empty.get())->length(), 0u);
}

TEST(MRPropertyListSerialization, BinaryIntegersOfSixteenBytesMustFitSixtyFourBits) {
    // A 16-byte integer object: its high half may only extend the sign of
    // the low half, which is what the parser reads.
    auto list = [](uint64_t high, uint64_t low) {
        // In 0x14 the high digit marks an integer and the low digit gives its size as a power of
        // two: 2^4 is 16 bytes.
        std::vector<uint8_t> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x14};
        // Numbers in a binary list are big-endian, so the shift runs from the top byte down to the
        // lowest.
        for (int i = 7; i >= 0; --i) b.push_back(static_cast<uint8_t>(high >> (8 * i)));
        for (int i = 7; i >= 0; --i) b.push_back(static_cast<uint8_t>(low >> (8 * i)));
        b.push_back(8);  // the offset table: object 0 at 8
        uint8_t trailer[32] = {};
        // Bytes 6 and 7 give the width of an offset and of a reference, byte 15 is the low end of
        // the object count, and byte 31 the low end of the table position. The root index in bytes
        // 16 to 23 stays 0.
        trailer[6] = 1;
        trailer[7] = 1;
        trailer[15] = 1;
        // The table follows 8 bytes of header, 1 of marker and 16 of integer: 25.
        trailer[31] = 25;
        b.insert(b.end(), trailer, trailer + 32);
        return MRData::dataWithBytes(b.data(), b.size());
    };
    // Reading the low half alone would turn the refused pairs into wrong values: {0, UINT64_MAX}
    // is 2^64 - 1 but would read as -1, {1, 0} is 2^64 but would read as 0, and {UINT64_MAX, 5} is
    // 5 - 2^64 but would read as 5.
    const struct {
        uint64_t high, low;
        bool reads;
    } cases[] = {
        {0, 5, true}, {UINT64_MAX, static_cast<uint64_t>(-5), true}, {0, UINT64_MAX, false}, {1, 0, false},
        {UINT64_MAX, 5, false},
    };
    for (const auto& c : cases) {
        Ref<BQError> error;
        Ref<MRObject> value = MRPropertyListSerialization::propertyListWithData(list(c.high, c.low).get(), 0, nullptr, &error);
        EXPECT_EQ(value != nullptr, c.reads) << c.high << " " << c.low;
        if (value) EXPECT_EQ(static_cast<MRNumber*>(value.get())->longLongValue(), static_cast<long long>(c.low));
        else EXPECT_NE(std::string(error->localizedDescription()->UTF8String()).find("integer out of range"), std::string::npos);
    }
}

// A binary list of one object: its marker and payload.
Ref<MRData> binaryOfOne(std::vector<uint8_t> object) {
    std::vector<uint8_t> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    b.insert(b.end(), object.begin(), object.end());
    // Taken before the offset byte is added, because the table begins there. It is stored in one
    // byte, so the object may be at most 247 bytes long after the 8-byte header.
    const uint8_t table = static_cast<uint8_t>(b.size());
    b.push_back(8);  // the offset table: object 0 at 8
    uint8_t trailer[32] = {};
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 1;
    trailer[31] = table;
    b.insert(b.end(), trailer, trailer + 32);
    return MRData::dataWithBytes(b.data(), b.size());
}

// Takes the bit pattern and not a double, so a test can state an exact NaN. In 0x33 the low digit
// means 2^3, an 8-byte big-endian floating-point number.
std::vector<uint8_t> binaryDate(uint64_t bits) {
    std::vector<uint8_t> o = {0x33};
    for (int i = 7; i >= 0; --i) o.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    return o;
}

uint64_t bitsOf(double v) {
    uint64_t bits;
    // Copying the bytes reads the representation without the undefined behavior of a pointer cast
    // between unrelated types.
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

std::vector<uint8_t> binaryUTF16(std::initializer_list<uint16_t> units) {
    // The count shares a byte with the marker, so this works for up to 14 units: 15 means that a
    // separate count follows, and 16 or more would alter the marker itself. Surrogates go in
    // unchecked, which the tests for lone ones need.
    std::vector<uint8_t> o = {static_cast<uint8_t>(0x60 | units.size())};
    for (uint16_t u : units) {
        o.push_back(static_cast<uint8_t>(u >> 8));
        o.push_back(static_cast<uint8_t>(u));
    }
    return o;
}

// Binary dates read as the seconds written, the negative ones and those with
// a fraction included (libplist's whole seconds and microseconds read -1.5
// as -0.5 and -0.25 as 0.25).
TEST(MRPropertyListSerialization, BinaryDatesReadAsWritten) {
    // The last two values lie at the ends of the accepted range, half a second below 2^31 and
    // exactly -2^31.
    for (double seconds : {-1.5, -0.25, -86400.75, 0.1, 123456.25, 2147483647.5, -2147483648.0}) {
        Ref<BQError> error;
        Ref<MRObject> value = MRPropertyListSerialization::propertyListWithData(
            binaryOfOne(binaryDate(bitsOf(seconds))).get(), 0, nullptr, &error);
        auto* n = dynamic_cast<MRNumber*>(value.get());
        ASSERT_TRUE(n) << seconds;
        // Exact comparison is right even for 0.1, because the same 64 bits went into the list and
        // no arithmetic should touch them.
        EXPECT_EQ(n->doubleValue(), seconds);
    }
}

// Dates that are no dates (not a number, a day that does not exist, beyond
// what a date holds) and strings with a lone UTF-16 surrogate were read as
// some other value; they are refused as bad base64 is, and the good forms
// beside them still read.
TEST(MRPropertyListSerialization, DatesAndStringsThatAreNotAreRefused) {
    // NaN and infinity need just the word "date" in the description. The range is open at the top:
    // 2^31 is refused here, while 2147483647.5 reads in the test above. The pair 0xD83D 0xDE00
    // reads because it encodes one character, U+1F600.
    const struct {
        const char* what;
        Ref<MRData> data;
        const char* reason;  // null: reads
    } cases[] = {
        {"binary date NaN", binaryOfOne(binaryDate(0x7FF8000000000000ull)), "date"},
        {"binary date infinite", binaryOfOne(binaryDate(bitsOf(INFINITY))), "date"},
        {"binary date 1e300", binaryOfOne(binaryDate(bitsOf(1e300))), "date out of range"},
        {"binary date 2^31", binaryOfOne(binaryDate(bitsOf(2147483648.0))), "date out of range"},
        {"binary date -1.5", binaryOfOne(binaryDate(bitsOf(-1.5))), nullptr},
        {"binary lone high surrogate", binaryOfOne(binaryUTF16({'a', 0xD800})), "unpaired surrogate"},
        {"binary lone low surrogate", binaryOfOne(binaryUTF16({0xDC00, 'a'})), "unpaired surrogate"},
        {"binary high then no low", binaryOfOne(binaryUTF16({0xD83D, 'a'})), "unpaired surrogate"},
        {"binary surrogate pair", binaryOfOne(binaryUTF16({0xD83D, 0xDE00})), nullptr},
    };
    // A malformed date names a day or time that does not exist: 29 February fails in 2023 and
    // reads in 2024, and hour 24, minute 60 and second 60 fail. An out-of-range date is a real one
    // too far from 2001. In the strings, 56320 is 0xDC00, a low surrogate; 0x110000 is one past
    // the last code point; and the bytes ED A0 80 spell a surrogate directly.
    const struct {
        const char* body;
        const char* reason;
    } xml[] = {
        {"<date>9999-99-99T00:00:00Z</date>", "malformed date"},
        {"<date>9999-99-99</date>", "malformed date"},
        {"<date>2024-02-30T00:00:00Z</date>", "malformed date"},
        {"<date>2023-02-29T00:00:00Z</date>", "malformed date"},
        {"<date>2024-01-01T24:00:00Z</date>", "malformed date"},
        {"<date>2024-01-01T00:60:00Z</date>", "malformed date"},
        {"<date>2024-01-01T00:00:60Z</date>", "malformed date"},
        {"<date>nan</date>", "malformed date"},
        {"<date></date>", "malformed date"},
        {"<date/>", "malformed date"},
        {"<date>2100-01-01T00:00:00Z</date>", "date out of range"},
        {"<date>1900-01-01T00:00:00Z</date>", "date out of range"},
        {"<date>2024-02-29T23:59:59Z</date>", nullptr},
        {"<date>2001-01-01T00:00:00Z</date>", nullptr},
        {"<date>2069-01-19T03:14:07Z</date>", nullptr},   // 2^31 - 1 seconds on
        {"<date>2069-01-19T03:14:08Z</date>", "date out of range"},
        {"<date>1932-12-13T20:45:52Z</date>", nullptr},   // 2^31 seconds before
        {"<date>1932-12-13T20:45:51Z</date>", "date out of range"},
        {"<string>&#xD800;</string>", "unpaired surrogate"},
        {"<string>a&#56320;b</string>", "unpaired surrogate"},
        {"<string>&#x110000;</string>", "character reference"},
        {"<string>\xED\xA0\x80</string>", "UTF-8"},
        {"<string>&#x1F600;</string>", nullptr},
    };
    // The assertion inside returns from the lambda alone, so a failed case does not stop the ones
    // after it. That form of assertion also requires the lambda to return nothing.
    auto check = [](const char* what, const MRData* data, const char* reason) {
        Ref<BQError> error;
        Ref<MRObject> value = MRPropertyListSerialization::propertyListWithData(data, 0, nullptr, &error);
        if (!reason) {
            // The error may be null here, hence the test before its text is used.
            EXPECT_TRUE(value) << what << ": " << (error ? error->localizedDescription()->UTF8String() : "");
            return;
        }
        EXPECT_FALSE(value) << what;
        ASSERT_TRUE(error) << what;
        EXPECT_EQ(error->code(), kMRPropertyListReadCorruptError) << what;
        EXPECT_NE(std::string(error->localizedDescription()->UTF8String()).find(reason), std::string::npos)
            << what << ": " << error->localizedDescription()->UTF8String();
    };
    for (const auto& c : cases) check(c.what, c.data.get(), c.reason);
    for (const auto& c : xml) {
        std::string text = xmlDocument(c.body);
        // The temporary data object lives until the end of this statement, so the plain pointer is
        // valid throughout the call.
        check(c.body, MRData::dataWithBytes(text.data(), text.size()).get(), c.reason);
    }
    // The dates that read are seconds from 2001-01-01.
    std::string leap = xmlDocument("<date>2001-01-02T00:00:01Z</date>");
    Ref<BQError> error;
    Ref<MRObject> day = parse(leap, &error);
    ASSERT_TRUE(day);
    // One day of 86400 seconds plus one second.
    EXPECT_EQ(static_cast<MRNumber*>(day.get())->doubleValue(), 86401.0);
}

TEST(MRPropertyListSerialization, LongArraysOfOneSharedObjectReadWhole) {
    // One array of n references to one string object: every element reads,
    // in order; past the node bound the list is refused before parsing.
    auto list = [](uint32_t n) {
        // A low digit of 0xF says the count follows as an integer object; 0x12 introduces one of
        // 2^2, or 4, bytes.
        std::vector<uint8_t> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xAF, 0x12};
        for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(n >> (8 * i)));
        // One byte per reference is enough, since the list has two objects however large n is.
        b.insert(b.end(), n, 0x01);
        // For n = 200000 the string starts at 200014, after 14 bytes of header, marker and count
        // and then n references. That does not fit in two bytes, so the table uses 4-byte offsets.
        uint32_t stringAt = static_cast<uint32_t>(b.size());
        b.insert(b.end(), {0x52, 'h', 'i'});
        uint32_t table = static_cast<uint32_t>(b.size());
        for (uint32_t offset : {8u, stringAt})
            for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(offset >> (8 * i)));
        uint8_t trailer[32] = {};
        trailer[6] = 4;
        trailer[7] = 1;
        trailer[15] = 2;
        // Writes the table position big-endian into the last four bytes of the trailer; its upper
        // four bytes stay zero.
        for (int i = 0; i < 4; ++i) trailer[31 - i] = static_cast<uint8_t>(table >> (8 * i));
        b.insert(b.end(), trailer, trailer + 32);
        return MRData::dataWithBytes(b.data(), b.size());
    };
    Ref<BQError> error;
    Ref<MRObject> read = MRPropertyListSerialization::propertyListWithData(list(200000).get(), 0, nullptr, &error);
    auto* array = dynamic_cast<MRArray*>(read.get());
    ASSERT_TRUE(array) << (error ? error->localizedDescription()->UTF8String() : "");
    ASSERT_EQ(array->count(), 200000u);
    // The first, a middle and the last element, enough to notice a list cut short or filled in
    // part.
    for (size_t i : {size_t(0), size_t(99999), size_t(199999)})
        EXPECT_TRUE(array->objectAtIndex(i)->isEqual(MRSTR("hi").get()));
    // About a million references to a single string: the bound counts references as they expand
    // and not the two stored objects.
    EXPECT_FALSE(MRPropertyListSerialization::propertyListWithData(list(1u << 20).get(), 0, nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_NE(std::string(error->localizedDescription()->UTF8String()).find("too many objects"), std::string::npos);
}
