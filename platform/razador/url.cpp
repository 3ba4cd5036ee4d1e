#include "platform/razador/url.h"

#include <climits>
#include <unistd.h>

#include "platform/razador/data.h"
#include "platform/razador/string.h"

MR_DEFINE_CLASS(MRURL, MRObject)

Ref<MRURL> MRURL::URLWithString(const MRString* string, const MRURL* base) {
    if (!string) return nullptr;
    mr::URLParts parts;
    if (!mr::parseURL(string->UTF8String(), parts)) return nullptr;
    Ref<MRURL> url = MRMake<MRURL>();
    url->string_ = MRString::stringWithString(string);
    if (parts.scheme.empty()) {
        if (!base) return nullptr;
        url->base_ = Ref<MRURL>(const_cast<MRURL*>(base));
        url->absolute_ = mr::resolveURL(base->absolute_, parts);
    } else {
        parts.path = mr::removeDotSegments(parts.path);
        url->absolute_ = parts;
    }
    return url;
}

Ref<MRURL> MRURL::URLWithUTF8String(const char* text, const MRURL* base) {
    Ref<MRString> s = MRString::stringWithUTF8String(text);
    return URLWithString(s.get(), base);
}

Ref<MRURL> MRURL::fromParts(const mr::URLParts& parts) {
    Ref<MRString> s = MRString::stringWithUTF8String(mr::joinURL(parts).c_str());
    return URLWithString(s.get(), nullptr);
}

Ref<MRURL> MRURL::fileURLWithPath(const char* path, bool isDirectory) {
    if (!path || !*path) return nullptr;
    std::string full = path;
    if (full[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return nullptr;
        full = mr::appendingPathComponent(cwd, full);
    }
    if (isDirectory && full.back() != '/') full.push_back('/');
    mr::URLParts parts;
    parts.scheme = "file";
    parts.hasAuthority = true;
    parts.path = mr::escapePath(full);
    return fromParts(parts);
}

Ref<MRURL> MRURL::fileURLWithPath(const MRString* path, bool isDirectory) {
    return path ? fileURLWithPath(path->UTF8String(), isDirectory) : nullptr;
}

Ref<MRString> MRURL::absoluteString() const {
    if (!base_) return string_;
    return MRString::stringWithUTF8String(mr::joinURL(absolute_).c_str());
}

Ref<MRURL> MRURL::absoluteURL() const {
    if (!base_) return Ref<MRURL>(const_cast<MRURL*>(this));
    return fromParts(absolute_);
}

Ref<MRString> MRURL::scheme() const { return MRString::stringWithUTF8String(absolute_.scheme.c_str()); }

bool MRURL::isFileURL() const {
    const std::string& s = absolute_.scheme;
    return s.size() == 4 && (s[0] | 32) == 'f' && (s[1] | 32) == 'i' && (s[2] | 32) == 'l' && (s[3] | 32) == 'e';
}

Ref<MRString> MRURL::path() const {
    std::string decoded;
    if (!mr::percentUnescape(absolute_.path, decoded)) return nullptr;
    // A trailing '/' is not part of the path, except for the root.
    if (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
    return MRString::stringWithUTF8Bytes(decoded.data(), decoded.size());
}

std::string MRURL::fileSystemPath() const {
    Ref<MRString> p = path();
    return p ? p->UTF8String() : std::string();
}

Ref<MRString> MRURL::lastPathComponent() const {
    Ref<MRString> p = path();
    if (!p) return nullptr;
    return MRString::stringWithUTF8String(mr::lastPathComponent(p->UTF8String()).c_str());
}

Ref<MRString> MRURL::pathExtension() const {
    Ref<MRString> p = path();
    if (!p) return nullptr;
    return MRString::stringWithUTF8String(mr::pathExtension(p->UTF8String()).c_str());
}

Ref<MRURL> MRURL::URLByDeletingLastPathComponent() const {
    mr::URLParts parts = absolute_;
    std::string path = mr::deletingLastPathComponent(parts.path);
    if (path.empty()) path = parts.hasAuthority ? "/" : "./";
    else if (path.back() != '/') path.push_back('/');
    parts.path = path;
    parts.hasQuery = parts.hasFragment = false;
    return fromParts(parts);
}

Ref<MRURL> MRURL::URLByAppendingPathComponent(const MRString* component, bool isDirectory) const {
    if (!component) return nullptr;
    mr::URLParts parts = absolute_;
    std::string escaped = mr::escapePath(component->UTF8String());
    parts.path = mr::appendingPathComponent(parts.path, escaped);
    if (isDirectory && parts.path.back() != '/') parts.path.push_back('/');
    parts.hasQuery = parts.hasFragment = false;
    return fromParts(parts);
}

bool MRURL::isEqual(const MRObject* other) const {
    if (other == this) return true;
    const auto* u = dynamic_cast<const MRURL*>(other);
    if (!u || !string_->isEqualToString(u->string_.get())) return false;
    if (!base_ || !u->base_) return !base_ && !u->base_;
    return base_->isEqual(u->base_.get());
}

uintptr_t MRURL::hash() const { return string_->hash(); }

Ref<MRString> MRURL::description() const {
    if (!base_) return string_;
    return MRString::stringWithFormat("%s -- %s", string_->UTF8String(), base_->description()->UTF8String());
}

Ref<MRObject> MRURL::copy() const { return Ref<MRObject>(const_cast<MRURL*>(this)); }

Ref<MRData> MRData::dataWithContentsOfURL(const MRURL* url) {
    if (!url || !url->isFileURL()) return nullptr;
    std::string path = url->fileSystemPath();
    return path.empty() ? nullptr : dataWithContentsOfFile(path.c_str());
}
