/*
 * Exercises the C interface for objects, strings, numbers, collections, URLs and property lists.
 * Objects from Create and Copy calls belong to the test, which releases them itself, often in one
 * loop at the end, while Get calls hand out borrowed values. Several tests read retain counts
 * directly, so an additional retain or release between two checks changes their result. C handles
 * and the MR classes are used interchangeably: a Ref's pointer goes straight into C calls, and
 * methods are called on C handles.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "helvin/Boquel.h"
#include "platform/boquel/type_registry.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

TEST(BQObject, RetainReleaseEqualHash) {
    BQStringRef s = BQStringCreateWithCString("layer", kBQStringEncodingUTF8);
    EXPECT_EQ(BQGetRetainCount(s), 1);
    EXPECT_EQ(BQRetain(s), s);
    EXPECT_EQ(BQGetRetainCount(s), 2);
    BQRelease(s);
    // The same text from another encoding is a separate object that must still be equal. Its hash
    // must match too, or a dictionary could not find a key through an equal string.
    BQStringRef t = BQStringCreateWithCString("layer", kBQStringEncodingRoman);
    EXPECT_TRUE(BQEqual(s, t));
    EXPECT_EQ(BQHash(s), BQHash(t));
    EXPECT_FALSE(BQEqual(s, nullptr));
    // A string's description is its own text. The copy is owned by the caller whether or not it is
    // a new object, so it gets its own release.
    BQStringRef d = BQCopyDescription(s);
    EXPECT_TRUE(BQEqual(d, s));
    BQRelease(d);
    BQRelease(s);
    BQRelease(t);
    BQRelease(nullptr);  // nothing
}

// Mutable and immutable strings share one type ID, so the ID cannot tell whether an object may be
// changed. Booleans have an ID apart from numbers, even though kBQBooleanTrue is the same object
// as MRNumber::trueValue().
TEST(BQObject, TypeIDsOfBuiltInObjects) {
    Ref<MRMutableString> ms = MRMutableString::string();
    EXPECT_EQ(BQGetTypeID(MRSTR("x").get()), BQStringGetTypeID());
    EXPECT_EQ(BQGetTypeID(ms.get()), BQStringGetTypeID());
    EXPECT_EQ(BQGetTypeID(MRNumber::numberWithInt(1).get()), BQNumberGetTypeID());
    EXPECT_EQ(BQGetTypeID(kBQBooleanTrue), BQBooleanGetTypeID());
    EXPECT_EQ(BQGetTypeID(MRMutableArray::array().get()), BQArrayGetTypeID());
    EXPECT_EQ(BQGetTypeID(MRDictionary::dictionary().get()), BQDictionaryGetTypeID());
    EXPECT_EQ(BQGetTypeID(kBQNull), BQNullGetTypeID());
    EXPECT_NE(BQStringGetTypeID(), BQNumberGetTypeID());
    BQStringRef name = BQCopyTypeIDDescription(BQArrayGetTypeID());
    EXPECT_STREQ(name->UTF8String(), "BQArray");
    BQRelease(name);
}

namespace {
// The bytes that follow each registered instance. The finalizer writes through finalized, so it
// has to point at a live counter before the last release.
struct LayerRecord {
    double opacity;
    int* finalized;
};
// Runs during creation and sets only opacity, leaving finalized for the test to fill in.
void layerInit(BQTypeRef layer) { static_cast<LayerRecord*>(BQRuntimeGetInstanceData(layer))->opacity = 1; }
void layerFinalize(BQTypeRef layer) { ++*static_cast<LayerRecord*>(BQRuntimeGetInstanceData(layer))->finalized; }
// Has static storage because the registry hands back this very address, not a copy. The init and
// finalize entries are filled in and the callbacks after them are null.
const BQRuntimeClass kLayerClass = {0, "LVBQLayer", layerInit, layerFinalize, nullptr, nullptr, nullptr};
}  // namespace

TEST(BQObject, RegisteredCTypes) {
    BQTypeID id = BQRuntimeRegisterClass(&kLayerClass);
    ASSERT_NE(id, static_cast<BQTypeID>(kBQNotATypeID));
    EXPECT_EQ(BQRuntimeGetClassWithTypeID(id), &kLayerClass);
    int finalized = 0;
    // The size covers only the record; the object's own header is not counted by the caller.
    BQTypeRef layer = BQRuntimeCreateInstance(id, sizeof(LayerRecord));
    auto* record = static_cast<LayerRecord*>(BQRuntimeGetInstanceData(layer));
    EXPECT_EQ(record->opacity, 1);
    record->finalized = &finalized;
    EXPECT_EQ(BQGetTypeID(layer), id);
    BQStringRef d = BQCopyDescription(layer);
    char expected[64];
    // Without a description callback the text is built from the class name and the instance's
    // address, so the expected string has to be formatted at run time.
    std::snprintf(expected, sizeof expected, "<LVBQLayer %p>", layer);
    EXPECT_STREQ(d->UTF8String(), expected);
    BQRelease(d);
    // Identity equality without an equal callback; usable as a key.
    BQTypeRef other = BQRuntimeCreateInstance(id, sizeof(LayerRecord));
    // Both instances share one counter, so it reads 2 once each has been finalized exactly once.
    static_cast<LayerRecord*>(BQRuntimeGetInstanceData(other))->finalized = &finalized;
    EXPECT_FALSE(BQEqual(layer, other));
    // A balanced retain and release must not run the finalizer; only the release that drops the
    // last reference does.
    BQRetain(layer);
    BQRelease(layer);
    EXPECT_EQ(finalized, 0);
    BQRelease(layer);
    BQRelease(other);
    EXPECT_EQ(finalized, 2);
    // An ID that was never registered yields null, not an untyped instance.
    EXPECT_EQ(BQRuntimeCreateInstance(99999, 8), nullptr);
    // Asking for the record of an object that is not a runtime instance also gives null, so the
    // result needs a check when the type is unknown.
    EXPECT_EQ(BQRuntimeGetInstanceData(MRSTR("not an instance").get()), nullptr);
}

TEST(BQString, EncodingsAndDirectText) {
    BQStringRef roman = BQStringCreateWithCString("na\x8Fve", kBQStringEncodingRoman);  // 0x8F is e-grave
    // The direct pointer is available in the encoding the string was made from, with the original
    // bytes.
    EXPECT_STREQ(BQStringGetCStringPtr(roman, kBQStringEncodingRoman), "na\x8Fve");
    EXPECT_EQ(BQStringGetCharacterAtIndex(roman, 2), 0x00E8);
    char utf8[16];
    // The accented letter takes two bytes in UTF-8, so five characters become six bytes plus the
    // terminating null, 7 of the 16 available.
    ASSERT_TRUE(BQStringGetCString(roman, utf8, sizeof utf8, kBQStringEncodingUTF8));
    EXPECT_STREQ(utf8, "na\xC3\xA8ve");
    // Three bytes cannot hold the text, so the call reports failure. The same buffer is read again
    // below, which requires its six bytes of text to be intact after this call.
    EXPECT_FALSE(BQStringGetCString(roman, utf8, 3, kBQStringEncodingUTF8));
    BQStringRef same = BQStringCreateWithBytes(reinterpret_cast<const uint8_t*>(utf8), 6, kBQStringEncodingUTF8);
    EXPECT_EQ(BQStringCompare(roman, same, 0), kBQCompareEqualTo);
    BQStringRef upper = BQStringCreateWithCString("NA\xC3\x88VE", kBQStringEncodingUTF8);
    EXPECT_EQ(BQStringCompare(roman, upper, kBQCompareCaseInsensitive), kBQCompareEqualTo);
    EXPECT_NE(BQStringCompare(roman, upper, 0), kBQCompareEqualTo);
    // The byte 0xFF cannot occur in UTF-8, so no string is made and there is nothing to release.
    EXPECT_EQ(BQStringCreateWithCString("\xFF", kBQStringEncodingUTF8), nullptr);
    // Static because the string made without copying keeps using this memory, which must outlive
    // it.
    static const char kStatic[] = "static";
    BQStringRef noCopy = BQStringCreateWithCStringNoCopy(kStatic, kBQStringEncodingASCII);
    // Compares addresses, not text: the pointer is the caller's own array. ASCII bytes mean the
    // same in Roman, so asking for the other encoding still gives direct access.
    EXPECT_EQ(BQStringGetCStringPtr(noCopy, kBQStringEncodingRoman), kStatic);
    BQMutableStringRef m = BQStringCreateMutableCopy(noCopy);
    BQStringAppendCString(m, "!", kBQStringEncodingUTF8);
    // "static" has 6 characters and the appended "!" makes 7. Only the mutable copy grows; kStatic
    // is untouched.
    EXPECT_EQ(BQStringGetLength(m), 7);
    BQStringRef formatted = BQStringCreateWithFormat("%@-%d", m, 3);
    EXPECT_STREQ(formatted->UTF8String(), "static!-3");
    for (BQTypeRef r : {static_cast<BQTypeRef>(roman), static_cast<BQTypeRef>(same), static_cast<BQTypeRef>(upper),
                        static_cast<BQTypeRef>(noCopy), static_cast<BQTypeRef>(m), static_cast<BQTypeRef>(formatted)})
        BQRelease(r);
}

TEST(BQNumber, ValuesAndLoss) {
    double d = 2.75;
    BQNumberRef n = BQNumberCreate(kBQNumberDoubleType, &d);
    int i = 0;
    // The result tells whether the conversion was exact. The truncated 2 is stored even though the
    // call returns false, so a caller that ignores the result still gets a value.
    EXPECT_FALSE(BQNumberGetValue(n, kBQNumberIntType, &i));
    EXPECT_EQ(i, 2);
    float f = 0;
    // 2.75 is a sum of powers of two (2 + 0.5 + 0.25), so a float holds it without loss.
    EXPECT_TRUE(BQNumberGetValue(n, kBQNumberFloatType, &f));
    EXPECT_EQ(f, 2.75f);
    EXPECT_TRUE(BQNumberIsFloatType(n));
    EXPECT_EQ(BQNumberGetType(n), kBQNumberFloat64Type);
    long long big = 1ll << 40;
    BQNumberRef b = BQNumberCreate(kBQNumberLongLongType, &big);
    // 2 to the 40th does not fit in 32 bits, so this counts as a lossy conversion.
    EXPECT_FALSE(BQNumberGetValue(b, kBQNumberSInt32Type, &i));
    EXPECT_EQ(BQNumberCompare(n, b, nullptr), kBQCompareLessThan);
    EXPECT_TRUE(BQBooleanGetValue(kBQBooleanTrue));
    EXPECT_FALSE(BQBooleanGetValue(kBQBooleanFalse));
    EXPECT_EQ(static_cast<const void*>(kBQBooleanTrue), MRNumber::trueValue());
    BQRelease(n);
    BQRelease(b);
}

TEST(BQDictionary, CallbacksThroughTheCInterface) {
    BQMutableDictionaryRef d = BQDictionaryCreateMutable(0, &kBQTypeDictionaryKeyCallBacks);
    BQStringRef key = BQStringCreateWithCString("bounds", kBQStringEncodingUTF8);
    BQStringRef value = BQStringCreateWithCString("v", kBQStringEncodingUTF8);
    BQDictionarySetValue(d, key, value);
    EXPECT_EQ(BQGetRetainCount(key), 2);  // retained, not copied
    // A different object with equal text. Finding the value through it shows that lookup goes by
    // hash and equality, not by address.
    BQStringRef probe = BQStringCreateWithCString("bounds", kBQStringEncodingRoman);
    EXPECT_EQ(BQDictionaryGetValue(d, probe), value);
    EXPECT_TRUE(BQDictionaryContainsKey(d, probe));
    // The call fills caller-supplied arrays without being told their size, so they need room for
    // the dictionary's count, here 1.
    const void* keys[1];
    const void* values[1];
    BQDictionaryGetKeysAndValues(d, keys, values);
    EXPECT_EQ(keys[0], key);
    // Removing through the probe releases the key that was stored, which is why the count of key
    // falls back to 1 below.
    BQDictionaryRemoveValue(d, probe);
    EXPECT_EQ(BQDictionaryGetCount(d), 0);
    EXPECT_EQ(BQGetRetainCount(key), 1);
    // Without key callbacks: raw pointers.
    BQMutableDictionaryRef raw = BQDictionaryCreateMutable(0, nullptr);
    // 41 is not a valid address. It works as a key because a dictionary without key callbacks
    // compares the pointer value and does not follow it.
    BQDictionarySetValue(raw, reinterpret_cast<const void*>(uintptr_t{41}), value);
    EXPECT_EQ(BQDictionaryGetValue(raw, reinterpret_cast<const void*>(uintptr_t{41})), value);
    EXPECT_EQ(BQDictionaryGetValue(raw, probe), nullptr);
    for (BQTypeRef r : {static_cast<BQTypeRef>(d), static_cast<BQTypeRef>(raw), static_cast<BQTypeRef>(key),
                        static_cast<BQTypeRef>(value), static_cast<BQTypeRef>(probe)})
        BQRelease(r);
}

TEST(BQArray, NonRetainingArrays) {
    BQStringRef s = BQStringCreateWithCString("sub", kBQStringEncodingUTF8);
    BQMutableArrayRef holding = BQArrayCreateMutable(0, nullptr);
    BQArrayAppendValue(holding, s);
    EXPECT_EQ(BQGetRetainCount(s), 1);  // holds no reference of its own
    BQMutableArrayRef retaining = BQArrayCreateMutable(0, &kBQTypeArrayCallBacks);
    BQArrayAppendValue(retaining, s);
    EXPECT_EQ(BQGetRetainCount(s), 2);
    EXPECT_TRUE(BQArrayContainsValue(retaining, BQRange{0, 1}, s));
    // The array has one element and the range asks for five. The result is not found although the
    // element lies within the range's valid part.
    EXPECT_EQ(BQArrayGetFirstIndexOfValue(retaining, BQRange{0, 5}, s), kBQNotFound);  // range beyond the end
    BQArrayRemoveValueAtIndex(retaining, 0);
    EXPECT_EQ(BQGetRetainCount(s), 1);
    // Releasing the non-retaining array must leave the count of s alone, while the other array
    // already gave its reference back on removal.
    BQRelease(holding);
    BQRelease(retaining);
    EXPECT_EQ(BQGetRetainCount(s), 1);
    BQRelease(s);
}

TEST(BQURL, RelativeBytesAndPathComponents) {
    BQStringRef basePath = BQStringCreateWithCString("/docs/scene.lvml", kBQStringEncodingUTF8);
    BQURLRef file = BQURLCreateWithFileSystemPath(basePath, false);
    BQURLRef dir = BQURLCreateCopyDeletingLastPathComponent(file);
    const char* rel = "img/a.png";
    // The 9 is the length of "img/a.png", without the terminating null.
    BQURLRef img = BQURLCreateWithBytes(reinterpret_cast<const uint8_t*>(rel), 9, kBQStringEncodingUTF8, dir);
    EXPECT_STREQ(BQURLGetString(img)->UTF8String(), "img/a.png");
    // The URL's string stays relative as given, and the base comes in only here: /docs/scene.lvml
    // without its last component is /docs/, which gives /docs/img/a.png.
    BQStringRef path = BQURLCopyFileSystemPath(img);
    EXPECT_STREQ(path->UTF8String(), "/docs/img/a.png");
    BQDataRef data = nullptr;
    int32_t code = 0;
    // Nothing is expected at that path, so the read fails with a nonzero code, and data is left
    // out of the releases below.
    EXPECT_FALSE(BQURLCreateDataAndPropertiesFromResource(img, &data, nullptr, nullptr, &code));
    EXPECT_NE(code, 0);
    for (BQTypeRef r : {static_cast<BQTypeRef>(basePath), static_cast<BQTypeRef>(file), static_cast<BQTypeRef>(dir),
                        static_cast<BQTypeRef>(img), static_cast<BQTypeRef>(path)})
        BQRelease(r);
}

TEST(BQPropertyList, XMLDataAndErrors) {
    BQMutableDictionaryRef d = BQDictionaryCreateMutable(0, &kBQTypeDictionaryKeyCallBacks);
    BQDictionarySetValue(d, MRSTR("debugger_accelerated").get(), kBQBooleanTrue);
    BQDataRef xml = BQPropertyListCreateXMLData(d);
    ASSERT_TRUE(xml);
    std::string text(reinterpret_cast<const char*>(BQDataGetBytePtr(xml)), static_cast<size_t>(BQDataGetLength(xml)));
    EXPECT_NE(text.find("<key>debugger_accelerated</key>"), std::string::npos);
    BQErrorRef error = nullptr;
    BQIndex format = 0;
    BQTypeRef back = BQPropertyListCreateWithData(xml, kBQPropertyListImmutable, &format, &error);
    EXPECT_TRUE(BQEqual(back, d));
    EXPECT_EQ(format, kBQPropertyListXMLFormat);
    // Released before d is changed below; the equality check above holds only for the contents at
    // the time xml was made.
    BQRelease(back);
    // A value no property list can hold: no data.
    BQDictionarySetValue(d, MRSTR("null").get(), kBQNull);
    EXPECT_EQ(BQPropertyListCreateXMLData(d), nullptr);
    // 13 is the length of "<plist><dict>", 7 + 6 characters. Both elements are left open, so
    // parsing must fail and fill in error.
    BQDataRef bad = BQDataCreate(reinterpret_cast<const uint8_t*>("<plist><dict>"), 13);
    EXPECT_EQ(BQPropertyListCreateWithData(bad, 0, nullptr, &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_TRUE(BQEqual(BQErrorGetDomain(error), kBQPropertyListErrorDomain));
    // The domain above is only borrowed, but the description is a copy and is released with the
    // rest.
    BQStringRef why = BQErrorCopyDescription(error);
    EXPECT_NE(std::strlen(why->UTF8String()), 0u);
    for (BQTypeRef r : {static_cast<BQTypeRef>(d), static_cast<BQTypeRef>(xml), static_cast<BQTypeRef>(bad),
                        static_cast<BQTypeRef>(error), static_cast<BQTypeRef>(why)})
        BQRelease(r);
}
