#pragma once
// Checks that run over property-list bytes before they reach the parser, so
// that hostile input is refused with a clear reason instead of exhausting the
// stack or memory, or read as values other than the ones written: nesting
// depth, the number of nodes a list expands to, declared sizes against the
// bytes present, entity declarations, integers outside the signed 64-bit
// range, base64 that is not, dates that are no dates (not a number, a day
// that does not exist, beyond what a date holds), strings with a lone UTF-16
// surrogate or a character reference to no character, and a second root
// value.

#include <cstddef>
#include <cstdint>
#include <string>

namespace mr {

struct PlistLimits {
    size_t maxBytes = 64u << 20;     // largest input accepted
    unsigned maxDepth = 512;         // containers inside containers
    // Nodes after expanding shared references (elements of the XML form).
    // Every node costs the parser and the reader an allocation or two: a
    // million of them read in about half a second.
    size_t maxNodes = 1u << 20;
};

// True when the bytes start as a binary property list.
bool plistLooksBinary(const void* bytes, size_t length);

// Validates a binary property list; on failure `reason` says why. The walk
// is BinaryPlistReader's (binary_plist_reader.h), which also reads it.
bool validateBinaryPlist(const uint8_t* bytes, size_t length, const PlistLimits& limits, std::string& reason);
// Whether a date of so many seconds from 2001-01-01 can be held (whole
// seconds in 32 bits); on failure `reason` says why.
bool plistDateSecondsValid(double seconds, std::string& reason);
// Validates the markup of an XML property list; on failure `reason` says why.
bool validateXMLPlist(const char* text, size_t length, const PlistLimits& limits, std::string& reason);

}  // namespace mr
