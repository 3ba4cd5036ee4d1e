/*
 * Holds text in one of two forms: 8-bit Roman bytes, owned or borrowed, or UTF-16 units.
 * Construction and mutation go through setEightBit and setUnits, which switch the form, recompute
 * the ASCII flag and drop the cached UTF-8 copy. Reading, comparing and hashing work in terms of
 * UTF-16 units, so the same text behaves alike in either form. Mutable strings build the new text
 * in a separate buffer and then store it through the same two setters.
 */
#include "platform/razador/string.h"

#include <algorithm>
#include <cstring>

#include "platform/razador/string_format.h"

MR_DEFINE_CLASS(MRString, MRObject)
MR_DEFINE_CLASS(MRMutableString, MRString)

namespace {

// Serves the formatter for object arguments. The description is held in a Ref until its bytes are
// appended, since the pointer from UTF8String belongs to that string.
void describeObject(const void* object, std::string& out) {
    const auto* o = static_cast<const MRObject*>(object);
    Ref<MRString> d = o->description();
    out += d ? d->UTF8String() : "(null)";
}

char16_t foldCase(char16_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char16_t>(c + 32);
    // Latin-1 capitals (except the multiplication sign) fold by 0x20.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    return c;
}

}  // namespace

// --- Construction -------------------------------------------------------

MRString::~MRString() { invalidateCache(); }

// Pointers handed out earlier from the cache die here, so a caller must not keep one across a
// change of the text.
void MRString::invalidateCache() {
    char* cache = utf8Cache_.exchange(nullptr);
    delete[] cache;
}

// Without a copy the bytes are only borrowed and must outlive the string. The ASCII flag is worked
// out afresh each time; it decides whether the bytes can be given out as UTF-8 unconverted.
void MRString::setEightBit(const char* bytes, size_t length, bool copy) {
    invalidateCache();
    eightBit_ = true;
    units_.clear();
    ascii_ = mr::isASCII(bytes, length);
    if (copy) {
        static8_ = nullptr;
        bytes8_.assign(bytes, length);
    } else {
        bytes8_.clear();
        static8_ = bytes;
        staticLength_ = length;
    }
}

// Taken by value, so the text survives the clearing of units_. Afterwards the 16-bit form contains
// at least one unit of 0x80 or above; empty text counts as ASCII and becomes 8-bit. Units that
// have Roman bytes beyond ASCII are not narrowed, so one text can exist in both forms.
void MRString::setUnits(std::u16string units) {
    invalidateCache();
    // Text that is all ASCII stays 8-bit, so its bytes can be read directly.
    bool ascii = std::all_of(units.begin(), units.end(), [](char16_t c) { return c < 0x80; });
    if (ascii) {
        std::string bytes(units.begin(), units.end());
        setEightBit(bytes.data(), bytes.size(), true);
        return;
    }
    eightBit_ = false;
    ascii_ = false;
    static8_ = nullptr;
    bytes8_.clear();
    units_ = std::move(units);
}

Ref<MRString> MRString::string() { return MRMake<MRString>(); }

Ref<MRString> MRString::stringWithUTF8String(const char* text) {
    if (!text) return nullptr;
    return stringWithUTF8Bytes(text, std::strlen(text));
}

Ref<MRString> MRString::stringWithUTF8Bytes(const char* bytes, size_t length) {
    return stringWithBytes(bytes, length, mr::kEncodingUTF8);
}

// A null pointer is accepted only with length 0, which gives an empty string. Roman takes any
// bytes, ASCII refuses those from 0x80 up, malformed UTF-8 gives null, and so does an unknown
// encoding.
Ref<MRString> MRString::stringWithBytes(const void* bytes, size_t length, uint32_t encoding) {
    if (!bytes && length) return nullptr;
    const char* b = static_cast<const char*>(bytes);
    Ref<MRString> s = MRMake<MRString>();
    switch (encoding) {
    case mr::kEncodingRoman:
        s->setEightBit(b ? b : "", length, true);
        return s;
    case mr::kEncodingASCII:
        if (!mr::isASCII(b, length)) return nullptr;
        s->setEightBit(b ? b : "", length, true);
        return s;
    case mr::kEncodingUTF8: {
        if (mr::isASCII(b, length)) {
            s->setEightBit(b ? b : "", length, true);
            return s;
        }
        std::u16string units;
        if (!mr::utf8ToUTF16(b, length, units)) return nullptr;
        s->setUnits(std::move(units));
        return s;
    }
    default:
        return nullptr;
    }
}

Ref<MRString> MRString::stringWithCString(const char* text, uint32_t encoding) {
    if (!text) return nullptr;
    return stringWithBytes(text, std::strlen(text), encoding);
}

// The text is not copied, so it has to stay in place and unchanged for the life of the string. Its
// bytes are read as Roman.
Ref<MRString> MRString::stringWithStaticCString(const char* text) {
    if (!text) return nullptr;
    Ref<MRString> s = MRMake<MRString>();
    s->setEightBit(text, std::strlen(text), false);
    return s;
}

Ref<MRString> MRSTR(const char* literal) {
    // Only ASCII may take the borrowing path. The two UTF-8 bytes C3 A9 stand for one character,
    // but read as Roman they would become two.
    if (literal && mr::isASCII(literal, std::strlen(literal))) return MRString::stringWithStaticCString(literal);
    return MRString::stringWithUTF8String(literal);
}

Ref<MRString> MRString::stringWithCharacters(const char16_t* units, size_t length) {
    if (!units && length) return nullptr;
    Ref<MRString> s = MRMake<MRString>();
    // The substitute literal is needed because std::u16string must not be built from a null
    // pointer, even with length 0.
    s->setUnits(std::u16string(units ? units : u"", length));
    return s;
}

// The bytes are copied even when the other string borrows its own, so the result does not depend
// on that storage.
Ref<MRString> MRString::stringWithString(const MRString* other) {
    if (!other) return nullptr;
    Ref<MRString> s = MRMake<MRString>();
    if (other->eightBit_) s->setEightBit(other->bytes8(), other->length8(), true);
    else s->setUnits(other->units_);
    return s;
}

Ref<MRString> MRString::stringWithFormat(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    Ref<MRString> s = stringWithFormatV(format, ap);
    va_end(ap);
    return s;
}

Ref<MRString> MRString::stringWithFormatV(const char* format, va_list args) {
    std::string text = mr::formatStringV(format, args, describeObject);
    Ref<MRString> s = stringWithUTF8Bytes(text.data(), text.size());
    if (s) return s;
    // Arguments that were not UTF-8 (a "%s" of Roman bytes) are kept as
    // 8-bit text rather than lost.
    return stringWithBytes(text.data(), text.size(), mr::kEncodingRoman);
}

// --- Reading ------------------------------------------------------------

size_t MRString::length() const { return eightBit_ ? length8() : units_.size(); }

// The index is not checked here; it must be below length().
char16_t MRString::characterAtIndex(size_t index) const {
    if (eightBit_) return mr::romanToUnicode(static_cast<uint8_t>(bytes8()[index]));
    return units_[index];
}

// The caller guarantees that start + count does not pass length() and that the buffer has room for
// count units.
void MRString::getCharacters(char16_t* buffer, size_t start, size_t count) const {
    if (eightBit_) {
        const char* b = bytes8() + start;
        for (size_t i = 0; i < count; ++i) buffer[i] = mr::romanToUnicode(static_cast<uint8_t>(b[i]));
    } else {
        std::memcpy(buffer, units_.data() + start, count * sizeof(char16_t));
    }
}

std::u16string MRString::characters() const {
    std::u16string out(length(), u'\0');
    getCharacters(out.data(), 0, out.size());
    return out;
}

// The string owns the result, which lasts until the text changes or the string goes away. Pure
// ASCII is returned in place; anything else is converted once and cached. The conversion is
// lenient, so it has no failure to report.
const char* MRString::UTF8String() const {
    if (eightBit_ && ascii_) return bytes8();
    char* cached = utf8Cache_.load(std::memory_order_acquire);
    if (cached) return cached;
    std::string text;
    if (eightBit_) {
        std::u16string units = characters();
        mr::utf16ToUTF8Lenient(units.data(), units.size(), text);
    } else {
        mr::utf16ToUTF8Lenient(units_.data(), units_.size(), text);
    }
    char* made = new char[text.size() + 1];
    std::memcpy(made, text.c_str(), text.size() + 1);
    char* expected = nullptr;
    // Two threads may both build the text, but one pointer is published. The failed exchange loads
    // the winner into `expected`, so the loser deletes its own copy and returns the shared one.
    if (!utf8Cache_.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        delete[] made;
        return expected;
    }
    return made;
}

// Never converts: null means the text is not already stored in that encoding, and the caller has
// to use getBytes or getCString.
const char* MRString::cStringPtr(uint32_t encoding) const {
    if (!eightBit_) return nullptr;
    if (encoding == mr::kEncodingRoman) return bytes8();
    if ((encoding == mr::kEncodingASCII || encoding == mr::kEncodingUTF8) && ascii_) return bytes8();
    return nullptr;
}

bool MRString::getBytes(uint32_t encoding, std::string& out) const {
    out.clear();
    switch (encoding) {
    case mr::kEncodingRoman:
    case mr::kEncodingASCII: {
        if (eightBit_ && (encoding == mr::kEncodingRoman || ascii_)) {
            out.assign(bytes8(), length8());
            return true;
        }
        if (eightBit_) return false;  // Roman text beyond ASCII
        out.reserve(units_.size());
        for (char16_t c : units_) {
            uint8_t b;
            // The first character without a byte in the encoding ends the conversion, and `out`
            // may then hold part of the text, so its content counts only when the result is true.
            if (!mr::unicodeToRoman(c, &b) || (encoding == mr::kEncodingASCII && b >= 0x80)) return false;
            out.push_back(static_cast<char>(b));
        }
        return true;
    }
    case mr::kEncodingUTF8:
        if (eightBit_ && ascii_) {
            out.assign(bytes8(), length8());
            return true;
        }
        if (eightBit_) {
            out = UTF8String();
            return true;
        }
        // The strict conversion: an unpaired surrogate makes it fail. The property-list writer
        // relies on this to refuse such strings.
        return mr::utf16ToUTF8(units_.data(), units_.size(), out);
    default:
        return false;
    }
}

bool MRString::getCString(char* buffer, size_t size, uint32_t encoding) const {
    if (!buffer || size == 0) return false;
    std::string bytes;
    // The size must include the terminator: "abc" needs a buffer of 4. When it does not fit, the
    // buffer is left untouched.
    if (!getBytes(encoding, bytes) || bytes.size() + 1 > size) return false;
    std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
    return true;
}

// --- Comparison ---------------------------------------------------------

MRComparisonResult MRString::compare(const MRString* other, unsigned options) const {
    // Null sorts before any string, even an empty one.
    if (!other) return MROrderedDescending;
    size_t n = length(), m = other->length();
    bool fold = options & MRCaseInsensitiveSearch;
    // ASCII bytes have the same values as their units, so memcmp gives the same order. Other Roman
    // bytes need not follow Unicode order and go through the loop unit by unit.
    if (eightBit_ && other->eightBit_ && ascii_ && other->ascii_ && !fold) {
        int r = std::memcmp(bytes8(), other->bytes8(), std::min(n, m));
        if (r != 0) return r < 0 ? MROrderedAscending : MROrderedDescending;
    } else {
        for (size_t i = 0, e = std::min(n, m); i < e; ++i) {
            char16_t a = characterAtIndex(i), b = other->characterAtIndex(i);
            if (fold) {
                a = foldCase(a);
                b = foldCase(b);
            }
            if (a != b) return a < b ? MROrderedAscending : MROrderedDescending;
        }
    }
    // Reached when the common part is the same; the shorter string then comes first, as "ab"
    // before "abc".
    if (n == m) return MROrderedSame;
    return n < m ? MROrderedAscending : MROrderedDescending;
}

bool MRString::isEqualToString(const MRString* other) const {
    if (other == this) return true;
    if (!other || other->length() != length()) return false;
    return compare(other) == MROrderedSame;
}

bool MRString::isEqual(const MRObject* other) const {
    if (other == this) return true;
    const auto* s = dynamic_cast<const MRString*>(other);
    return s && isEqualToString(s);
}

uintptr_t MRString::hash() const {
    // FNV-1a over the UTF-16 units, the same for either form of the text.
    uint64_t h = 1469598103934665603ull;
    size_t n = length();
    if (eightBit_) {
        const char* b = bytes8();
        for (size_t i = 0; i < n; ++i) {
            // Each byte is widened to its unit before hashing. Equality ignores the form, so
            // hashing raw bytes would let equal strings hash differently.
            h ^= mr::romanToUnicode(static_cast<uint8_t>(b[i]));
            h *= 1099511628211ull;
        }
    } else {
        for (char16_t c : units_) {
            h ^= c;
            h *= 1099511628211ull;
        }
    }
    return static_cast<uintptr_t>(h);
}

Ref<MRString> MRString::description() const { return Ref<MRString>(const_cast<MRString*>(this)); }

// Immutable text can be shared, so the copy is the same object. MRMutableString overrides this and
// description() to return a snapshot that later changes do not reach.
Ref<MRObject> MRString::copy() const { return Ref<MRObject>(const_cast<MRString*>(this)); }

Ref<MRObject> MRString::mutableCopy() const { return MRMutableString::stringWithString(this); }

// --- Mutable strings ----------------------------------------------------

Ref<MRMutableString> MRMutableString::string() { return MRMake<MRMutableString>(); }

// A null source gives an empty string, unlike the MRString factory of the same name, which returns
// null.
Ref<MRMutableString> MRMutableString::stringWithString(const MRString* other) {
    Ref<MRMutableString> s = MRMake<MRMutableString>();
    s->setString(other);
    return s;
}

Ref<MRObject> MRMutableString::copy() const { return MRString::stringWithString(this); }

Ref<MRString> MRMutableString::description() const { return MRString::stringWithString(this); }

void MRMutableString::setString(const MRString* other) {
    if (other == this) return;
    if (!other) {
        setEightBit("", 0, true);
    } else if (other->eightBit_) {
        setEightBit(other->bytes8(), other->length8(), true);
    } else {
        setUnits(other->units_);
    }
}

void MRMutableString::appendString(const MRString* other) {
    if (!other || other->length() == 0) return;
    if (eightBit_ && other->eightBit_) {
        // The joined text is built apart because setEightBit overwrites the storage bytes8()
        // points into, and `other` may be this very string.
        std::string joined(bytes8(), length8());
        joined.append(other->bytes8(), other->length8());
        setEightBit(joined.data(), joined.size(), true);
        return;
    }
    std::u16string theirs = other->characters();
    appendCharacters(theirs.data(), theirs.size());
}

void MRMutableString::appendUTF8String(const char* text) {
    // Null or malformed UTF-8 gives a null string here, which appendString ignores, so nothing is
    // added.
    Ref<MRString> s = MRString::stringWithUTF8String(text);
    appendString(s.get());
}

void MRMutableString::appendCharacters(const char16_t* units, size_t length) {
    if (!units || length == 0) return;
    // Copied before anything is replaced, since the units passed in may belong to this string.
    std::u16string all = characters();
    all.append(units, length);
    // Pure ASCII text skips this and goes to setUnits: appending U+00E9 to "a" gives the 16-bit
    // form, and appending "b" stays 8-bit.
    if (eightBit_ && !ascii_) {
        // Keep Roman text 8-bit when every new unit has a Roman byte.
        std::string bytes(bytes8(), length8());
        bool fits = true;
        for (size_t i = 0; i < length && fits; ++i) {
            uint8_t b = 0;
            fits = mr::unicodeToRoman(units[i], &b);
            bytes.push_back(static_cast<char>(b));
        }
        if (fits) {
            setEightBit(bytes.data(), bytes.size(), true);
            return;
        }
    }
    setUnits(std::move(all));
}

void MRMutableString::appendFormat(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    // The whole result is formatted before the string changes, so an argument may refer to this
    // string.
    Ref<MRString> s = MRString::stringWithFormatV(format, ap);
    va_end(ap);
    appendString(s.get());
}

void MRMutableString::deleteCharacters(size_t start, size_t count) {
    size_t n = length();
    if (start >= n || count == 0) return;
    // Clamped by subtraction so that a huge count cannot overflow: with 5 characters, start 3 and
    // count 10, two are removed.
    count = std::min(count, n - start);
    if (eightBit_) {
        std::string bytes(bytes8(), length8());
        bytes.erase(start, count);
        setEightBit(bytes.data(), bytes.size(), true);
    } else {
        std::u16string units = units_;
        units.erase(start, count);
        // Going through setUnits lets the text return to 8-bit once its last unit beyond ASCII has
        // been deleted.
        setUnits(std::move(units));
    }
}
