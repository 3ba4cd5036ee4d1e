#pragma once
// URL text handling without objects: splitting a URL string into its parts,
// resolving a reference against a base, percent escapes and path components.
// All text is UTF-8.

#include <string>
#include <string_view>

namespace mr {

struct URLParts {
    std::string scheme;     // without ':'; empty for a relative reference
    bool hasAuthority = false;
    std::string authority;  // between "//" and the path
    std::string path;       // still percent-escaped
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

// Splits a URL or relative reference. False when the text holds characters
// that a URL never carries (controls, spaces) or a malformed scheme.
bool parseURL(std::string_view text, URLParts& out);
std::string joinURL(const URLParts& parts);

// Resolves a reference against an absolute base URL.
URLParts resolveURL(const URLParts& base, const URLParts& reference);
// Removes "." and ".." segments of a path.
std::string removeDotSegments(std::string_view path);

// Percent-escapes every byte outside the unreserved characters and `keep`.
std::string percentEscape(std::string_view text, std::string_view keep);
// Undoes percent escapes. False on a '%' not followed by two hex digits.
bool percentUnescape(std::string_view text, std::string& out);
// Escapes a file-system path for use as a URL path ('/' is kept).
std::string escapePath(std::string_view path);

// Path components of a '/'-separated path. A trailing '/' is not a component.
std::string lastPathComponent(std::string_view path);
std::string deletingLastPathComponent(std::string_view path);
std::string appendingPathComponent(std::string_view path, std::string_view component);
std::string pathExtension(std::string_view path);

}  // namespace mr
