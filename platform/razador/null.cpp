/*
 * Builds the shared null on first use and never releases it; copying returns the receiver, not a
 * new object.
 */
#include "platform/razador/null.h"

#include "platform/razador/string.h"

MR_DEFINE_CLASS(MRNull, MRObject)

MRNull* MRNull::null() {
    static MRNull* const instance = MRMake<MRNull>().leak();
    return instance;
}

Ref<MRString> MRNull::description() const { return MRSTR("<null>"); }

Ref<MRObject> MRNull::copy() const { return Ref<MRObject>(const_cast<MRNull*>(this)); }
