#pragma once
// Checks that run over property-list bytes before they reach the parser, so
// that hostile input is refused with a clear reason instead of exhausting the
// stack or memory: nesting depth, the number of nodes a binary list expands
// to, declared sizes against the bytes present, and entity declarations.

#include <cstddef>
#include <cstdint>
#include <string>

namespace mr {

struct PlistLimits {
    size_t maxBytes = 64u << 20;     // largest input accepted
    unsigned maxDepth = 512;         // containers inside containers
    size_t maxNodes = 4u << 20;      // nodes after expanding shared references
};

// True when the bytes start as a binary property list.
bool plistLooksBinary(const void* bytes, size_t length);

// Validates a binary property list; on failure `reason` says why.
bool validateBinaryPlist(const uint8_t* bytes, size_t length, const PlistLimits& limits, std::string& reason);
// Validates the markup of an XML property list; on failure `reason` says why.
bool validateXMLPlist(const char* text, size_t length, const PlistLimits& limits, std::string& reason);

}  // namespace mr
