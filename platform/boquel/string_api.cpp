// The base library's string functions over MRString.

#include <cstdarg>
#include <cstring>

#include "helvin/Boquel.h"
#include "platform/boquel/bridge.h"
#include "platform/razador/string.h"

extern "C" {

BQStringRef BQStringCreateWithCString(const char* text, BQStringEncoding encoding) {
    return bq::give(MRString::stringWithCString(text, encoding));
}

BQStringRef BQStringCreateWithBytes(const uint8_t* bytes, BQIndex length, BQStringEncoding encoding) {
    // Checked before the cast, because a length of -1 would turn into a huge size_t.
    if (length < 0) return nullptr;
    return bq::give(MRString::stringWithBytes(bytes, static_cast<size_t>(length), encoding));
}

// When the text is used in place, the caller must keep it alive and unchanged for as long as the
// string lives. Plain "abc" marked as UTF-8 takes that path, while UTF-8 text with an accented
// letter has bytes above 0x7F and goes through the converting call at the end.
BQStringRef BQStringCreateWithCStringNoCopy(const char* text, BQStringEncoding encoding) {
    if (!text) return nullptr;
    // Only 8-bit text can be used in place; other encodings are converted.
    if (encoding == kBQStringEncodingRoman ||
        ((encoding == kBQStringEncodingASCII || encoding == kBQStringEncodingUTF8) && mr::isASCII(text, std::strlen(text))))
        return bq::give(MRString::stringWithStaticCString(text));
    return BQStringCreateWithCString(text, encoding);
}

BQStringRef BQStringCreateWithCharacters(const uint16_t* units, BQIndex length) {
    if (length < 0) return nullptr;
    // The length counts 16-bit units, not characters, so a surrogate pair counts as two.
    return bq::give(MRString::stringWithCharacters(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(length)));
}

BQStringRef BQStringCreateCopy(BQStringRef string) { return bq::give(MRString::stringWithString(string)); }

BQStringRef BQStringCreateWithFormat(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    // The result is held in a local so that va_end can run before the function returns.
    Ref<MRString> s = MRString::stringWithFormatV(format, ap);
    va_end(ap);
    return bq::give(s);
}

BQMutableStringRef BQStringCreateMutable(void) { return bq::give(MRMutableString::string()); }

BQMutableStringRef BQStringCreateMutableCopy(BQStringRef string) {
    return bq::give(MRMutableString::stringWithString(string));
}

void BQStringAppend(BQMutableStringRef string, BQStringRef appended) {
    if (string) string->appendString(appended);
}

void BQStringAppendCString(BQMutableStringRef string, const char* text, BQStringEncoding encoding) {
    if (!string) return;
    // The text is first decoded into a temporary string, so the append itself need not know the
    // encoding; the temporary's reference is dropped on return.
    Ref<MRString> s = MRString::stringWithCString(text, encoding);
    string->appendString(s.get());
}

BQIndex BQStringGetLength(BQStringRef string) { return string ? static_cast<BQIndex>(string->length()) : 0; }

uint16_t BQStringGetCharacterAtIndex(BQStringRef string, BQIndex index) {
    // A negative index is ruled out before the cast. For a string of length 3, index 3 gives 0,
    // which a caller cannot tell from a real zero unit.
    if (!string || index < 0 || static_cast<size_t>(index) >= string->length()) return 0;
    return string->characterAtIndex(static_cast<size_t>(index));
}

void BQStringGetCharacters(BQStringRef string, BQRange range, uint16_t* buffer) {
    if (!string || !buffer || range.location < 0 || range.length < 0) return;
    size_t start = static_cast<size_t>(range.location), count = static_cast<size_t>(range.length);
    // Written as a subtraction because start + count could wrap around; testing start first keeps
    // the difference from going below zero. With length 5 and start 3, a count of 2 passes, while
    // 3 returns and leaves the buffer untouched.
    if (start > string->length() || count > string->length() - start) return;
    string->getCharacters(reinterpret_cast<char16_t*>(buffer), start, count);
}

const char* BQStringGetCStringPtr(BQStringRef string, BQStringEncoding encoding) {
    return string ? string->cStringPtr(encoding) : nullptr;
}

BQBoolean BQStringGetCString(BQStringRef string, char* buffer, BQIndex size, BQStringEncoding encoding) {
    // Keeps a negative size from becoming a huge size_t in the cast below.
    if (!string || size <= 0) return false;
    return string->getCString(buffer, static_cast<size_t>(size), encoding);
}

BQIndex BQStringGetMaximumSizeForEncoding(BQIndex length, BQStringEncoding encoding) {
    // Ten units give 30 for UTF-8. A terminating NUL is not counted, so a caller who wants a C
    // string adds room for it.
    if (length < 0) return 0;
    // A UTF-16 unit takes at most three bytes of UTF-8 (a surrogate pair,
    // two units, takes four).
    return encoding == kBQStringEncodingUTF8 ? length * 3 : length;
}

BQComparisonResult BQStringCompare(BQStringRef a, BQStringRef b, unsigned long options) {
    // Null sorts before every string and equals only null, so lists with null entries still have a
    // consistent order.
    if (!a || !b) return a == b ? kBQCompareEqualTo : a ? kBQCompareGreaterThan : kBQCompareLessThan;
    // Only the case-insensitive bit is passed on; other option bits have no effect.
    return a->compare(b, (options & kBQCompareCaseInsensitive) ? unsigned(MRCaseInsensitiveSearch) : 0u);
}

BQBoolean BQStringHasPrefix(BQStringRef string, BQStringRef prefix) {
    // The length test also keeps the loop's index inside both strings. An empty prefix matches any
    // non-null string.
    if (!string || !prefix || prefix->length() > string->length()) return false;
    for (size_t i = 0; i < prefix->length(); ++i)
        if (string->characterAtIndex(i) != prefix->characterAtIndex(i)) return false;
    return true;
}

}  // extern "C"
