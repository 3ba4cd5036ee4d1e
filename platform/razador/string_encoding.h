#pragma once
// Text encodings of the string objects: the 8-bit Roman character set
// (encoding 0), ASCII and UTF-8, converted to and from UTF-16 units.

#include <cstddef>
#include <cstdint>
#include <string>

namespace mr {

// Encoding numbers as the C API names them.
enum : uint32_t {
    kEncodingRoman = 0,
    kEncodingASCII = 0x0600,
    kEncodingUTF8 = 0x08000100,
};

// The UTF-16 unit of one byte of the Roman set (bytes below 0x80 are ASCII).
char16_t romanToUnicode(uint8_t byte);
// The Roman byte of a UTF-16 unit, or false when the set has no such character.
bool unicodeToRoman(char16_t unit, uint8_t* byte);

// Strict UTF-8 to UTF-16: false on overlong forms, encoded surrogates, code
// points above U+10FFFF and truncated sequences.
bool utf8ToUTF16(const char* bytes, size_t length, std::u16string& out);
// UTF-16 to UTF-8. Strict: false on an unpaired surrogate. Lenient: an
// unpaired surrogate becomes U+FFFD.
bool utf16ToUTF8(const char16_t* units, size_t length, std::string& out);
void utf16ToUTF8Lenient(const char16_t* units, size_t length, std::string& out);

// True when every byte is below 0x80.
bool isASCII(const char* bytes, size_t length);

}  // namespace mr
