#pragma once
// MRString: the string object, one class with the base library's string
// (BQString). Text is held either as 8-bit bytes of the Roman set (encoding
// 0; every ASCII string is held so), which callers can read directly, or as
// UTF-16 units. Length, comparison and hash are over UTF-16 units, so the
// two forms of the same text are equal.

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "helvin/HelvinExport.h"
#include "platform/razador/comparison.h"
#include "platform/razador/string_encoding.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class BQError;
class MRURL;


class HELVIN_EXPORT MRString : public MRObject {
    MR_DECLARE_CLASS(MRString, MRObject)

 public:
    MRString() = default;

    static Ref<MRString> string();
    // Null for a null pointer or bytes that are not UTF-8.
    static Ref<MRString> stringWithUTF8String(const char* text);
    static Ref<MRString> stringWithUTF8Bytes(const char* bytes, size_t length);
    // Bytes in one of the encodings of string_encoding.h; null when they
    // are not valid in it.
    static Ref<MRString> stringWithBytes(const void* bytes, size_t length, uint32_t encoding);
    static Ref<MRString> stringWithCString(const char* text, uint32_t encoding);
    // Over static Roman bytes that outlive the string: nothing is copied.
    static Ref<MRString> stringWithStaticCString(const char* text);
    static Ref<MRString> stringWithCharacters(const char16_t* units, size_t length);
    static Ref<MRString> stringWithString(const MRString* other);
    // printf formats plus "%@" (an object's description).
    static Ref<MRString> stringWithFormat(const char* format, ...);
    static Ref<MRString> stringWithFormatV(const char* format, va_list args);
    // The text of a file URL's file in the encoding; null and *error (when
    // given) when it cannot be read or is not valid in the encoding.
    static Ref<MRString> stringWithContentsOfURL(const MRURL* url, uint32_t encoding, Ref<BQError>* error);

    // UTF-16 units.
    size_t length() const;
    char16_t characterAtIndex(size_t index) const;
    // Copies units [start, start + count); the range must lie in the string.
    void getCharacters(char16_t* buffer, size_t start, size_t count) const;
    std::u16string characters() const;

    // The text as UTF-8, valid while the string lives unchanged. An
    // unpaired surrogate shows as U+FFFD.
    const char* UTF8String() const;
    std::string utf8() const { return UTF8String(); }
    // The direct 8-bit text when the string is held in that encoding (the
    // Roman set, or ASCII when all of it is ASCII), else null.
    const char* cStringPtr(uint32_t encoding) const;
    // Writes the text, zero-terminated, in the encoding; false when it does
    // not fit or a character has no form in the encoding.
    bool getCString(char* buffer, size_t size, uint32_t encoding) const;
    // The text in the encoding; false when a character has no form in it.
    bool getBytes(uint32_t encoding, std::string& out) const;
    // Whether the text is held as 8-bit Roman bytes.
    bool isEightBit() const { return eightBit_; }

    bool isEqualToString(const MRString* other) const;
    MRComparisonResult compare(const MRString* other, unsigned options = 0) const;

    Ref<MRString> description() const override;
    bool isEqual(const MRObject* other) const override;
    uintptr_t hash() const override;
    Ref<MRObject> copy() const override;
    Ref<MRObject> mutableCopy() const override;

    ~MRString() override;

 protected:
    void setEightBit(const char* bytes, size_t length, bool copy);
    void setUnits(std::u16string units);
    void invalidateCache();

    bool eightBit_ = true;
    bool ascii_ = true;         // eight-bit text that is all ASCII
    const char* static8_ = nullptr;  // external 8-bit bytes, when not copied
    size_t staticLength_ = 0;
    std::string bytes8_;        // owned 8-bit bytes
    std::u16string units_;      // 16-bit storage
    mutable std::atomic<char*> utf8Cache_{nullptr};

    const char* bytes8() const { return static8_ ? static8_ : bytes8_.c_str(); }
    size_t length8() const { return static8_ ? staticLength_ : bytes8_.size(); }
    friend class MRMutableString;
};

class HELVIN_EXPORT MRMutableString : public MRString {
    MR_DECLARE_CLASS(MRMutableString, MRString)

 public:
    MRMutableString() = default;
    static Ref<MRMutableString> string();
    static Ref<MRMutableString> stringWithString(const MRString* other);

    void appendString(const MRString* other);
    void appendUTF8String(const char* text);
    void appendCharacters(const char16_t* units, size_t length);
    void appendFormat(const char* format, ...);
    void setString(const MRString* other);
    // Removes units [start, start + count), clipped to the string.
    void deleteCharacters(size_t start, size_t count);

    // An immutable copy: the text must not change under its reader.
    Ref<MRString> description() const override;
    Ref<MRObject> copy() const override;
};

// A string from a literal, for tests and constants: MRSTR("key").
// ASCII literals are used in place; others are read as UTF-8.
Ref<MRString> MRSTR(const char* literal);
