#include "platform/razador/url_parts.h"

#include <cctype>

namespace mr {

namespace {

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Merges a relative path with the base's path (RFC 3986 section 5.2.3).
std::string mergePaths(const URLParts& base, const std::string& path) {
    if (base.hasAuthority && base.path.empty()) return "/" + path;
    size_t slash = base.path.rfind('/');
    if (slash == std::string::npos) return path;
    return base.path.substr(0, slash + 1) + path;
}

}  // namespace

bool parseURL(std::string_view text, URLParts& out) {
    out = URLParts();
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return false;
    // Scheme: a letter, then letters, digits, '+', '-', '.' up to ':'; it
    // must come before any '/', '?' or '#'.
    size_t end = text.find_first_of(":/?#");
    if (end != std::string_view::npos && text[end] == ':' && end > 0) {
        std::string_view scheme = text.substr(0, end);
        bool valid = std::isalpha(static_cast<unsigned char>(scheme[0]));
        for (unsigned char c : scheme)
            if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') valid = false;
        if (!valid) return false;
        out.scheme.assign(scheme);
        text.remove_prefix(end + 1);
    }
    size_t hash = text.find('#');
    if (hash != std::string_view::npos) {
        out.hasFragment = true;
        out.fragment.assign(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    size_t question = text.find('?');
    if (question != std::string_view::npos) {
        out.hasQuery = true;
        out.query.assign(text.substr(question + 1));
        text = text.substr(0, question);
    }
    if (text.substr(0, 2) == "//") {
        text.remove_prefix(2);
        size_t slash = text.find('/');
        out.hasAuthority = true;
        out.authority.assign(text.substr(0, slash));
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    }
    out.path.assign(text);
    return true;
}

std::string joinURL(const URLParts& parts) {
    std::string s;
    if (!parts.scheme.empty()) s += parts.scheme + ":";
    if (parts.hasAuthority) s += "//" + parts.authority;
    s += parts.path;
    if (parts.hasQuery) s += "?" + parts.query;
    if (parts.hasFragment) s += "#" + parts.fragment;
    return s;
}

std::string removeDotSegments(std::string_view in) {
    std::string out;
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") {
            in.remove_prefix(3);
        } else if (in.substr(0, 2) == "./") {
            in.remove_prefix(2);
        } else if (in.substr(0, 3) == "/./") {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.substr(0, 4) == "/../" || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            size_t slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            out.append(in.substr(0, next));
            in = next == std::string_view::npos ? std::string_view() : in.substr(next);
        }
    }
    return out;
}

URLParts resolveURL(const URLParts& base, const URLParts& ref) {
    URLParts t;
    if (!ref.scheme.empty()) {
        t = ref;
        t.path = removeDotSegments(ref.path);
    } else {
        if (ref.hasAuthority) {
            t.hasAuthority = true;
            t.authority = ref.authority;
            t.path = removeDotSegments(ref.path);
            t.hasQuery = ref.hasQuery;
            t.query = ref.query;
        } else {
            if (ref.path.empty()) {
                t.path = base.path;
                t.hasQuery = ref.hasQuery || base.hasQuery;
                t.query = ref.hasQuery ? ref.query : base.query;
            } else {
                t.path = removeDotSegments(ref.path[0] == '/' ? ref.path : mergePaths(base, ref.path));
                t.hasQuery = ref.hasQuery;
                t.query = ref.query;
            }
            t.hasAuthority = base.hasAuthority;
            t.authority = base.authority;
        }
        t.scheme = base.scheme;
    }
    t.hasFragment = ref.hasFragment;
    t.fragment = ref.fragment;
    return t;
}

std::string percentEscape(std::string_view text, std::string_view keep) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (isUnreserved(c) || (c != 0 && keep.find(static_cast<char>(c)) != std::string_view::npos)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

bool percentUnescape(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return false;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return true;
}

std::string escapePath(std::string_view path) {
    return percentEscape(path, "/!$&'()*+,;=:@");
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "/";
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string deletingLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "/";
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string appendingPathComponent(std::string_view path, std::string_view component) {
    while (!component.empty() && component.front() == '/') component.remove_prefix(1);
    std::string out(path);
    if (out.empty()) return std::string(component);
    if (out.back() != '/') out.push_back('/');
    out.append(component);
    return out;
}

std::string pathExtension(std::string_view path) {
    std::string last = lastPathComponent(path);
    size_t dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return last.substr(dot + 1);
}

}  // namespace mr
