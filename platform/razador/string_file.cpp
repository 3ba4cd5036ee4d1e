// Strings read from files.

#include <cerrno>
#include <cstring>

#include "platform/razador/data.h"
#include "platform/razador/error.h"
#include "platform/razador/string.h"
#include "platform/razador/url.h"

Ref<MRString> MRString::stringWithContentsOfURL(const MRURL* url, uint32_t encoding, Ref<BQError>* error) {
    // Cleared so that a value left by an earlier call is not taken for the cause of this failure;
    // a code still 0 afterwards is reported as "not a file URL".
    errno = 0;
    Ref<MRData> data = MRData::dataWithContentsOfURL(url);
    if (!data) {
        // Saved at once, because building the error below may itself change errno.
        int code = errno;
        if (error)
            *error = BQError::errorWithDescription("MRPOSIXErrorDomain", code, "cannot read %s: %s",
                                                   url ? url->absoluteString()->UTF8String() : "(null)",
                                                   code ? std::strerror(code) : "not a file URL");
        return nullptr;
    }
    Ref<MRString> s = stringWithBytes(data->bytes(), data->length(), encoding);
    // The file was read but its bytes do not fit the encoding, hence the fixed EILSEQ.
    if (!s && error)
        *error = BQError::errorWithDescription("MRPOSIXErrorDomain", EILSEQ, "%s is not valid text in encoding %u",
                                               url->absoluteString()->UTF8String(), encoding);
    return s;
}
