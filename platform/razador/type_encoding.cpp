#include "platform/razador/type_encoding.h"

#include <cstdlib>
#include <cstring>

namespace mr {

namespace {

constexpr int kMaxNesting = 64;

size_t alignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

bool primitiveSize(char c, size_t* size) {
    switch (c) {
    case 'c': case 'C': case 'B': *size = 1; return true;
    case 's': case 'S': *size = 2; return true;
    case 'i': case 'I': case 'f': *size = 4; return true;
    case 'l': case 'L': *size = sizeof(long); return true;
    case 'q': case 'Q': case 'd': *size = 8; return true;
    case 'D': *size = sizeof(long double); return true;
    case '*': case '@': case '#': case ':': *size = sizeof(void*); return true;
    default: return false;
    }
}

// Skips type qualifiers (const, in, out, by copy, by reference, one way).
const char* skipQualifiers(const char* p) {
    while (*p && std::strchr("rnNoORV", *p)) ++p;
    return p;
}

// Parses one type at p; returns the position after it or null. Appends the
// flattened layout when `flat` is given.
const char* parseType(const char* p, size_t* size, size_t* align, std::string* flat, int depth) {
    if (depth > kMaxNesting) return nullptr;
    p = skipQualifiers(p);
    char c = *p;
    size_t s;
    if (primitiveSize(c, &s)) {
        *size = s;
        *align = s;
        if (flat) flat->push_back(c);
        ++p;
        // An object type may carry a quoted class name: @"MRString".
        if (c == '@' && *p == '"') {
            const char* end = std::strchr(p + 1, '"');
            if (!end) return nullptr;
            p = end + 1;
        }
        return p;
    }
    switch (c) {
    case '^': {
        size_t ps, pa;
        // The pointee only has to be well formed; its size does not matter.
        const char* next = *(p + 1) == 'v' ? p + 2 : parseType(p + 1, &ps, &pa, nullptr, depth + 1);
        if (!next) {
            // Pointers to types of no fixed size ("^?" for functions) are fine.
            if (*(p + 1) == '?') next = p + 2;
            else return nullptr;
        }
        *size = *align = sizeof(void*);
        if (flat) flat->push_back('^');
        return next;
    }
    case '[': {
        char* end;
        unsigned long count = std::strtoul(p + 1, &end, 10);
        if (end == p + 1 || count > (1ul << 24)) return nullptr;
        size_t es, ea;
        std::string inner;
        const char* next = parseType(end, &es, &ea, flat ? &inner : nullptr, depth + 1);
        if (!next || *next != ']') return nullptr;
        *size = es * count;
        *align = ea;
        if (flat)
            for (unsigned long i = 0; i < count && flat->size() < (1u << 20); ++i) *flat += inner;
        return next + 1;
    }
    case '{':
    case '(': {
        char close = c == '{' ? '}' : ')';
        const char* q = p + 1;
        while (*q && *q != '=' && *q != close) {
            if (*q == '{' || *q == '(' || *q == '[') return nullptr;
            ++q;
        }
        if (*q == close) return nullptr;  // no members given: no known size
        if (*q != '=') return nullptr;
        ++q;
        size_t total = 0, maxAlign = 1;
        bool any = false;
        while (*q && *q != close) {
            // Member names may be given: "name"type.
            if (*q == '"') {
                const char* end = std::strchr(q + 1, '"');
                if (!end) return nullptr;
                q = end + 1;
                continue;
            }
            size_t ms, ma;
            q = parseType(q, &ms, &ma, flat, depth + 1);
            if (!q) return nullptr;
            any = true;
            if (ma > maxAlign) maxAlign = ma;
            if (c == '{') total = alignUp(total, ma) + ms;
            else if (ms > total) total = ms;
        }
        if (*q != close || !any) return nullptr;
        *size = alignUp(total, maxAlign);
        *align = maxAlign;
        return q + 1;
    }
    default:
        return nullptr;
    }
}

}  // namespace

bool typeEncodingSize(const char* type, size_t* size, size_t* alignment) {
    if (!type || !*type) return false;
    size_t s, a;
    const char* end = parseType(type, &s, &a, nullptr, 0);
    if (!end || *end) return false;
    if (size) *size = s;
    if (alignment) *alignment = a;
    return true;
}

std::string flattenTypeEncoding(const char* type) {
    if (!type) return {};
    std::string flat;
    size_t s, a;
    const char* end = parseType(type, &s, &a, &flat, 0);
    if (!end || *end) return {};
    return flat;
}

}  // namespace mr
