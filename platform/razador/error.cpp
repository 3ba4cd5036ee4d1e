/*
 * Builds error objects and derives their text, equality and hash from domain, code and user info.
 * errorWithDescription formats its text into a one-entry dictionary and hands over to
 * errorWithDomain, which fills the fields; localizedDescription reads that entry back.
 */
#include "platform/razador/error.h"

#include <cstdarg>

#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"

MR_DEFINE_CLASS(BQError, MRObject)

Ref<BQError> BQError::errorWithDomain(const MRString* domain, long code, const MRDictionary* userInfo) {
    Ref<BQError> e = MRMake<BQError>();
    // Neither domain nor user info is left null here, so the methods below dereference both
    // unchecked.
    e->domain_ = domain ? MRString::stringWithString(domain) : MRString::string();
    e->code_ = code;
    e->userInfo_ = MRDictionary::dictionaryWithDictionary(userInfo);
    return e;
}

Ref<BQError> BQError::errorWithDescription(const char* domain, long code, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    Ref<MRString> text = MRString::stringWithFormatV(format, ap);
    va_end(ap);
    Ref<MRDictionary> info = MRDictionary::dictionaryWithPairs({{MRSTR(kMRErrorDescriptionKey).get(), text.get()}});
    return errorWithDomain(MRString::stringWithUTF8String(domain).get(), code, info.get());
}

Ref<MRString> BQError::localizedDescription() const {
    // A missing entry, or one that is not a string, falls through to the sentence.
    if (auto* text = dynamic_cast<MRString*>(userInfo_->objectForKey(MRSTR(kMRErrorDescriptionKey).get())))
        return Ref<MRString>(text);
    return MRString::stringWithFormat("The operation could not be completed. (%s error %ld.)", domain_->UTF8String(),
                                      code_);
}

bool BQError::isEqual(const MRObject* other) const {
    if (other == this) return true;
    const auto* e = dynamic_cast<const BQError*>(other);
    return e && e->code_ == code_ && e->domain_->isEqualToString(domain_.get()) &&
           e->userInfo_->isEqualToDictionary(userInfo_.get());
}

// Leaving out the user info keeps the hash valid: equal errors agree in domain and code.
uintptr_t BQError::hash() const { return domain_->hash() ^ static_cast<uintptr_t>(code_); }

Ref<MRString> BQError::description() const {
    return MRString::stringWithFormat("Error Domain=%s Code=%ld \"%s\"", domain_->UTF8String(), code_,
                                      localizedDescription()->UTF8String());
}

// No method changes the fields after creation, so the object serves as its own copy.
Ref<MRObject> BQError::copy() const { return Ref<MRObject>(const_cast<BQError*>(this)); }
