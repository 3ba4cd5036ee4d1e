#pragma once
// MRURL: an immutable URL, one class with the base library's URLs. A URL
// keeps its own string and, when that string is relative, its base URL;
// file URLs map to and from file-system paths.

#include <string>

#include "helvin/HelvinExport.h"
#include "platform/razador/url_parts.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class MRString;

class HELVIN_EXPORT MRURL : public MRObject {
    MR_DECLARE_CLASS(MRURL, MRObject)

 public:
    MRURL() = default;

    // Null when the text is no URL (spaces, controls, a bad scheme) or is
    // relative without a base.
    static Ref<MRURL> URLWithString(const MRString* string, const MRURL* base = nullptr);
    static Ref<MRURL> URLWithUTF8String(const char* text, const MRURL* base = nullptr);
    // A file URL of the path; a relative path is taken from the current
    // directory. Directories end in '/'.
    static Ref<MRURL> fileURLWithPath(const char* path, bool isDirectory = false);
    static Ref<MRURL> fileURLWithPath(const MRString* path, bool isDirectory = false);

    // The URL's own string, relative when the URL is relative.
    MRString* relativeString() const { return string_.get(); }
    MRURL* baseURL() const { return base_.get(); }
    Ref<MRString> absoluteString() const;
    Ref<MRURL> absoluteURL() const;
    Ref<MRString> scheme() const;
    bool isFileURL() const;
    // The decoded path; null when its escapes are malformed or it is not UTF-8.
    Ref<MRString> path() const;
    // The decoded path as UTF-8 text, empty when there is none.
    std::string fileSystemPath() const;
    Ref<MRString> lastPathComponent() const;
    Ref<MRString> pathExtension() const;
    Ref<MRURL> URLByDeletingLastPathComponent() const;
    Ref<MRURL> URLByAppendingPathComponent(const MRString* component, bool isDirectory = false) const;

    bool isEqual(const MRObject* other) const override;
    uintptr_t hash() const override;
    Ref<MRString> description() const override;
    Ref<MRObject> copy() const override;

 private:
    static Ref<MRURL> fromParts(const mr::URLParts& parts);

    Ref<MRString> string_;
    Ref<MRURL> base_;
    mr::URLParts absolute_;
};
