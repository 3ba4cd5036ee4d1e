// The base library's URL and error functions over MRURL and BQError.

#include <cerrno>

#include "helvin/Boquel.h"
#include "platform/boquel/bridge.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/error.h"
#include "platform/razador/string.h"
#include "platform/razador/url.h"

extern "C" {

// ---- URLs ----

BQURLRef BQURLCreateWithBytes(const uint8_t* bytes, BQIndex length, BQStringEncoding encoding, BQURLRef base) {
    // Tested before the cast, which would turn -1 into the largest size_t.
    if (length < 0) return nullptr;
    Ref<MRString> s = MRString::stringWithBytes(bytes, static_cast<size_t>(length), encoding);
    return s ? bq::give(MRURL::URLWithString(s.get(), base)) : nullptr;
}

BQURLRef BQURLCreateWithString(BQStringRef string, BQURLRef base) {
    return bq::give(MRURL::URLWithString(string, base));
}

BQURLRef BQURLCreateWithFileSystemPath(BQStringRef path, BQBoolean isDirectory) {
    return bq::give(MRURL::fileURLWithPath(path, isDirectory));
}

// The Get functions return the object's own pointer as it is; the Create and Copy functions pass
// their result through bq::give, for the caller to own.
BQStringRef BQURLGetString(BQURLRef url) { return url ? url->relativeString() : nullptr; }

BQURLRef BQURLGetBaseURL(BQURLRef url) { return url ? url->baseURL() : nullptr; }

BQURLRef BQURLCopyAbsoluteURL(BQURLRef url) { return url ? bq::give(url->absoluteURL()) : nullptr; }

BQStringRef BQURLCopyFileSystemPath(BQURLRef url) {
    // A URL of another scheme gives null, not the path part of its address.
    return url && url->isFileURL() ? bq::give(url->path()) : nullptr;
}

BQStringRef BQURLCopyLastPathComponent(BQURLRef url) { return url ? bq::give(url->lastPathComponent()) : nullptr; }

BQStringRef BQURLCopyPathExtension(BQURLRef url) { return url ? bq::give(url->pathExtension()) : nullptr; }

BQURLRef BQURLCreateCopyDeletingLastPathComponent(BQURLRef url) {
    return url ? bq::give(url->URLByDeletingLastPathComponent()) : nullptr;
}

BQURLRef BQURLCreateCopyAppendingPathComponent(BQURLRef url, BQStringRef component, BQBoolean isDirectory) {
    return url ? bq::give(url->URLByAppendingPathComponent(component, isDirectory)) : nullptr;
}

BQBoolean BQURLCreateDataAndPropertiesFromResource(BQURLRef url, BQDataRef* data, BQDictionaryRef* properties,
                                                   BQArrayRef, int32_t* errorCode) {
    // The outputs are cleared first, so each failing return leaves null behind. properties is
    // never filled beyond this.
    if (properties) *properties = nullptr;
    if (data) *data = nullptr;
    if (errorCode) *errorCode = 0;
    if (!url || !url->isFileURL()) {
        if (errorCode) *errorCode = -1;  // not a resource this library can read
        return false;
    }
    // Without a place for the data the file is not opened, so true here does not show that it
    // exists.
    if (!data) return true;
    // Cleared so that a value left by some earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    Ref<MRData> d = MRData::dataWithContentsOfURL(url);
    if (!d) {
        // A system error is reported negated: on Linux ENOENT is 2 and comes back as -2. With
        // errno still 0 the answer is the general -1.
        if (errorCode) *errorCode = errno ? -errno : -1;
        return false;
    }
    *data = bq::give(d);
    return true;
}

// ---- Errors ----

BQErrorRef BQErrorCreate(BQStringRef domain, BQIndex code, BQDictionaryRef userInfo) {
    return bq::give(BQError::errorWithDomain(domain, code, userInfo));
}

BQStringRef BQErrorGetDomain(BQErrorRef error) { return error ? error->domain() : nullptr; }

// A null error gives 0, the same as an error whose code is 0.
BQIndex BQErrorGetCode(BQErrorRef error) { return error ? error->code() : 0; }

BQDictionaryRef BQErrorCopyUserInfo(BQErrorRef error) {
    // The caller gets a dictionary built from the error's entries, not the one the error holds.
    return error ? bq::give(MRDictionary::dictionaryWithDictionary(error->userInfo())) : nullptr;
}

BQStringRef BQErrorCopyDescription(BQErrorRef error) {
    return error ? bq::give(error->localizedDescription()) : nullptr;
}

BQStringRef BQErrorGetDescriptionKey(void) {
    // The leaked reference keeps the string alive for the process, so callers can use the returned
    // pointer without owning it.
    static MRString* const key = MRSTR(kMRErrorDescriptionKey).leak();
    return key;
}

BQStringRef BQErrorGetPropertyListDomain(void) {
    static MRString* const domain = MRSTR(kMRPropertyListErrorDomain).leak();
    return domain;
}

}  // extern "C"
