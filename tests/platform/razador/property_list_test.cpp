#include "platform/razador/property_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/error.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace {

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

Ref<MRObject> parse(const std::string& text, Ref<BQError>* error, unsigned options = MRPropertyListImmutable) {
    Ref<MRData> data = MRData::dataWithBytes(text.data(), text.size());
    return MRPropertyListSerialization::propertyListWithData(data.get(), options, nullptr, error);
}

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
        MRPropertyListFormat read = MRPropertyListXMLFormat;
        Ref<MRObject> back = MRPropertyListSerialization::propertyListWithData(data.get(), 0, &read, &error);
        ASSERT_TRUE(back) << error->localizedDescription()->UTF8String();
        EXPECT_EQ(read, format);
        EXPECT_TRUE(back->isEqual(original.get())) << back->description()->UTF8String();
        auto* dict = dynamic_cast<MRDictionary*>(back.get());
        ASSERT_TRUE(dict);
        EXPECT_EQ(dynamic_cast<MRMutableDictionary*>(dict), nullptr);
        auto* list = dynamic_cast<MRArray*>(dict->objectForKey(MRSTR("list").get()));
        ASSERT_TRUE(list);
        EXPECT_TRUE(static_cast<MRNumber*>(list->objectAtIndex(1))->isBoolean());
        EXPECT_TRUE(static_cast<MRNumber*>(list->objectAtIndex(0))->isFloatingPoint());
    }
}

TEST(MRPropertyListSerialization, MutabilityOptions) {
    std::string text = xmlDocument("<dict><key>a</key><array><string>x</string></array></dict>");
    Ref<BQError> error;
    Ref<MRObject> containers = parse(text, &error, MRPropertyListMutableContainers);
    auto* d = dynamic_cast<MRMutableDictionary*>(containers.get());
    ASSERT_TRUE(d);
    auto* a = dynamic_cast<MRMutableArray*>(d->objectForKey(MRSTR("a").get()));
    ASSERT_TRUE(a);
    EXPECT_EQ(dynamic_cast<MRMutableString*>(a->objectAtIndex(0)), nullptr);
    Ref<MRObject> leaves = parse(text, &error, MRPropertyListMutableContainersAndLeaves);
    auto* a2 = dynamic_cast<MRArray*>(static_cast<MRDictionary*>(leaves.get())->objectForKey(MRSTR("a").get()));
    EXPECT_TRUE(dynamic_cast<MRMutableString*>(a2->objectAtIndex(0)));
}

TEST(MRPropertyListSerialization, MalformedInputGivesAnError) {
    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "<array>";
    for (int i = 0; i < 600; ++i) deep += "</array>";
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
        Ref<BQError> error;
        EXPECT_FALSE(parse(text, &error)) << text;
        ASSERT_TRUE(error) << text;
        EXPECT_STREQ(error->domain()->UTF8String(), kMRPropertyListErrorDomain);
        EXPECT_GE(error->code(), kMRPropertyListReadCorruptError);
        EXPECT_NE(std::strlen(error->localizedDescription()->UTF8String()), 0u);
    }
    Ref<BQError> error;
    EXPECT_FALSE(MRPropertyListSerialization::propertyListWithData(nullptr, 0, nullptr, &error));
    EXPECT_TRUE(error);
}

TEST(MRPropertyListSerialization, BinaryStringWithZeroCharacter) {
    // A binary list whose ASCII and UTF-16 strings hold a zero character:
    // refused before parsing (the parser would abort on it).
    const uint8_t ascii[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x53, 'a', 0, 'b', 8,
                             0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12};
    const uint8_t utf16[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x62, 0, 'a', 0, 0, 8,
                             0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 13};
    for (Ref<MRData> data : {MRData::dataWithBytes(ascii, sizeof ascii), MRData::dataWithBytes(utf16, sizeof utf16)}) {
        Ref<BQError> error;
        EXPECT_FALSE(MRPropertyListSerialization::propertyListWithData(data.get(), 0, nullptr, &error));
        ASSERT_TRUE(error);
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
            Ref<MRMutableData> bad = MRMutableData::dataWithData(good.get());
            static_cast<uint8_t*>(bad->mutableBytes())[i] ^= flip;
            Ref<BQError> error;
            Ref<MRObject> result = MRPropertyListSerialization::propertyListWithData(bad.get(), 0, nullptr, &error);
            EXPECT_TRUE(result || error);
        }
        Ref<MRData> cut = MRData::dataWithBytes(bytes, i);
        Ref<BQError> error;
        EXPECT_FALSE(MRPropertyListSerialization::propertyListWithData(cut.get(), 0, nullptr, &error));
        EXPECT_TRUE(error);
    }
}

TEST(MRPropertyListSerialization, WritingValuesAPropertyListCannotHold) {
    Ref<MRMutableArray> self = MRMutableArray::array();
    self->addObject(self.get());
    Ref<MRMutableDictionary> numberKey = MRMutableDictionary::dictionary();
    numberKey->setObject(MRSTR("v").get(), MRNumber::numberWithInt(1).get());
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
        EXPECT_FALSE(MRPropertyListSerialization::propertyListIsValidForFormat(c.get(), MRPropertyListXMLFormat));
    }
    self->removeAllObjects();  // break the cycle
}
