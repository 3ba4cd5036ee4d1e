#pragma once
// BQError: an error object with a domain, a code and a user-info
// dictionary; the key kBQErrorDescriptionKey of the user info holds its
// text.

#include "helvin/HelvinExport.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class MRDictionary;
class MRString;

// The user-info key of an error's description text.
inline constexpr const char* kMRErrorDescriptionKey = "MRLocalizedDescription";
// The domain of errors of the property-list reader and writer.
inline constexpr const char* kMRPropertyListErrorDomain = "MRPropertyListErrorDomain";

// Codes of property-list errors.
enum : long {
    kMRPropertyListReadCorruptError = 3840,
    kMRPropertyListReadUnknownVersionError = 3841,
    kMRPropertyListReadStreamError = 3842,
    kMRPropertyListWriteInvalidError = 3852,
};

class HELVIN_EXPORT BQError : public MRObject {
    MR_DECLARE_CLASS(BQError, MRObject)

 public:
    BQError() = default;

    // The user info is copied; null gives an empty one.
    static Ref<BQError> errorWithDomain(const MRString* domain, long code, const MRDictionary* userInfo);
    // An error whose user info holds only the description text.
    static Ref<BQError> errorWithDescription(const char* domain, long code, const char* format, ...);

    MRString* domain() const { return domain_.get(); }
    long code() const { return code_; }
    MRDictionary* userInfo() const { return userInfo_.get(); }
    // The description text of the user info, or a sentence naming the
    // domain and the code.
    Ref<MRString> localizedDescription() const;

    bool isEqual(const MRObject* other) const override;
    uintptr_t hash() const override;
    Ref<MRString> description() const override;
    Ref<MRObject> copy() const override;

 private:
    Ref<MRString> domain_;
    long code_ = 0;
    Ref<MRDictionary> userInfo_;
};
